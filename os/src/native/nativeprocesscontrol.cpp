#include "nativeprocesscontrol.h"

#include "nativewineprefixes.h"
#include "nativewineprogram.h"

#include <os.h>
#include <osfileops.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <malloc.h>
#include <poll.h>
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

// A pidfd names one process for as long as it is open, even after the process ended.
class NativeProcessHandle : public OsProcessHandle
{
public:
    NativeProcessHandle(qint64 pid, int fd) : m_pid(pid), m_fd(fd) {}
    ~NativeProcessHandle() override
    {
        cancelWatch();
        close(m_fd);
    }

    qint64 pid() const override { return m_pid; }
    bool hasEnded() override
    {
        pollfd p{m_fd, POLLIN, 0};
        int n;
        while ((n = poll(&p, 1, 0)) < 0 && errno == EINTR) {
        }
        return n > 0;
    }
    int exitCode() override
    {
        // Only a child of this process has a code to read; it is read without reaping it,
        // so whoever started the child still gets its end.
        siginfo_t info{};
        if (waitid(idtype_t(kPidfdId), id_t(m_fd), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid == 0)
            return -1;
        return info.si_code == CLD_EXITED ? info.si_status : -1;
    }
    bool watch(std::function<void()> onExit) override
    {
        if (m_notifier || !onExit)
            return false;
        m_callback = std::move(onExit);
        m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_fd), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            m_notifier->setEnabled(false);
            std::function<void()> callback = std::move(m_callback);
            m_callback = nullptr;
            if (callback)
                callback();
        });
        return true;
    }
    void cancelWatch() override
    {
        m_callback = nullptr;
        if (m_notifier) {
            m_notifier->setEnabled(false);
            m_notifier.release()->deleteLater();
        }
    }
    bool kill() override
    {
        // A child that ended and was not reaped yet would still take the signal.
        if (hasEnded())
            return false;
        // Through the pidfd: a process that is gone answers ESRCH even when its id has gone
        // to another one since.
        return syscall(SYS_pidfd_send_signal, m_fd, SIGKILL, nullptr, 0u) == 0;
    }

private:
    // P_PIDFD, which older C library headers do not name.
    static constexpr int kPidfdId = 3;
    qint64 m_pid;
    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_callback;
};

qint64 parentOf(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    return NativeProcessControl::parentIdFromStat(stat.readAll());
}

// The program file; for a Wine process the Windows program it runs, when that can be told.
QString exeOf(const QByteArray &pid)
{
    const QByteArray link = "/proc/" + pid + "/exe";
    char buffer[4096];
    const ssize_t n = readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return {};
    const QString exe = QDir::fromNativeSeparators(QFile::decodeName(QByteArray(buffer, int(n))));
    if (NativeWineProgram::isLoader(exe)) {
        const QString program = NativeWineProgram::programFile(pid.toLongLong());
        if (!program.isEmpty())
            return program;
    }
    return exe;
}

} // namespace

