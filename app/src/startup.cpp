#include "startup.h"

#include "context.h"
#include "mccsdatacollection.h"
#include "mccstrayicon.h"
#include "widgetstyle.h"

#include <os.h>
#include <osclock.h>
#include <osendsignals.h>
#include <osfileops.h>
#include <ossettingsformat.h>
#include <ossleeper.h>
#include <prismlaneversion.h>
#include <programinfo.h>
#include <vmprogramcontext.h>
#include <vmprogramiconprovider.h>
#include <vmprograminitializer.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xplatform.h>
#include <xs.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPixmap>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QSslSocket>
#include <QStandardPaths>
#include <QtDebug>
#include <QTemporaryDir>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace {

// A lock older than this whose holder cannot be confirmed counts as left over. A running
// holder keeps a native lock on the file as well, so its lock is never taken from it.
constexpr int kStaleLockMs = 30000;
// One attempt at the lock lasts this long, in tries this far apart.
constexpr qint64 kLockTryMs = 100;
constexpr qint64 kLockRetryMs = 10;
// A copy started by a restart waits this long in all, in steps, for the quitting instance's
// lock.
constexpr qint64 kRestartWaitMs = 5000;
constexpr qint64 kRestartPollMs = 50;
constexpr int kHandOverWaitMs = 30000;
// Whether somebody listens at an endpoint that is already there.
constexpr int kProbeWaitMs = 1000;
// A later instance that connected sends its message at once; nobody waits longer for it.
constexpr int kTriggerReadMs = 2000;
constexpr qint64 kUpdateFileRemovalDelayMs = 3000;
// No settings store comes near this; QSettings reads its file whole.
constexpr qint64 kMaxSettingsStoreSize = OsSettingsFormat::kMaxStoreSize;
// Of a store larger than that, the program's own settings are looked for this far.
constexpr qint64 kLargeStoreScan = 64 * 1024 * 1024;

// The program's own settings (a key ending in "/" or "." stands for all that begin with it):
// what a store too large to read still gives the run, and the only keys read of a store of
// very many (OsSettingsFormat::setOwnKeys).
const char *const kProgramSettingKeys[] = {
    "Analytics/uuid",
    "DownloadLimit/setting",
    "Environment/",
    "FontMap/",
    "WebEngine/version",
    "announcement/dataCollectConfirm",
    "appAbandonVersion",
    "autoGameModeEnable",
    "autoLaunch",
    "autoLaunchHide",
    "autoStartOnce",
    "desktopColorMode",
    "eulaVersion",
    "focusMode",
    "gdprVersion",
    "language",
    "mccs.notify.",
    "membership",
    "ota/",
    "screen",
    "showGameModeWindow",
    "toast",
    "ui/",
};

QStringList programSettingKeys()
{
    QStringList keys;
    for (const char *key : kProgramSettingKeys)
        keys.append(QLatin1String(key));
    return keys;
}

