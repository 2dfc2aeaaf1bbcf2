#pragma once

#include <osprocesscontrol.h>

#include <QByteArrayView>

// Processes on Linux: a detached start forks twice, so the copy belongs to no one, and
// closes every file descriptor above the standard three before it runs the program. The
// snapshot and program files come from /proc, the exit watch from a pidfd, ending one from
// SIGKILL (through the pidfd for an open process). A Wine or Proton process's program file is
// the Windows program it runs, as a Linux file (NativeWineProgram), not Wine's loader. A
// process in a Flatpak sandbox runs as the application its sandbox's /.flatpak-info names. A
// program that lies in a Wine prefix's drive C starts in that prefix (WINEPREFIX).
class NativeProcessControl : public OsProcessControl
{
public:
    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory, qint64 *pid = nullptr,
                       const std::optional<QStringList> &environment = std::nullopt,
                       int *error = nullptr) override;
    void closeHandlesOnExec() override;
    void exitNow(int code) override;
    void guardBreakpoints() override;
    void releaseFreeMemory() override;
    QList<ProcessEntry> processes() override;
    QString imagePath(qint64 pid) override;
    QString sandboxApplication(qint64 pid) override;
    std::unique_ptr<OsProcessHandle> openProcess(qint64 pid) override;
    bool kill(qint64 pid) override;

    // The parent's id in the text of /proc/<pid>/stat, -1 when it names none.
    static qint64 parentIdFromStat(const QByteArray &text);

    // closeHandlesOnExec for any implementation: every file descriptor above the standard
    // three is marked to close when the program starts.
    static void markHandlesCloseOnExec();
    // The application id of a sandbox's .flatpak-info (a key file: "name" of the group
    // "[Application]"); empty when it names none.
    static QString flatpakApplication(QByteArrayView info);
};
