#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// A stand-in game (the program prismlane_testgame): copied to where a test wants it (under a
// Wine loader's name, say) and started there with the command line, environment and folder a
// launcher would give it, as the kernel then shows it. It runs until stopped.
class TestGame
{
public:
    struct Start
    {
        // The file to run: a copy made by install().
        QString program;
        // The whole command line, its first item included (what the kernel shows first).
        QStringList arguments;
        // Changes to this process's environment: "NAME=value" sets one, "NAME" takes it away.
        QStringList environment;
        // The current folder of the new process; this one's when empty.
        QString workingDirectory;
        // Opens a window on DISPLAY; window() then names it.
        bool window = false;
        // The _NET_WM_PID the window claims; its own id when 0.
        quint32 claimedPid = 0;
        // Moves the arguments over the first item once running, as Wine does.
        bool shiftArguments = false;
        // Opens the window inside that one (a program's window in Wine's virtual desktop) and
        // gives it the input focus, as Wine does there; on the root when 0.
        quint32 parentWindow = 0;
    };

    TestGame() = default;
    ~TestGame();
    TestGame(const TestGame &) = delete;
    TestGame &operator=(const TestGame &) = delete;

    // Copies the program to path (folders made as needed); false when it cannot.
    static bool install(const QString &path);

    // Whether this machine lets the tests make sandboxes (mount namespaces, chroot).
    static bool canSandbox();
    // start run in a sandbox of its own, as Flatpak makes one: its own root folder, root, which
    // holds what the sandbox has of its own (its /app, its /.flatpak-info) and sees every other
    // top-level folder of this machine. start.program is the program's path inside.
    static Start inSandbox(const QString &root, const Start &start);

    // False when it does not start, or its window does not come within the time.
    bool start(const Start &start);
    qint64 pid() const { return m_pid; }
    quint32 window() const { return m_window; }
    // Ends it and waits for its end.
    void stop();

private:
    pid_t m_pid = 0;
    quint32 m_window = 0;
};