// The program's own settings in file, a store too large to read whole: read from as much of it
// as may be looked at, into the store of this run.
int carryProgramSettings(const QString &file)
{
    QFile store(file);
    if (!store.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = qMin(store.size(), kLargeStoreScan);
    const uchar *mapped = size > 0 ? store.map(0, size) : nullptr;
    if (!mapped)
        return 0;
    const QSettings::SettingsMap found = OsSettingsFormat::decodeKeys(
        QByteArrayView(reinterpret_cast<const char *>(mapped), size), programSettingKeys());
    store.unmap(const_cast<uchar *>(mapped));
    QSettings current(OsSettingsFormat::format(), QSettings::UserScope,
                      XEnvironment::organizationName, XEnvironment::programName);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        current.setValue(it.key(), it.value());
    OsSettingsFormat::sync(current);
    return int(found.size());
}

const char *const kPreloadFolder = ":/preload/";
const char *const kProgramIcon = ":/image/tittlebar_torviklogo.png";

// What the start-up needs later but no step of it waits for, done on threads of its own while
// the steps before run: the TLS library that the start-up report names (Qt loads its backend
// and the library to say), the list of the system's fonts that installing the program's fonts
// reads, and the picture of the window icon. The steps then find them done (or wait for the
// rest); their order and what they do stay as they are.
class StartUpWarmUp
{
public:
    StartUpWarmUp()
        : m_tls([] {
              QSslSocket::sslLibraryBuildVersionString();
              QSslSocket::sslLibraryVersionString();
          }),
          m_fonts([] { QFontDatabase::families(); }),
          m_icon([this] { m_iconPicture = QImage(QLatin1String(kProgramIcon)); })
    {}
    ~StartUpWarmUp() { join(); }
    StartUpWarmUp(const StartUpWarmUp &) = delete;
    StartUpWarmUp &operator=(const StartUpWarmUp &) = delete;

    QImage icon()
    {
        if (m_icon.joinable())
            m_icon.join();
        return m_iconPicture;
    }

private:
    void join()
    {
        for (std::thread *thread : {&m_tls, &m_fonts, &m_icon}) {
            if (thread->joinable())
                thread->join();
        }
    }

    QImage m_iconPicture;
    std::thread m_tls;
    std::thread m_fonts;
    std::thread m_icon;
};

// Reads what the peer sent the first time data is there, or gives up; then closes the
// connection. Lives as long as the socket.
class TriggerReader : public QObject
{
public:
    TriggerReader(QLocalSocket *socket, QQuickWindow *window)
        : QObject(socket), m_socket(socket), m_window(window)
    {
        connect(socket, &QLocalSocket::readyRead, this, &TriggerReader::read);
        connect(socket, &QLocalSocket::disconnected, this, [this] {
            if (m_socket->bytesAvailable() > 0)
                read();
            else
                fail();
        });
        XDispatch::main()->postLater(this, QString(), kTriggerReadMs, [this] { fail(); });
        if (socket->bytesAvailable() > 0)
            read();
    }

private:
    void read()
    {
        if (m_done)
            return;
        m_done = true;
        // The message comes whole or not at all: a part of it is not a hand-over.
        const QByteArray data = m_socket->readAll();
        if (data == appTriggerMessage() && m_window) {
            qInfo() << "[MCCS] triggered by another instance";
            QMetaObject::invokeMethod(m_window, "triggeredFromOtherInstance");
        } else if (data == appQuitMessage()) {
            finish();
            requestProgramEnd(QStringLiteral("[MCCS] asked to quit by another instance"));
            return;
        }
        finish();
    }

    void fail()
    {
        if (m_done)
            return;
        m_done = true;
        qWarning() << "[MCCS] fail to read socket";
        finish();
    }

    void finish()
    {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }

    QLocalSocket *m_socket;
    QPointer<QQuickWindow> m_window;
    bool m_done = false;
};

} // namespace

const QString &appServerName()
{
    static const QString name = QStringLiteral("Prismlane");
    return name;
}

InstanceFolder findInstanceFolder(bool make)
{
    // Qt checks its runtime folder (owner, mode, no link) and gives none when it fails.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return {runtime, {}};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QLatin1Char('/') + appServerName();
    if (make)
        OsFileOps::makePrivateFolder(folder);
    QString why;
    if (OsFileOps::isPrivateFolder(folder, &why))
        return {folder, QStringLiteral("[UI] no usable runtime folder: the single-instance lock "
                                       "and the hand-over are in %1")
                            .arg(folder)};
    return {QString(), QStringLiteral("[FAIL] no folder of this user's own for the "
                                      "single-instance lock: %1 (%2); started without a lock "
                                      "and without a listener")
                           .arg(folder, why)};
}

QString instanceFolder()
{
    return findInstanceFolder().path;
}

QString instanceLockPath(const QString &folder)
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

QString appServerPath(const QString &folder)
{
    return folder + QLatin1Char('/') + appServerName();
}

bool clearInstancePath(const QString &path, OsFileOps::EntryKind kind, QString *note)
{
    using Kind = OsFileOps::EntryKind;
    const Kind found = OsFileOps::entryKind(path);
    if (found == Kind::Missing || found == kind)
        return true;
    const char *what = "something else";
    switch (found) {
    case Kind::File:
        what = "a file";
        break;
    case Kind::Folder:
        what = "a folder";
        break;
    case Kind::Socket:
        what = "a socket";
        break;
    case Kind::Link:
        what = "a link";
        break;
    default:
        break;
    }
    const QString aside = path + QStringLiteral(".bad");
    const bool moved = Os::fileOps().renameFile(path, aside);
    *note = (moved ? QStringLiteral("%1 at %2 moved aside to %3")
                   : QStringLiteral("%1 at %2 cannot be moved aside to %3"))
                .arg(QLatin1String(what), path, aside);
    return moved;
}

