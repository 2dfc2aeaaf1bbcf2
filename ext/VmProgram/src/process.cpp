/*
 * Turns a request to run a program into one process start and decides what to try when that start
 * fails. A program with its arguments is joined into one command line, which the command methods
 * split again into items; startProgramAsUser hands its list on as it is. The item methods do the
 * work and keep the command text for the log. A detached process is created only in create(),
 * reached by the detached and the as-user way; the other ways fall back to the detached start or
 * log a failure.
 */
#include "process.h"

#include <os.h>
#include <oscommandline.h>
#include <osfolders.h>
#include <osprocesscontrol.h>
#include <vmsecurity.h>

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

namespace {

// What the Windows-only ways of starting report here.
constexpr int kNotSupported = OsProcessControl::kErrorNotSupported;

// The working folder is used only when it exists; else the new process starts in ours.
QString usableFolder(const QString &workingDir)
{
    // isDir() is false for a missing path and for a plain file, so neither reaches the start as a
    // folder.
    if (workingDir.isEmpty() || !QFileInfo(workingDir).isDir())
        return {};
    return QDir::toNativeSeparators(workingDir);
}

// Creates the process from a command line with this program's own account. error gets the
// system's error code of a failure.
bool create(const QStringList &items, qint64 *pid, const QString &workingDir, bool keepEnvironment,
            int *error)
{
    // Cleared before anything can fail: after a failure the caller reads 0 and not an old process
    // id.
    if (pid)
        *pid = 0;
    // first() may not be called on an empty list, so the list is tested before the name. Both
    // cases report an error code as a failed start does, since the callers choose their next step
    // by it.
    if (items.isEmpty() || items.first().isEmpty()) {
        *error = OsProcessControl::kErrorNotFound;
        return false;
    }
    // With keepEnvironment the optional stays without a value and no list is passed on; otherwise
    // the start gets the complete cleaned environment as "NAME=value" items.
    std::optional<QStringList> environment;
    if (!keepEnvironment)
        environment = Process::cleanedEnvironment().toStringList();
    // A bare program name is found through the search path, as a command line finds it: the
    // start itself takes a name as a path.
    const QString found = Os::folders().findInSearchPath(items.first());
    // A name that the look-up does not find goes on as written, and the start itself decides
    // whether it works and fills error if not.
    return Os::processControl().startDetached(found.isEmpty() ? items.first() : found, items.mid(1),
                                              usableFolder(workingDir), pid, environment, error);
}

} // namespace

// The environment and the child hook must be in place before start(), since QProcess uses both
// when it creates the child. A caller that sets another environment afterwards replaces the
// cleaned one.
Process::Process(QObject *parent) : QProcess(parent)
{
    setProcessEnvironment(cleanedEnvironment());
    // Looked up in the parent: between fork and exec the child may take no lock. (The
    // implementations live until the program ends.)
    OsProcessControl *control = &Os::processControl();
    setChildProcessModifier([control] { control->closeHandlesOnExec(); });
    // exited carries the same exit code and status as finished. A program that could not be
    // started gives neither signal: QProcess reports that through errorOccurred.
    connect(this, &QProcess::finished, this, &Process::exited);
}

// QProcess::start is not virtual, so this one hides it for callers holding a Process and is passed
// by when the call goes through a QProcess pointer. Both lead to the same start, as nothing is
// added here.
void Process::start(const QString &program, const QStringList &arguments, QIODevice::OpenMode mode)
{
    QProcess::start(program, arguments, mode);
}

QProcessEnvironment Process::cleanedEnvironment()
{
    // A local static is initialised once, even when several threads arrive together. Variables
    // this program sets later are therefore missing from the result.
    static const QProcessEnvironment environment = [] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QStringList keys = env.keys();
        for (const QString &key : keys) {
            // The comparison heeds case: QT_SCALE_FACTOR is dropped, while PATH and
            // qt_scale_factor stay.
            if (key.startsWith(QLatin1String("QT_")) || key.startsWith(QLatin1String("QML_")) ||
                key.startsWith(QLatin1String("QSG_")))
                env.remove(key);
        }
        return env;
    }();
    return environment;
}

// The program "/opt/my app/run" with the arguments "-f" and "a b" gives "/opt/my app/run" -f "a
// b", the two items with a blank in quotes. Those quotes are what keeps such an item in one piece
// when a command method splits the line again.
QString Process::joinCommandLine(const QString &program, const QStringList &arguments)
{
    QString line;
    const auto add = [&line](const QString &item) {
        if (!line.isEmpty())
            line += QLatin1Char(' ');
        // An item that begins with a quote counts as already quoted by the caller and is not
        // wrapped a second time.
        if (item.contains(QLatin1Char(' ')) && !item.startsWith(QLatin1Char('"')))
            line += QLatin1Char('"') + item + QLatin1Char('"');
        else
            line += item;
    };
    add(QDir::toNativeSeparators(program));
    for (const QString &argument : arguments)
        add(argument);
    return line;
}

