/*
 * Runs a helper program as a child process, waits for the line it writes when ready, and ends it.
 * start() builds the arguments and environment for posix_spawn, reads a window number through a
 * pipe and keeps the process id in m_pid, which stop() uses to kill and reap the child.
 * inSandbox() starts nothing itself: it rewrites a Start so that start() runs the program inside
 * another root.
 */
#include "testgame.h"

#include "childprocess.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kReadyMs = 20000;

} // namespace

TestGame::~TestGame()
{
    stop();
}

bool TestGame::install(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(path);
    // The copy keeps the program's permissions, so it runs.
    return QFile::copy(TestPaths::testGame(), path);
}

// An installed unshare may still be refused by the system, so it is tried on a harmless command
// with the options inSandbox() uses.
bool TestGame::canSandbox()
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    return !unshare.isEmpty() &&
           ChildProcess::run(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                       QStringLiteral("private"), QStringLiteral("true")})
               .ok();
}

TestGame::Start TestGame::inSandbox(const QString &root, const Start &start)
{
    // In a mount namespace of its own: each top-level entry of this machine's root the sandbox
    // has none of its own is bound (a folder) or linked again (a link) into its root, which it
    // then runs in. The program keeps this process's id (each step execs the next).
    static const QString script = QStringLiteral(
        "root=$1; shift\n"
        "for entry in /*; do\n"
        "  name=${entry#/}\n"
        "  [ -e \"$root/$name\" ] || [ -L \"$root/$name\" ] && continue\n"
        "  if [ -L \"$entry\" ]; then ln -s \"$(readlink \"$entry\")\" \"$root/$name\" || exit 1\n"
        "  elif [ -d \"$entry\" ]; then\n"
        "    mkdir \"$root/$name\" && mount --rbind \"$entry\" \"$root/$name\" || exit 1\n"
        "  fi\n"
        "done\n"
        "exec chroot \"$root\" \"$@\"\n");
    // The environment, working directory and window settings carry over. The mounts go with the
    // namespace, but the folders and links the script makes stay in root.
    Start sandboxed = start;
    sandboxed.program = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    // The second "sh" becomes the script's $0 and root its $1. arguments starts with the program's
    // own name, which mid(1) drops: program "/game" with {"game", "-x"} ends as chroot root /game
    // -x.
    sandboxed.arguments = QStringList{QStringLiteral("unshare"),
                                      QStringLiteral("--mount"),
                                      QStringLiteral("--propagation"),
                                      QStringLiteral("private"),
                                      QStringLiteral("sh"),
                                      QStringLiteral("-c"),
                                      script,
                                      QStringLiteral("sh"),
                                      root,
                                      start.program} +
                          start.arguments.mid(1);
    return sandboxed;
}

bool TestGame::start(const Start &start)
{
    // One object holds one process: without this, the id of a game still running would be
    // overwritten and nothing could end it.
    stop();
    std::vector<QByteArray> args;
    for (const QString &a : start.arguments)
        args.push_back(QFile::encodeName(a));
    // argv only points into args, so args must stay unchanged until the spawn is done. posix_spawn
    // finds the end of the list by the closing null.
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QStringList extra = start.environment;
    if (start.window)
        extra.append(QStringLiteral("PRISMLANE_TESTGAME_WINDOW=1"));
    if (start.claimedPid)
        extra.append(QStringLiteral("PRISMLANE_TESTGAME_WM_PID=%1").arg(start.claimedPid));
    if (start.parentWindow)
        extra.append(QStringLiteral("PRISMLANE_TESTGAME_PARENT=%1").arg(start.parentWindow));
    if (start.shiftArguments)
        extra.append(QStringLiteral("PRISMLANE_TESTGAME_SHIFT=1"));
    const auto nameOf = [](const QByteArray &var) {
        const qsizetype equals = var.indexOf('=');
        return equals < 0 ? var : var.left(equals);
    };
    // An entry of extra takes the place of the inherited variable with the same name, and one
    // without "=" just removes it: {"LANG=C", "DISPLAY"} gives the child LANG=C and no DISPLAY.
    std::vector<QByteArray> vars;
    for (char **e = environ; *e; ++e) {
        const QByteArray var(*e);
        bool changed = false;
        for (const QString &x : std::as_const(extra))
            changed = changed || nameOf(x.toLocal8Bit()) == nameOf(var);
        if (!changed)
            vars.push_back(var);
    }
    for (const QString &x : std::as_const(extra)) {
        if (x.contains(QLatin1Char('=')))
            vars.push_back(x.toLocal8Bit());
    }
    std::vector<char *> envp;
    for (QByteArray &v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 1 does not inherit close-on-exec, so the child's standard output
    // stays open while the pipe's own two descriptors close.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const QByteArray folder = QFile::encodeName(start.workingDirectory);
    // The folder changes before the program is executed, so a relative program path is looked up
    // from there.
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    const QByteArray program = QFile::encodeName(start.program);
    const int spawned =
        posix_spawn(&m_pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end, reading would never meet the end of the output, even
    // after the child had died.
    close(out[1]);
    // posix_spawn returns the error number itself, hence strerror(spawned). m_pid goes back to 0
    // so that stop() has nothing to kill.
    if (spawned != 0) {
        close(out[0]);
        m_pid = 0;
        qWarning() << "TestGame: cannot start" << start.program << strerror(spawned);
        return false;
    }

    // The one line it writes once it is ready.
    QByteArray line;
    pollfd p{out[0], POLLIN, 0};
    // The time limit holds for each poll. A child that ends early closes the pipe, and the loop
    // stops without a newline in line.
    while (!line.contains('\n') && poll(&p, 1, kReadyMs) > 0) {
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, n);
    }
    close(out[0]);
    bool ok = false;
    m_window = line.trimmed().toUInt(&ok);
    // A complete line with a number is needed. "0" will do when no window was asked for; with
    // start.window it counts as a failure.
    if (!line.contains('\n') || !ok || (start.window && !m_window)) {
        qWarning() << "TestGame: not ready:" << start.program << line;
        stop();
        return false;
    }
    return true;
}

void TestGame::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    // A signal may interrupt the wait, so it is repeated. Once the child is reaped its id may go
    // to another process, which is why m_pid is cleared right after.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = 0;
    m_window = 0;
}