QByteArray appTriggerMessage()
{
    return QByteArrayLiteral("Triggered");
}

QByteArray appQuitMessage()
{
    return QByteArrayLiteral("Quit");
}

QString quitArgument()
{
    return QStringLiteral("--quit");
}

bool asksToQuit(int argc, const char *const *argv)
{
    const QByteArray argument = quitArgument().toLatin1();
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && argument == argv[i])
            return true;
    }
    return false;
}

namespace {

// Set while the event loop runs: what an end outside of it (endOutsideTheLoop) must still do
// that the normal end does on the way out of runApplication.
struct RunningProgram
{
    // Closes the endpoint, then lets go of the lock.
    std::function<void()> letGo;
};
RunningProgram *g_running = nullptr;
bool g_endRequested = false;

// The settings the program keeps, written out (Qt writes them at its own pace otherwise), and
// whatever an earlier write could not put on the disk.
void writeSettingsStore()
{
    QSettings settings;
    OsSettingsFormat::sync(settings);
    OsSettingsFormat::flush();
}

// Qt's X11 plugin ends the program with exit(1) when its display connection breaks (at
// log-out the X server may end before the session's signal comes): the event loop never
// returns then. Run by exit(): what the end writes is written, and the lock let go of, as on a
// normal end. Then the process ends at once, with exit's code: the static objects that exit
// would destroy next are still in use by the program's threads, and windows and QML go with
// the process.
void endOutsideTheLoop()
{
    RunningProgram *running = std::exchange(g_running, nullptr);
    if (!running)
        return;
    qWarning() << "[MCCS] the program ends outside its event loop: writing what it keeps";
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection);
    writeSettingsStore();
    // The analytics queue writes out what it holds.
    MCCSDataCollection::resetInstance();
    XEnvironment::flushLog();
    running->letGo();
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

bool programEndRequested()
{
    return g_endRequested || OsEndSignals::received() != 0;
}

void requestProgramEnd(const QString &why)
{
    if (!g_endRequested)
        qInfo().noquote() << why;
    g_endRequested = true;
    // During the start-up the loop is not there yet: the start-up ends before it.
    if (g_running)
        Context::instance()->endProgram(0);
}

int askRunningInstanceToQuit()
{
    const InstanceFolder folder = findInstanceFolder(/*make=*/false);
    if (folder.path.isEmpty()) {
        qWarning() << "[UI] no running instance to quit";
        return 1;
    }
    return askRunningInstanceToQuit(appServerPath(folder.path));
}

int askRunningInstanceToQuit(const QString &endpoint)
{
    QLocalSocket socket;
    socket.connectToServer(endpoint, QIODevice::WriteOnly);
    bool written = false;
    if (socket.waitForConnected(kHandOverWaitMs)) {
        socket.write(appQuitMessage());
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kHandOverWaitMs)) {
        }
        written = socket.bytesToWrite() == 0;
        socket.disconnectFromServer();
    }
    if (!written) {
        qWarning().noquote() << "[UI] no running instance to quit:" << socket.errorString();
        return 1;
    }
    return 0;
}

namespace {

// One try at the lock, in turn with every other instance's steps on the lock file: Qt
// removes a stale lock and makes its own in two steps, and lets go of a lock in two (closes,
// then removes the file), and another instance must not come in between. Without a turn (the
// folder cannot be locked) the try goes on all the same.
bool tryLockInTurn(QLockFile &lock)
{
    const OsFileOps::FolderLock turn(QFileInfo(lock.fileName()).absolutePath());
    return lock.tryLock(0);
}

// Tries the lock every stepMs for durationMs on the program's clock, taking the turn for each
// try only: the holder's release takes it too, and waits for it meanwhile. goOn, when given, is
// asked before each sleep whether the wait is still worth it. False when the time is up, goOn
// says no or the lock file cannot be made (lock.error() tells which).
bool tryLockFor(QLockFile &lock, qint64 durationMs, qint64 stepMs,
                const std::function<bool()> &goOn = {})
{
    const qint64 deadline = Os::clock().monotonicMs() + durationMs;
    for (;;) {
        if (tryLockInTurn(lock))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        const qint64 left = deadline - Os::clock().monotonicMs();
        if (left <= 0 || (goOn && !goOn()))
            return false;
        Os::sleeper().sleepMs(std::min(left, stepMs));
    }
}

} // namespace

