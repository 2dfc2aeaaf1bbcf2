#include "nativeprocesscontrol.h"

#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

void closeFrom(unsigned first, unsigned last)
{
    if (first <= last)
        syscall(SYS_close_range, first, last, 0u);
}

void resumeAfterBreakpoint(int, siginfo_t *info, void *context)
{
#if defined(__aarch64__)
    // The program counter still points at the brk instruction.
    if (info->si_code == TRAP_BRKPT)
        static_cast<ucontext_t *>(context)->uc_mcontext.pc += 4;
#else
    // On x86 the trap leaves the instruction pointer after the int3.
    (void)info;
    (void)context;
#endif
}

} // namespace

bool NativeProcessControl::startDetached(const QString &program, const QStringList &arguments,
                                         const QString &workingDirectory)
{
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(workingDirectory);
    std::vector<QByteArray> args{path};
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through the pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        qWarning() << "[FAIL] can't start" << program << std::strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        qWarning() << "[FAIL] can't start" << program << std::strerror(error);
        return false;
    }
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0)
            _exit(grandchild < 0 ? 127 : 0);
        int error = 0;
        if (!folder.isEmpty() && chdir(folder.constData()) != 0)
            error = errno;
        if (error == 0) {
            const unsigned keep = unsigned(report[1]);
            closeFrom(3, keep - 1);
            closeFrom(keep + 1, ~0u);
            execv(path.constData(), argv.data());
            error = errno;
        }
        if (write(report[1], &error, sizeof error) < 0)
            _exit(126);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got > 0) {
        qWarning() << "[FAIL] can't start" << program
                   << (got > 0 ? std::strerror(error) : "fork failed");
        return false;
    }
    return true;
}

void NativeProcessControl::exitNow(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

void NativeProcessControl::guardBreakpoints()
{
    struct sigaction action
    {};
    action.sa_sigaction = resumeAfterBreakpoint;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTRAP, &action, nullptr);
}
