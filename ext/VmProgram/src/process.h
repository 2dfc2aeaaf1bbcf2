#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QWindow>

// Starting other programs. As an object: a child process whose environment is cleaned of
// the toolkit's own variables (those beginning with "QT_", "QML_" or "QSG_"), inheriting
// none of this program's handles. As static operations: detached starts under different
// accounts, with fixed hand-overs from one way to the next.
//
// On Linux a program runs as the account that starts it, and the console user's account is
// this program's own: starting detached and starting as the console user exist; starting
// as administrator, elevated, with a borrowed (restricted) account or through the elevated
// command interpreter logs its failure and gives up.
class Process : public QProcess
{
    Q_OBJECT

public:
    explicit Process(QObject *parent = nullptr);

    void start(const QString &program, const QStringList &arguments,
               QIODevice::OpenMode mode = QIODevice::ReadWrite);
    bool isRunning() const { return state() != QProcess::NotRunning; }

    static bool startDetached(const QString &program, const QStringList &arguments,
                              qint64 *pid = nullptr,
                              QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                              const QString &workingDir = {}, bool keepEnvironment = false);
    static bool startAsAdmin(const QString &program, const QStringList &arguments,
                             qint64 *pid = nullptr,
                             QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                             const QString &workingDir = {});
    static bool startAsUser(const QString &program, const QStringList &arguments,
                            qint64 *pid = nullptr,
                            QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                            const QString &workingDir = {}, bool keepEnvironment = false);
    static bool startAsUserElevated(const QString &program, const QStringList &arguments,
                                    qint64 *pid = nullptr,
                                    QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                                    const QString &workingDir = {}, bool keepEnvironment = false);
    static int executeAsAdmin(const QString &program, const QStringList &arguments,
                              QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                              const QString &workingDir = {});

    static bool startCommandDetached(const QString &command, qint64 *pid = nullptr,
                                     QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                                     const QString &workingDir = {}, bool keepEnvironment = false);
    static bool startCommandAsAdmin(const QString &command, qint64 *pid = nullptr,
                                    QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                                    const QString &workingDir = {});
    static bool startCommandAsUser(const QString &command, qint64 *pid = nullptr,
                                   QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                                   const QString &workingDir = {}, bool keepEnvironment = false);
    static bool
    startCommandAsUserElevated(const QString &command, qint64 *pid = nullptr,
                               QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                               const QString &workingDir = {}, bool keepEnvironment = false);
    // startCommandAsUser for a program and its arguments as they are: each argument reaches
    // the program unchanged, whatever quotes, blanks or shell characters it holds.
    static bool startProgramAsUser(const QString &program, const QStringList &arguments,
                                   qint64 *pid = nullptr,
                                   QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                                   const QString &workingDir = {}, bool keepEnvironment = false);
    static int executeCommandAsAdmin(const QString &command,
                                     QWindow::Visibility visibility = QWindow::AutomaticVisibility,
                                     const QString &workingDir = {});

    // The program (native separators) and the arguments, separated by blanks; an item with a
    // blank that does not already begin with a double quote is put in double quotes.
    static QString joinCommandLine(const QString &program, const QStringList &arguments);
    // The window show command for a visibility (hide 0, normal 1, minimized 2, maximized 3,
    // default 10).
    static int showCommand(QWindow::Visibility visibility);
    // This process's environment when first asked, without the toolkit's own variables.
    static QProcessEnvironment cleanedEnvironment();

    // The system error code of a start that needs elevation.
    static constexpr int kElevationRequired = 740;

signals:
    void exited(int exitCode, QProcess::ExitStatus status);

private:
    // The ways of starting on the items of a command line; command is its text for the log.
    static bool startItemsDetached(const QString &command, const QStringList &items, qint64 *pid,
                                   QWindow::Visibility visibility, const QString &workingDir,
                                   bool keepEnvironment);
    static bool startItemsAsAdmin(const QString &command, const QStringList &items, qint64 *pid,
                                  QWindow::Visibility visibility, const QString &workingDir);
    static bool startItemsAsUser(const QString &command, const QStringList &items, qint64 *pid,
                                 QWindow::Visibility visibility, const QString &workingDir,
                                 bool keepEnvironment);
    static bool startItemsAsUserElevated(const QString &command, const QStringList &items,
                                         qint64 *pid, QWindow::Visibility visibility,
                                         const QString &workingDir, bool keepEnvironment);
    static bool startItemsAsRestricted(const QString &command, const QStringList &items,
                                       qint64 *pid, QWindow::Visibility visibility,
                                       const QString &workingDir, bool keepEnvironment);
};