bool acquireInstanceLock(QLockFile &lock)
{
    lock.setStaleLockTime(kStaleLockMs);
    const qint64 restartOf = XPlatform::takeRestartMarker();
    if (tryLockFor(lock, kLockTryMs, kLockRetryMs))
        return true;
    if (lock.error() != QLockFile::LockFailedError) {
        qWarning() << "[UI] can't create the lock file:" << lock.fileName();
        return false;
    }
    if (restartOf == 0)
        return false;

    // The instance that started this copy is quitting: wait for it rather than hand over to
    // it, so that one program is left running. One that holds on past the wait gets the
    // hand-over after all, and so does another instance that holds the lock.
    const auto heldByTheRestarted = [&lock, restartOf] {
        qint64 holder = 0;
        QString host;
        QString application;
        return !lock.getLockInfo(&holder, &host, &application) || holder == restartOf;
    };
    if (!heldByTheRestarted())
        return false;
    qInfo() << "[UI] restarted: waiting for the previous instance to end:" << restartOf;
    return tryLockFor(lock, kRestartWaitMs, kRestartPollMs, heldByTheRestarted);
}

int handOverToRunningInstance(const QString &endpoint)
{
    qWarning() << "[UI] prevent multiple application instances";
    QLocalSocket socket;
    socket.connectToServer(endpoint, QIODevice::WriteOnly);
    if (socket.waitForConnected(kHandOverWaitMs)) {
        socket.write(appTriggerMessage());
        socket.waitForBytesWritten(kHandOverWaitMs);
    }
    socket.disconnectFromServer();
    return 1;
}

bool listenForLaterInstances(QLocalServer &server, const QString &path)
{
    // Only this user may connect.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QString note;
    const bool clear = clearInstancePath(path, OsFileOps::EntryKind::Socket, &note);
    if (!clear) {
        qWarning().noquote() << "[MCCS] can not listen app trigger: not a local socket:" << note;
        return false;
    }
    if (!note.isEmpty())
        qWarning().noquote() << "[MCCS] not a local socket:" << note;
    // Listening would replace an endpoint that is there, also a live one.
    if (OsFileOps::entryKind(path) == OsFileOps::EntryKind::Socket) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kProbeWaitMs)) {
            probe.abort();
            qWarning() << "[MCCS] can not listen app trigger: somebody listens at" << path;
            return false;
        }
        QLocalServer::removeServer(path);
    }
    if (!server.listen(path)) {
        qWarning() << "[MCCS] can not listen app trigger:" << server.errorString();
        return false;
    }
    return true;
}

void onAppTriggered(QLocalServer *server, QQuickWindow *window)
{
    QLocalSocket *socket = server->nextPendingConnection();
    if (!socket) {
        qWarning() << "[MCCS] empty socket";
        return;
    }
    new TriggerReader(socket, window);
}

QString guardSettingsStore()
{
    const QString config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/';
    const QString organization = XEnvironment::organizationName;
    // The files QSettings opens for the program: its store, the organisation's (a fallback
    // it reads too) and the old organisation's store that migrateSettings reads.
    const QString files[] = {
        config + organization + u'/' + XEnvironment::programName + QStringLiteral(".conf"),
        config + organization + QStringLiteral(".conf"),
        config + QStringLiteral("Velmar Corporation/Arcwell.conf"),
    };
    for (const QString &file : files) {
        QString why;
        const OsFileOps::ReadStatus status =
            OsFileOps::regularFileStatus(file, &why, kMaxSettingsStoreSize);
        if (status != OsFileOps::ReadStatus::NotRegular &&
            status != OsFileOps::ReadStatus::TooLarge)
            continue;
        // QSettings would block for good on a FIFO, save nothing into a folder and read a
        // file of any size whole, and it must never write over what is there: this run keeps
        // its settings in a folder of its own that goes with it.
        static QTemporaryDir standIn;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, standIn.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, standIn.path());
        QSettings::setPath(OsSettingsFormat::format(), QSettings::UserScope, standIn.path());
        // The program's own settings in a store that is merely too large: its licence, its
        // choices, without reading the rest.
        QString carried;
        if (&file == &files[0] && status == OsFileOps::ReadStatus::TooLarge)
            carried = QStringLiteral("; the program's own settings read from it: %1")
                          .arg(carryProgramSettings(file));
        return QStringLiteral("[FAIL] settings store not used: %1 (%2); the settings of this "
                              "run are not kept%3")
            .arg(file, why, carried);
    }
    return {};
}