// Maximized and FullScreen share the value 3. AutomaticVisibility, the default of the starting
// methods, has no case of its own and gives 10.
int Process::showCommand(QWindow::Visibility visibility)
{
    switch (visibility) {
    case QWindow::Hidden:
        return 0;
    case QWindow::Windowed:
        return 1;
    case QWindow::Minimized:
        return 2;
    case QWindow::Maximized:
    case QWindow::FullScreen:
        return 3;
    default:
        return 10;
    }
}

// Goes through text: the list is joined here and split again in startCommandDetached, so the
// program receives the items of that split. The name also hides QProcess::startDetached for calls
// made through Process.
bool Process::startDetached(const QString &program, const QStringList &arguments, qint64 *pid,
                            QWindow::Visibility visibility, const QString &workingDir,
                            bool keepEnvironment)
{
    return startCommandDetached(joinCommandLine(program, arguments), pid, visibility, workingDir,
                                keepEnvironment);
}

bool Process::startAsAdmin(const QString &program, const QStringList &arguments, qint64 *pid,
                           QWindow::Visibility visibility, const QString &workingDir)
{
    return startCommandAsAdmin(joinCommandLine(program, arguments), pid, visibility, workingDir);
}

bool Process::startAsUser(const QString &program, const QStringList &arguments, qint64 *pid,
                          QWindow::Visibility visibility, const QString &workingDir,
                          bool keepEnvironment)
{
    return startCommandAsUser(joinCommandLine(program, arguments), pid, visibility, workingDir,
                              keepEnvironment);
}

bool Process::startAsUserElevated(const QString &program, const QStringList &arguments, qint64 *pid,
                                  QWindow::Visibility visibility, const QString &workingDir,
                                  bool keepEnvironment)
{
    return startCommandAsUserElevated(joinCommandLine(program, arguments), pid, visibility,
                                      workingDir, keepEnvironment);
}

int Process::executeAsAdmin(const QString &program, const QStringList &arguments,
                            QWindow::Visibility visibility, const QString &workingDir)
{
    return executeCommandAsAdmin(joinCommandLine(program, arguments), visibility, workingDir);
}

// The only split on this way; from here the items are started and the text serves the log.
bool Process::startCommandDetached(const QString &command, qint64 *pid,
                                   QWindow::Visibility visibility, const QString &workingDir,
                                   bool keepEnvironment)
{
    return startItemsDetached(command, OsCommandLine::split(command), pid, visibility, workingDir,
                              keepEnvironment);
}

// Tries one start under this program's account. The visibility plays no part in that start and is
// only handed on to startItemsAsAdmin.
bool Process::startItemsDetached(const QString &command, const QStringList &items, qint64 *pid,
                                 QWindow::Visibility visibility, const QString &workingDir,
                                 bool keepEnvironment)
{
    int error = 0;
    if (create(items, pid, workingDir, keepEnvironment, &error)) {
        qInfo().noquote() << "[PROCESS] start detached:" << command << "home:" << workingDir;
        return true;
    }
    // Comes before the warning, so that a start needing elevation is logged once, by
    // startItemsAsAdmin. That method also decides the result.
    if (error == kElevationRequired)
        return startItemsAsAdmin(command, items, pid, visibility, workingDir);
    qWarning().noquote() << "[FAIL] can't start detached:" << command << "home:" << workingDir
                         << "error:" << error;
    return false;
}

bool Process::startCommandAsAdmin(const QString &command, qint64 *pid,
                                  QWindow::Visibility visibility, const QString &workingDir)
{
    return startItemsAsAdmin(command, OsCommandLine::split(command), pid, visibility, workingDir);
}

// Reached directly through startCommandAsAdmin as well as from startItemsDetached, so it clears
// pid itself and does not rely on create().
bool Process::startItemsAsAdmin(const QString &command, const QStringList &, qint64 *pid,
                                QWindow::Visibility, const QString &workingDir)
{
    // No elevation prompt here: a program that needs more rights than ours is not started.
    if (pid)
        *pid = 0;
    qWarning().noquote() << "[FAIL] can't start as admin:" << command << "home:" << workingDir
                         << "error:" << kNotSupported;
    return false;
}

bool Process::startCommandAsUser(const QString &command, qint64 *pid,
                                 QWindow::Visibility visibility, const QString &workingDir,
                                 bool keepEnvironment)
{
    return startItemsAsUser(command, OsCommandLine::split(command), pid, visibility, workingDir,
                            keepEnvironment);
}