bool NativeProcessControl::startDetached(const QString &program, const QStringList &arguments,
                                         const QString &workingDirectory, qint64 *pid,
                                         const std::optional<QStringList> &environment, int *error)
{
    if (pid)
        *pid = 0;
    if (error)
        *error = 0;
    const auto fail = [&](int code, const char *what) {
        if (error)
            *error = code;
        qWarning() << "[FAIL] can't start" << program << (code ? std::strerror(code) : what);
        return false;
    };

    // A Windows program of a Wine prefix runs in that prefix, whatever prefix this one names.
    std::optional<QStringList> variables = environment;
    const QString prefix = NativeWinePrefixes::prefixOf(QDir::cleanPath(program));
    if (!prefix.isEmpty()) {
        if (!variables)
            variables = QProcessEnvironment::systemEnvironment().toStringList();
        variables->removeIf([](const QString &v) { return v.startsWith(u"WINEPREFIX="); });
        variables->append(QStringLiteral("WINEPREFIX=") + prefix);
    }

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
    std::vector<QByteArray> vars;
    std::vector<char *> envp;
    if (variables) {
        for (const QString &v : *variables)
            vars.push_back(v.toLocal8Bit());
        for (QByteArray &v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
    }

    // The grandchild reports a failed exec through one pipe (a successful exec closes it);
    // the child in between reports the grandchild's id through the other.
    int report[2];
    int ids[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return fail(errno, "");
    if (pipe2(ids, O_CLOEXEC) != 0) {
        const int code = errno;
        close(report[0]);
        close(report[1]);
        return fail(code, "");
    }
    const pid_t child = fork();
    if (child < 0) {
        const int code = errno;
        close(report[0]);
        close(report[1]);
        close(ids[0]);
        close(ids[1]);
        return fail(code, "");
    }
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            const qint64 id = grandchild;
            if (grandchild > 0 && write(ids[1], &id, sizeof id) < 0)
                _exit(126);
            _exit(grandchild < 0 ? 127 : 0);
        }
        int code = 0;
        if (!folder.isEmpty() && chdir(folder.constData()) != 0)
            code = errno;
        if (code == 0) {
            const unsigned keep = unsigned(report[1]);
            closeFrom(3, keep - 1);
            closeFrom(keep + 1, ~0u);
            if (variables)
                execve(path.constData(), argv.data(), envp.data());
            else
                execv(path.constData(), argv.data());
            code = errno;
        }
        if (write(report[1], &code, sizeof code) < 0)
            _exit(126);
        _exit(127);
    }
    close(report[1]);
    close(ids[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    qint64 started = 0;
    ssize_t gotId;
    while ((gotId = read(ids[0], &started, sizeof started)) < 0 && errno == EINTR) {
    }
    close(ids[0]);
    int code = 0;
    ssize_t got;
    while ((got = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got > 0)
        return fail(code ? code : EINVAL, "");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || gotId != sizeof started)
        return fail(0, "fork failed");
    if (pid)
        *pid = started;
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

void NativeProcessControl::releaseFreeMemory()
{
    // Every arena's free pages, not only those at the top of the heap.
    malloc_trim(0);
}

QList<OsProcessControl::ProcessEntry> NativeProcessControl::processes()
{
    QList<ProcessEntry> list;
    DIR *proc = opendir("/proc");
    if (!proc)
        return list;
    while (dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (pid <= 0 || !end || *end != '\0')
            continue;
        const QByteArray name(entry->d_name);
        const qint64 parent = parentOf(name);
        if (parent < 0)
            continue; // ended while we looked
        list.append({pid, parent, exeOf(name)});
    }
    closedir(proc);
    std::sort(list.begin(), list.end(),
              [](const ProcessEntry &a, const ProcessEntry &b) { return a.pid < b.pid; });
    return list;
}

qint64 NativeProcessControl::parentIdFromStat(const QByteArray &text)
{
    // The field after the state, which follows the command name in parentheses; the name is
    // the process's owner's to choose, parentheses and blanks and all.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    bool ok = false;
    const qint64 parent = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : -1;
    return ok ? parent : -1;
}

QString NativeProcessControl::imagePath(qint64 pid)
{
    if (pid <= 0)
        return {};
    return exeOf(QByteArray::number(pid));
}

QString NativeProcessControl::sandboxApplication(qint64 pid)
{
    if (pid <= 0)
        return {};
    // Flatpak puts it at the root of the sandbox, which this process sees through /proc.
    // Whoever made the process's root made that file: read as other files of others are.
    QFile file;
    OsFileOps::ReadStatus status = OsFileOps::ReadStatus::Failed;
    QString error;
    if (!Os::fileOps().openRegularFile(file, QStringLiteral("/proc/%1/root/.flatpak-info").arg(pid),
                                       &status, &error))
        return {};
    // Flatpak writes a few hundred bytes.
    constexpr qint64 kMaxInfo = 64 * 1024;
    const QByteArray info = file.read(kMaxInfo + 1);
    return info.size() > kMaxInfo ? QString() : flatpakApplication(info);
}

QString NativeProcessControl::flatpakApplication(QByteArrayView info)
{
    bool inApplication = false;
    while (!info.isEmpty()) {
        const qsizetype end = info.indexOf('\n');
        const QByteArrayView line = info.first(end < 0 ? info.size() : end).trimmed();
        info = end < 0 ? QByteArrayView() : info.sliced(end + 1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inApplication = line == QByteArrayView("[Application]");
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inApplication && equals > 0 && line.first(equals).trimmed() == QByteArrayView("name"))
            return QString::fromUtf8(line.sliced(equals + 1).trimmed());
    }
    return {};
}

std::unique_ptr<OsProcessHandle> NativeProcessControl::openProcess(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return nullptr;
    const int fd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return nullptr;
    return std::make_unique<NativeProcessHandle>(pid, fd);
}

bool NativeProcessControl::kill(qint64 pid)
{
    // 0 and negative ids name process groups: never those.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

void NativeProcessControl::closeHandlesOnExec()
{
    markHandlesCloseOnExec();
}

void NativeProcessControl::markHandlesCloseOnExec()
{
    syscall(SYS_close_range, 3u, ~0u, unsigned(CLOSE_RANGE_CLOEXEC));
}