void migrateSettings()
{
    // Read once for the whole run: a QSettings made later finds Qt's reading of the file
    // still there, however many keys it has.
    OsSettingsFormat::setOwnKeys(programSettingKeys());
    OsSettingsFormat::keepOpen(QSettings(OsSettingsFormat::format(), QSettings::UserScope,
                                         XEnvironment::organizationName, XEnvironment::programName)
                                   .fileName());
    QSettings old(OsSettingsFormat::format(), QSettings::UserScope,
                  QStringLiteral("Velmar Corporation"), QStringLiteral("Arcwell"));
    // Only the user's own store moves, not the machine-wide defaults behind it.
    old.setFallbacksEnabled(false);
    const QStringList keys = old.allKeys();
    if (keys.isEmpty())
        return;
    QSettings current(OsSettingsFormat::format(), QSettings::UserScope,
                      XEnvironment::organizationName, XEnvironment::programName);
    for (const QString &key : keys)
        current.setValue(key, old.value(key));
    // Emptied only once the values are safely in the current store.
    if (OsSettingsFormat::sync(current)) {
        old.clear();
        OsSettingsFormat::sync(old);
    }
}

void preloadSettingFiles()
{
    const QUrl appFolder =
        XS::urlFolder(QUrl::fromLocalFile(XEnvironment::appPath()), /*isDir=*/true);
    // Where the application folder cannot be written, the setting files live elsewhere.
    const QString settingFiles = Context::settingFilesPath();
    for (const QString &path :
         {XS::urlResolved(QStringLiteral("Archive"), appFolder).toLocalFile(), settingFiles}) {
        if (!QFileInfo::exists(path))
            QDir().mkpath(path);
    }

    const QString source = QLatin1String(kPreloadFolder);
    const QStringList names = QDir(source).entryList(QDir::Files, QDir::Unsorted);
    for (const QString &name : names) {
        const QString target = settingFiles + QLatin1Char('/') + name;
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        // Resource files are read-only, and so is a copy of one; the user owns the copy.
        if (QFile::copy(source + name, target))
            QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner |
                                              QFile::WriteOwner | QFile::ReadUser |
                                              QFile::WriteUser);
    }
}

bool startsHidden(const QStringList &arguments, const QString &autoStartArgument,
                  bool autoLaunchHide)
{
    return autoLaunchHide && !autoStartArgument.isEmpty() &&
           arguments.contains(autoStartArgument, Qt::CaseSensitive);
}

QString programDesktopFileName()
{
    return QStringLiteral("Prismlane");
}

void setProgramIdentity()
{
    setProgramIdentity(QImage());
}

void setProgramIdentity(const QImage &icon)
{
    QGuiApplication::setDesktopFileName(programDesktopFileName());
    QGuiApplication::setWindowIcon(icon.isNull() ? QIcon(QLatin1String(kProgramIcon))
                                                 : QIcon(QPixmap::fromImage(icon)));
}