bool Process::startProgramAsUser(const QString &program, const QStringList &arguments, qint64 *pid,
                                 QWindow::Visibility visibility, const QString &workingDir,
                                 bool keepEnvironment)
{
    // The items are passed on next to the joined text and never split from it, which is how a
    // quote or blank inside an argument survives. An empty program becomes an empty first item,
    // which create() refuses.
    const QStringList items = QStringList{program} + arguments;
    return startItemsAsUser(OsCommandLine::join(items), items, pid, visibility, workingDir,
                            keepEnvironment);
}

// Picks the way by two questions: whether this program is elevated, and whether there is a console
// user. Only an elevated program with a console user starts the items here; the other two cases
// are handed over whole, including their logging.
bool Process::startItemsAsUser(const QString &command, const QStringList &items, qint64 *pid,
                               QWindow::Visibility visibility, const QString &workingDir,
                               bool keepEnvironment)
{
    if (!VmSecurity::isElevated())
        return startItemsDetached(command, items, pid, visibility, workingDir, keepEnvironment);
    // The console user's account is our own: without a console user there is nobody to
    // start the program for.
    const QString user = VmSecurity::consoleUserName();
    if (user.isEmpty())
        return startItemsAsRestricted(command, items, pid, visibility, workingDir, keepEnvironment);
    int error = 0;
    if (create(items, pid, workingDir, keepEnvironment, &error)) {
        qInfo().noquote() << "[PROCESS] start as user:" << command << "home:" << workingDir
                          << "user:" << user;
        return true;
    }
    // Ends in a logged failure while the program is elevated and the console user is still there,
    // as startItemsAsUserElevated asks for both again.
    if (error == kElevationRequired)
        return startItemsAsUserElevated(command, items, pid, visibility, workingDir,
                                        keepEnvironment);
    qWarning().noquote() << "[FAIL] can't start as user:" << command << "home:" << workingDir
                         << "user:" << user << "error:" << error;
    return false;
}

bool Process::startCommandAsUserElevated(const QString &command, qint64 *pid,
                                         QWindow::Visibility visibility, const QString &workingDir,
                                         bool keepEnvironment)
{
    return startItemsAsUserElevated(command, OsCommandLine::split(command), pid, visibility,
                                    workingDir, keepEnvironment);
}

// Asks for elevation and the console user itself because startCommandAsUserElevated leads here
// without passing startItemsAsUser. Its fallback is startItemsDetached, which hands on only to
// startItemsAsAdmin and so cannot come back here.
bool Process::startItemsAsUserElevated(const QString &command, const QStringList &items,
                                       qint64 *pid, QWindow::Visibility visibility,
                                       const QString &workingDir, bool keepEnvironment)
{
    if (!VmSecurity::isElevated()) {
        qInfo().noquote() << "[PROCESS] no enough privilege, create as normal process instead:"
                          << command;
        return startItemsDetached(command, items, pid, visibility, workingDir, keepEnvironment);
    }
    if (VmSecurity::consoleUserName().isEmpty()) {
        qWarning().noquote() << "[FAIL] can't query logon user token, err:"
                             << OsProcessControl::kErrorNotFound;
        return startItemsDetached(command, items, pid, visibility, workingDir, keepEnvironment);
    }
    // An account has no elevated twin here. Handing back to starting as the user would run
    // in a circle when that start needs elevation, so this is the end of the chain.
    if (pid)
        *pid = 0;
    qWarning().noquote() << "[FAIL] can't get user linked token, err:" << kNotSupported;
    return false;
}

// Takes the same parameters as the other item methods so that startItemsAsUser can hand over its
// call unchanged; only pid and the texts for the log are used.
bool Process::startItemsAsRestricted(const QString &command, const QStringList &, qint64 *pid,
                                     QWindow::Visibility, const QString &workingDir, bool)
{
    // Borrowing another process's account is not possible here.
    if (pid)
        *pid = 0;
    qWarning().noquote() << "[FAIL] can't start as restricted:" << command << "home:" << workingDir
                         << "user:" << VmSecurity::consoleUserName() << "error:" << kNotSupported;
    return false;
}

int Process::executeCommandAsAdmin(const QString &command, QWindow::Visibility,
                                   const QString &workingDir)
{
    qWarning().noquote() << "[FAIL] can't execute command:" << command << "home:" << workingDir
                         << "error:" << kNotSupported;
    // The value QProcess::execute also returns for a program that could not be started, so a
    // caller can tell it from an ordinary exit code.
    return -2;
}
