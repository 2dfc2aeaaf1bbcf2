#include "startup.h"

#include "context.h"
#include "mccstrayicon.h"
#include "widgetstyle.h"

#include <os.h>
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

#include <memory>
#include <thread>

namespace {

// A lock older than this whose holder cannot be confirmed counts as left over. A running
// holder keeps a native lock on the file as well, so its lock is never taken from it.
constexpr int kStaleLockMs = 30000;
constexpr int kLockTryMs = 100;
// A copy started by a restart waits this long, in steps, for the quitting instance's lock.
constexpr int kRestartWaitMs = 5000;
constexpr int kRestartPollMs = 50;
constexpr int kHandOverWaitMs = 30000;
// Whether somebody listens at an endpoint that is already there.
constexpr int kProbeWaitMs = 1000;
// A later instance that connected sends its message at once; nobody waits longer for it.
constexpr int kTriggerReadMs = 2000;
constexpr qint64 kUpdateFileRemovalDelayMs = 3000;
// No settings store comes near this; QSettings reads its file whole.
constexpr qint64 kMaxSettingsStoreSize = 4 * 1024 * 1024;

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

InstanceFolder findInstanceFolder()
{
    // Qt checks its runtime folder (owner, mode, no link) and gives none when it fails.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return {runtime, {}};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QLatin1Char('/') + appServerName();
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

namespace {

// One attempt at the lock, in turn with every other instance's steps on the lock file: Qt
// removes a stale lock and makes its own in two steps, and lets go of a lock in two (closes,
// then removes the file), and another instance must not come in between. Without a turn (the
// folder cannot be locked), the attempt is retried for a while, as Qt does.
bool tryLockInTurn(QLockFile &lock)
{
    const OsFileOps::FolderLock turn(QFileInfo(lock.fileName()).absolutePath());
    return lock.tryLock(turn.isHeld() ? 0 : kLockTryMs);
}

} // namespace

bool acquireInstanceLock(QLockFile &lock)
{
    lock.setStaleLockTime(kStaleLockMs);
    const qint64 restartOf = XPlatform::takeRestartMarker();
    if (tryLockInTurn(lock))
        return true;
    if (lock.error() != QLockFile::LockFailedError) {
        qWarning() << "[UI] can't create the lock file:" << lock.fileName();
        return false;
    }
    if (restartOf == 0)
        return false;

    // The instance that started this copy is quitting: wait for it rather than hand over to
    // it, so that one program is left running. One that holds on past the wait gets the
    // hand-over after all.
    bool waiting = false;
    for (int waited = 0; waited < kRestartWaitMs; waited += kRestartPollMs) {
        qint64 holder = 0;
        QString host;
        QString application;
        // Some other instance holds the lock: that is the one to hand over to.
        if (lock.getLockInfo(&holder, &host, &application) && holder != restartOf)
            return false;
        if (!waiting) {
            waiting = true;
            qInfo() << "[UI] restarted: waiting for the previous instance to end:" << restartOf;
        }
        Os::sleeper().sleepMs(kRestartPollMs);
        if (tryLockInTurn(lock))
            return true;
    }
    return false;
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
        return QStringLiteral("[FAIL] settings store not used: %1 (%2); the settings of this "
                              "run are not kept")
            .arg(file, why);
    }
    return {};
}

void migrateSettings()
{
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
    if (!folder.note.isEmpty())
        trouble.append(folder.note);
    // Held until this function returns, on every path, and let go of in turn (see
    // tryLockInTurn); none where no folder of this user's own, or no room in it, can be had.
    const auto release = [path = folder.path](QLockFile *held) {
        const OsFileOps::FolderLock turn(path);
        delete held;
    };
    std::unique_ptr<QLockFile, decltype(release)> lock(nullptr, release);
    if (!folder.path.isEmpty()) {
        const QString lockPath = instanceLockPath(folder.path);
        QString note;
        bool cleared = false;
        {
            // Looked at and moved aside in one turn: what another start saw there a moment
            // ago may be its lock by now, which must never be moved.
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
            trouble.append(QStringLiteral("[FAIL] not a lock file: %1; started without the "
                                          "single-instance lock")
                               .arg(note));
    }
    if (lock && !acquireInstanceLock(*lock)) {
        for (const QString &line : std::as_const(trouble))
            qWarning().noquote() << line;
        return handOverToRunningInstance(appServerPath(folder.path));
    }

    // The first instance's: a later one hands over and ends.
    StartUpWarmUp warmUp;
    trouble.append(guardSettingsStore());
    migrateSettings();
    XEnvironment::initialize(QStringLiteral("mccs"), XEnvironment::programName,
                             QStringLiteral(PRISMLANE_VERSION));
    for (const QString &line : std::as_const(trouble)) {
        if (!line.isEmpty())
            qWarning().noquote() << line;
    }
    Context::chooseSettingFilesFolder();
    Context::installFactory();
    VmProgramInitializer::init();

    // Destroyed in reverse order: the engine with every QML object first, then the endpoint
    // (before the lock goes, so that the next instance never finds it still there), then
    // the lock.
    std::unique_ptr<QLocalServer> server;
    QQmlApplicationEngine engine;
    const QVariantMap startOptions;
    XPlatform::initialize(app, startOptions);
    XPlatform::initializeQmlFeatures(&engine, startOptions);
    // The first instance() call: it makes the Context.
    Context *context = Context::instance();
    context->setEngine(&engine);
    XDispatch::main()->postLater(nullptr, QString(), kUpdateFileRemovalDelayMs,
                                 &Context::removeUpdateTempFile);

    const QString family =
        context
            ->envDeviceChoice(QStringLiteral("font.sans-serif.") + context->displayLanguage(),
                              QString())
            .toString();
    if (!family.isEmpty())
        QGuiApplication::setFont(QFont(family));

    // Before the first window, which takes it.
    setProgramIdentity(warmUp.icon());
    engine.addImageProvider(ProgramInfo::ICON_PROVIDER, new VmProgramIconProvider);
    engine.addImportPath(QStringLiteral("qrc:///qml"));
    WidgetStyle::applyPalette(engine);
    engine.load(mainUrl);
    const QList<QObject *> roots = engine.rootObjects();
    if (roots.isEmpty()) {
        qWarning() << "fail to load main page";
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(roots.constFirst());
    if (!window) {
        qWarning() << "Error: Your root item has to be a Window.";
        return 2;
    }
    window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);

    qInfo() << "[MCCS] === Launch app ===";
    qInfo() << "[MCCS] application path:" << QCoreApplication::applicationFilePath();

    context->loadAppSettings();
    VmProgramContext::instance()->startScan();
    context->setWindow(window);

    // Closing or hiding the window leaves the program in the tray.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    preloadSettingFiles();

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
    } else {
        // Out of sight as the close button puts it there (the root window's toBackground):
        // hidden, or where the desktop has no notification area minimised (hidden, it could be
        // reached only by a second start) until one comes.
        qInfo() << (notificationAreaAvailable()
                        ? "[MCCS] started at log-on: the window stays hidden"
                        : "[MCCS] started at log-on: the window starts minimised");
        QMetaObject::invokeMethod(window, "toBackground");
    }

    if (!folder.path.isEmpty()) {
        server = std::make_unique<QLocalServer>();
        listenForLaterInstances(*server, appServerPath(folder.path));
        QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                         [listener = server.get(), target = QPointer<QQuickWindow>(window)] {
                             onAppTriggered(listener, target);
                         });
    }

    return QCoreApplication::exec();
}