namespace {

// Lets go of the single-instance lock in turn (see tryLockInTurn).
struct InstanceLockRelease
{
    QString folder;
    void operator()(QLockFile *held) const
    {
        const OsFileOps::FolderLock turn(folder);
        delete held;
    }
};
using InstanceLock = std::unique_ptr<QLockFile, InstanceLockRelease>;

QString endSignalLine(int signal)
{
    return QStringLiteral("[MCCS] ending on %1").arg(QLatin1String(OsEndSignals::name(signal)));
}

void sayTrouble(const QStringList &trouble)
{
    for (const QString &line : trouble) {
        if (!line.isEmpty())
            qWarning().noquote() << line;
    }
}

// The lock file of this run in folder, made room for; not yet taken. None where no folder of
// this user's own, or no room in it, can be had. What stood in the way goes to trouble.
InstanceLock prepareInstanceLock(const InstanceFolder &folder, QStringList &trouble)
{
    InstanceLock lock(nullptr, InstanceLockRelease{folder.path});
    if (folder.path.isEmpty())
        return lock;
    const QString lockPath = instanceLockPath(folder.path);
    QString note;
    bool cleared = false;
    {
        // Looked at and moved aside in one turn: what another start saw there a moment ago may
        // be its lock by now, which must never be moved.
        const OsFileOps::FolderLock turn(folder.path);
        if (!turn.isHeld())
            trouble.append(QStringLiteral("[UI] the single-instance lock is taken without "
                                          "taking turns: %1 (%2)")
                               .arg(folder.path, turn.why()));
        cleared = clearInstancePath(lockPath, OsFileOps::EntryKind::File, &note);
    }
    if (cleared)
        lock.reset(new QLockFile(lockPath));
    if (lock && !note.isEmpty())
        trouble.append(QStringLiteral("[UI] not a lock file: ") + note);
    else if (!lock)
        trouble.append(
            QStringLiteral("[FAIL] not a lock file: %1; started without the single-instance lock")
                .arg(note));
    return lock;
}

// The first instance's environment: the settings store checked and migrated, the framework's
// environment (and with it the log, which then gets what went wrong before it), the setting
// files' folder, the context's factory and the catalogue's QML module.
void setUpEnvironment(QStringList &trouble)
{
    trouble.append(guardSettingsStore());
    migrateSettings();
    XEnvironment::initialize(QStringLiteral("mccs"), XEnvironment::programName,
                             QStringLiteral(PRISMLANE_VERSION));
    sayTrouble(trouble);
    Context::chooseSettingFilesFolder();
    Context::installFactory();
    VmProgramInitializer::init();
}

// The platform layer on the application and the engine, and the Context (the first
// instance() call makes it) on the engine; the update's left-over file goes a while later.
Context *setUpContext(QGuiApplication *app, QQmlApplicationEngine &engine)
{
    const QVariantMap startOptions;
    XPlatform::initialize(app, startOptions);
    XPlatform::initializeQmlFeatures(&engine, startOptions);
    Context *context = Context::instance();
    context->setEngine(&engine);
    XDispatch::main()->postLater(nullptr, QString(), kUpdateFileRemovalDelayMs,
                                 &Context::removeUpdateTempFile);
    return context;
}

// The option "font.sans-serif.<language>", when set, is the application's font.
void applyApplicationFont(Context *context)
{
    const QString family =
        context
            ->envDeviceChoice(QStringLiteral("font.sans-serif.") + context->displayLanguage(),
                              QString())
            .toString();
    if (!family.isEmpty())
        QGuiApplication::setFont(QFont(family));
}

// Loads the main QML file (the program's identity first: the first window takes it). The root
// window, or null with *exitCode set: 1 without a root object, 2 for one that is no window.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, const QUrl &mainUrl, const QImage &icon,
                             int *exitCode)
{
    setProgramIdentity(icon);
    engine.addImageProvider(ProgramInfo::ICON_PROVIDER, new VmProgramIconProvider);
    engine.addImportPath(QStringLiteral("qrc:///qml"));
    engine.load(mainUrl);
    const QList<QObject *> roots = engine.rootObjects();
    if (roots.isEmpty()) {
        qWarning() << "fail to load main page";
        *exitCode = 1;
        return nullptr;
    }
    // The widgets' colours: no widget shows during the splash, and the main window has the
    // style that they come from made.
    WidgetStyle::applyPalette(engine);
    auto *window = qobject_cast<QQuickWindow *>(roots.constFirst());
    if (!window) {
        qWarning() << "Error: Your root item has to be a Window.";
        *exitCode = 2;
        return nullptr;
    }
    return window;
}

// The launch: the window's flags, the launch lines, the settings, the catalogue's scan, the
// context's window; closing the window no longer ends the program; the preloaded setting files.
void launch(Context *context, QQuickWindow *window)
{
    window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    qInfo() << "[MCCS] === Launch app ===";
    qInfo() << "[MCCS] application path:" << QCoreApplication::applicationFilePath();
    context->loadAppSettings();
    VmProgramContext::instance()->startScan();
    context->setWindow(window);
    // Closing or hiding the window leaves the program in the tray.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    preloadSettingFiles();
}

// Shows the window, or at a log-on start keeps it out of sight (startsHidden).
void showMainWindow(Context *context, QQuickWindow *window)
{
    const bool outOfSight =
        startsHidden(QCoreApplication::arguments().mid(1),
                     XEnvironment::envDeviceChoice(QStringLiteral("app.auto_start.arg")).toString(),
                     context->autoLaunchHide());
    if (!outOfSight) {
        // The root window may make its content behind the splash: it shows once that is made.
        if (window->metaObject()->indexOfMethod("showWhenMade()") >= 0)
            QMetaObject::invokeMethod(window, "showWhenMade");
        else
            window->show();
        return;
    }
    // Out of sight as the close button puts it there (the root window's toBackground): hidden,
    // or where the desktop has no notification area minimised (hidden, it could be reached only
    // by a second start) until one comes.
    qInfo() << (notificationAreaAvailable()
                    ? "[MCCS] started at log-on: the window stays hidden"
                    : "[MCCS] started at log-on: the window starts minimised");
    QMetaObject::invokeMethod(window, "toBackground");
}

// The endpoint later instances hand over to; none without an instance folder.
std::unique_ptr<QLocalServer> listenForHandOvers(const InstanceFolder &folder, QQuickWindow *window)
{
    if (folder.path.isEmpty())
        return nullptr;
    auto server = std::make_unique<QLocalServer>();
    listenForLaterInstances(*server, appServerPath(folder.path));
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [listener = server.get(), target = QPointer<QQuickWindow>(window)] {
                         onAppTriggered(listener, target);
                     });
    return server;
}

// The event loop, unless an end was asked for during the start-up; the settings written after
// it. An end from outside the loop (endOutsideTheLoop) closes the server and lets go of the
// lock itself.
int runEventLoop(std::unique_ptr<QLocalServer> &server, InstanceLock &lock)
{
    if (programEndRequested()) {
        if (const int signal = OsEndSignals::received())
            requestProgramEnd(endSignalLine(signal));
        writeSettingsStore();
        return 0;
    }
    static const bool endOutsideTheLoopSet = std::atexit(endOutsideTheLoop) == 0;
    Q_UNUSED(endOutsideTheLoopSet);
    RunningProgram running{[&] {
        server.reset();
        lock.reset();
    }};
    g_running = &running;
    const int code = QCoreApplication::exec();
    g_running = nullptr;
    writeSettingsStore();
    return code;
}

} // namespace

int runApplication(const QUrl &mainUrl, const QString &appFolder)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) {
        qWarning() << "[UI] no application object";
        return 1;
    }
    XPlatform::setApplicationPath(appFolder);

    // Said once the log exists, as the settings store's trouble is (and on standard error).
    QStringList trouble;
    const InstanceFolder folder = findInstanceFolder();
    trouble.append(folder.note);
    // Held until this function returns, on every path.
    InstanceLock lock = prepareInstanceLock(folder, trouble);
    if (lock && !acquireInstanceLock(*lock)) {
        sayTrouble(trouble);
        return handOverToRunningInstance(appServerPath(folder.path));
    }
    // A signal that came during the wait for the lock ends the start here.
    if (programEndRequested())
        return 0;
    // From now on a signal ends the program as "Exit" does.
    const OsEndSignals endSignals([](int signal) { requestProgramEnd(endSignalLine(signal)); });

    // The first instance's: a later one hands over and ends.
    StartUpWarmUp warmUp;
    setUpEnvironment(trouble);

    // Destroyed in reverse order: the engine with every QML object first, then the endpoint
    // (before the lock goes, so that the next instance never finds it still there), then
    // the lock.
    std::unique_ptr<QLocalServer> server;
    QQmlApplicationEngine engine;
    Context *context = setUpContext(app, engine);
    applyApplicationFont(context);
    int failure = 0;
    QQuickWindow *window = loadMainWindow(engine, mainUrl, warmUp.icon(), &failure);
    if (!window)
        return failure;
    launch(context, window);
    showMainWindow(context, window);
    server = listenForHandOvers(folder, window);
    return runEventLoop(server, lock);
}
