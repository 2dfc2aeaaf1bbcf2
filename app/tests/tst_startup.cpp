#include <logcapture.h>
#include <osfixture.h>
#include <testfiles.h>
#include <testpaths.h>

#include <context.h>
#include <mccsqmlmodules.h>
#include <prismlaneversion.h>
#include <sim/simprocesscontrol.h>
#include <startup.h>
#include <vmprogramcontext.h>
#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xplatform.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include <QProcess>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kTimeout = 10000;
const QUrl kMainFile("qrc:///qml/Mccs/main.qml");
const QUrl kTestWindow("qrc:/startup/window.qml");

// Runs the start-up with step queued into its event loop; step's result ends the loop, unless
// it is negative (step ended it itself). A start-up that returns before its loop drops step.
void postStep(QObject *guard, const std::function<int()> &step)
{
    QTimer::singleShot(0, guard, [guard, &step] {
        // Start-up work that keeps the window painted delivers events before the loop runs.
        if (QThread::currentThread()->loopLevel() == 0) {
            postStep(guard, step);
            return;
        }
        const int code = step();
        if (code >= 0)
            QCoreApplication::exit(code);
    });
}

int runWith(const QUrl &mainUrl, const QString &appFolder, const std::function<int()> &step)
{
    QObject guard;
    postStep(&guard, step);
    return runApplication(mainUrl, appFolder);
}

QQuickWindow *mainWindow()
{
    return Context::instance()->window();
}

// Whether nobody holds the single-instance lock (taking it for a moment to see).
bool lockIsFree()
{
    QLockFile lock(instanceLockPath());
    if (!lock.tryLock(0))
        return false;
    lock.unlock();
    return true;
}

// A socket file at path with nobody listening, as a killed instance leaves it.
bool makeStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= qsizetype(sizeof(address.sun_path))) {
        ::close(fd);
        return false;
    }
    memcpy(address.sun_path, encoded.constData(), encoded.size() + 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Another local user: the owner the fixtures below give what "another user" made.
constexpr uid_t kOtherUid = 65534;

// A folder as another user, or this one, made it: mode, and another user as its owner.
bool makeFolder(const QString &path, mode_t mode, bool otherUser)
{
    if (!QDir().mkpath(path) || ::chmod(QFile::encodeName(path).constData(), mode) != 0)
        return false;
    return !otherUser || ::chown(QFile::encodeName(path).constData(), kOtherUid, kOtherUid) == 0;
}

// Whether this process holds the lock file at path.
bool holdsLock(const QString &path)
{
    QLockFile lock(path);
    qint64 pid = 0;
    QString host;
    QString application;
    return lock.getLockInfo(&pid, &host, &application) && pid == QCoreApplication::applicationPid();
}

// Whether somebody listens at path.
bool isListening(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(kTimeout);
    probe.abort();
    return connected;
}

// No QML file complained.
bool noQmlWarnings(const LogCapture &log)
{
    for (const LogCapture::Entry &entry : log.entries()) {
        if (entry.type >= QtWarningMsg && entry.text.contains(".qml"))
            return false;
    }
    return true;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mainFileOfTheModule();
    void mainWindowFile();
    void startsAndQuits();
    void exitCodes_data();
    void exitCodes();
    void restartLeavesTheLoop();
    void updateFileGoesLater();
    void applicationFont();

    void laterInstanceHandsOver_data();
    void laterInstanceHandsOver();
    void restartCopyWaitsForTheLock();
    void restartCopyOfAnotherProcess();
    void lockAttemptInShortTurns_data();
    void lockAttemptInShortTurns();

    void trigger_data();
    void trigger();
    void silentPeerIsDropped();
    void emptySocket();
    void quitMessage();
    void staleEndpointIsReplaced();
    void liveEndpointIsKept();
    void refusedRuntimeFolder_data();
    void refusedRuntimeFolder();
    void strayEntriesAtTheInstancePaths_data();
    void strayEntriesAtTheInstancePaths();
    void staleLockIsTakenOver();

    void hiddenStart_data();
    void hiddenStart();
    void migrateSettings_data();
    void migrateSettings();
    void preloadSettingFiles();

private:
    OsFixture m_os;
    std::unique_ptr<QTemporaryDir> m_appFolder;
};

void TestStartup::initTestCase()
{
    // Once per process, as the start-up does it, before any log capture, so that captures
    // see what reaches the framework's log.
    XEnvironment::initialize("mccs", "Arcwell", PRISMLANE_VERSION);
}

void TestStartup::cleanupTestCase()
{
    XEnvironmentPrivate::destroy();
}

void TestStartup::init()
{
    // The lock attempt and the restart wait are counted on the clock.
    m_os = OsFixture::install(/*sleeperAdvancesClock=*/true);
    m_appFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_appFolder->isValid());
    XPlatform::setApplicationPath(m_appFolder->path());
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Velmar", "Arcwell").clear();
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Velmar Corporation", "Arcwell")
        .clear();
    QLocalServer::removeServer(appServerPath());
}

void TestStartup::cleanup()
{
    QVERIFY(lockIsFree());
    qunsetenv(XPlatform::restartMarkerName().toLatin1());
}

// The root window comes from module "Mccs" at its fixed address, and the program's modules
// are found through the one import path "qrc:///qml".
void TestStartup::mainFileOfTheModule()
{
    LogCapture log;
    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:///qml");
    engine.load(kMainFile);
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    // The main screen is made behind the splash: a hand-over before it shows the window once
    // it is made, never empty.
    bool shownEmpty = false;
    QObject::connect(window, &QWindow::visibleChanged, window, [&](bool visible) {
        if (visible && !window->findChild<QQuickItem *>(QStringLiteral("mainScreen")))
            shownEmpty = true;
    });
    QVERIFY(QMetaObject::invokeMethod(window, "triggeredFromOtherInstance"));
    QTRY_VERIFY(window->isVisible());
    QVERIFY(!shownEmpty);

    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Mccs\nimport VmProgram 1.0\n"
                      "QtObject { property var entry: VmAppSetting {} }\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(object->property("entry").value<QObject *>());
    QVERIFY(noQmlWarnings(log));
}

// The program's own root window, as the interface finds it: a window with the hand-over
// function, shown at start, here as a picture. The program names its desktop file, and its
// windows show its icon.
void TestStartup::mainWindowFile()
{
    LogCapture log;
    bool isWindow = false;
    bool hasTrigger = false;
    bool visible = false;
    QList<QSize> iconSizes;
    Qt::WindowFlags flags;
    const int code = runWith(kMainFile, m_appFolder->path(), [&] {
        QQuickWindow *window = mainWindow();
        isWindow = window != nullptr;
        if (!window)
            return 3;
        hasTrigger = window->metaObject()->indexOfMethod("triggeredFromOtherInstance()") >= 0;
        // Shown once its main screen is made behind the splash.
        visible = QTest::qWaitFor([window] { return window->isVisible(); }, kTimeout) &&
                  window->findChild<QQuickItem *>(QStringLiteral("mainScreen"));
        flags = window->flags();
        iconSizes = window->icon().availableSizes();
        window->grabWindow().save(TestPaths::binary() + "/startup-main-window.png");
        return 0;
    });
    QCOMPARE(code, 0);
    QVERIFY(isWindow);
    QVERIFY(hasTrigger);
    QVERIFY(visible);
    QCOMPARE(flags, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    QCOMPARE(iconSizes, QList<QSize>{QSize(64, 60)});
    QCOMPARE(QGuiApplication::desktopFileName(), "Prismlane");
    QVERIFY(noQmlWarnings(log));
}

// One run from start to quit: the order's visible effects, the event loop's exit code as the
// result, and nothing left behind that would stop the next start.
void TestStartup::startsAndQuits()
{
    LogCapture log;
    bool listening = false;
    bool lockHeld = false;
    bool quitOnClose = true;
    bool foldersMade = false;
    bool iconProvider = false;
    bool detectionModule = false;
    bool scanning = false;
    const int code = runWith(kTestWindow, m_appFolder->path(), [&] {
        if (QQuickWindow *window = mainWindow()) {
            if (QQmlEngine *engine = qmlEngine(window))
                iconProvider = engine->imageProvider(QStringLiteral("app")) != nullptr;
        }
        detectionModule = qmlTypeId("VmProgram", 1, 0, "VmProgramContext") >= 0;
        scanning = VmProgramContext::instance()->isScanning();
        listening = QFileInfo::exists(appServerPath());
        lockHeld = !lockIsFree();
        quitOnClose = QGuiApplication::quitOnLastWindowClosed();
        foldersMade = QFileInfo(m_appFolder->filePath("Archive")).isDir() &&
                      QFileInfo(m_appFolder->filePath("SettingFiles")).isDir();
        return 7;
    });
    QCOMPARE(code, 7);
    QVERIFY(listening);
    QVERIFY(lockHeld);
    QVERIFY(!quitOnClose);
    QVERIFY(foldersMade);
    // The detection library is in: its QML module, the program icons, a scan of the programs.
    QVERIFY(detectionModule);
    QVERIFY(iconProvider);
    QVERIFY(scanning);
    QVERIFY(log.contains("[MCCS] === Launch app ==="));
    QVERIFY(log.contains("[MCCS] application path: \"" + QCoreApplication::applicationFilePath()));
    QVERIFY(log.contains("[Context] loadAppSettings"));
    // The endpoint goes with the run (so the next start listens again), the lock too.
    QVERIFY(!QFileInfo::exists(appServerPath()));
    QVERIFY(lockIsFree());
    QVERIFY(noQmlWarnings(log));
}

void TestStartup::exitCodes_data()
{
    QTest::addColumn<QUrl>("mainUrl");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no root object")
        << QUrl("qrc:/startup/broken.qml") << 1 << "fail to load main page";
    QTest::newRow("no main file") << QUrl("qrc:/startup/missing.qml") << 1
                                  << "fail to load main page";
    QTest::newRow("root is not a window")
        << QUrl("qrc:/startup/item.qml") << 2 << "Error: Your root item has to be a Window.";
}

void TestStartup::exitCodes()
{
    QFETCH(QUrl, mainUrl);
    QFETCH(int, code);
    QFETCH(QString, warning);
    LogCapture log;
    QCOMPARE(runWith(mainUrl, m_appFolder->path(), [] { return 99; }), code);
    QVERIFY(log.contains(warning));
    QVERIFY(!log.contains("[MCCS] === Launch app ==="));
    QVERIFY(lockIsFree());
    QVERIFY(!QFileInfo::exists(appServerPath()));
}

// A language change or a self-update restarts: a copy that knows it replaces this process,
// and the loop ends with 0.
void TestStartup::restartLeavesTheLoop()
{
    SimProcessControl &processes = m_os.world->processControl();
    const int code = runWith(kTestWindow, m_appFolder->path(), [] {
        Context::instance()->restartApplication();
        return -1;
    });
    QCOMPARE(code, 0);
    QCOMPARE(processes.starts().size(), 1);
    const QString marker =
        XPlatform::restartMarkerName() + '=' + QString::number(QCoreApplication::applicationPid());
    QVERIFY(processes.starts().at(0).environment.value_or(QStringList()).contains(marker));
    QVERIFY(lockIsFree());
}

// The file a self-update leaves is removed 3000 ms after the start, not at once.
void TestStartup::updateFileGoesLater()
{
    // Removals that earlier runs left pending are done with first.
    m_os.advance(3000);
    const QString leftOver = m_appFolder->filePath("Prismlane.tmp");
    QFile file(leftOver);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    bool keptAtFirst = false;
    bool removedAfterwards = false;
    runWith(kTestWindow, m_appFolder->path(), [&] {
        m_os.advance(2999);
        keptAtFirst = QFileInfo::exists(leftOver);
        m_os.advance(1);
        removedAfterwards = !QFileInfo::exists(leftOver);
        return 0;
    });
    QVERIFY(keptAtFirst);
    QVERIFY(removedAfterwards);
}

// The option "font.sans-serif.<language>" decides the application font; without it the font
// stays as the platform start-up made it.
void TestStartup::applicationFont()
{
    const QString key = "font.sans-serif." + Context::instance()->displayLanguage();
    XEnvironment::envRef(key) = QString();
    QString family;
    runWith(kTestWindow, m_appFolder->path(), [&] {
        family = QGuiApplication::font().family();
        return 0;
    });
    QCOMPARE(QGuiApplication::font().pixelSize(), 16);

    XEnvironment::envRef(key) = "Prismlane Test Sans";
    runWith(kTestWindow, m_appFolder->path(), [&] {
        family = QGuiApplication::font().family();
        return 0;
    });
    XEnvironment::envRef(key) = QString();
    QCOMPARE(family, QStringLiteral("Prismlane Test Sans"));
}

void TestStartup::laterInstanceHandsOver_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("running instance listens") << true;
    QTest::newRow("nobody listens") << false;
}

// While another instance holds the lock, a start sends the message and ends with 1; nothing
// of the start-up runs, and it waits for the lock no longer than its one attempt.
void TestStartup::laterInstanceHandsOver()
{
    QFETCH(bool, listening);
    QLockFile running(instanceLockPath());
    QVERIFY(running.tryLock(0));
    QLocalServer server;
    if (listening)
        QVERIFY(server.listen(appServerPath()));

    LogCapture log;
    QCOMPARE(runWith(kTestWindow, m_appFolder->path(), [] { return 99; }), 1);
    QVERIFY(log.contains("[UI] prevent multiple application instances"));
    QVERIFY(!log.contains("[MCCS] === Launch app ==="));
    QCOMPARE(m_os.sleeper->total(), 100);
    QVERIFY(!QFileInfo(m_appFolder->filePath("SettingFiles")).exists());
    if (listening) {
        QVERIFY(server.waitForNewConnection(kTimeout));
        QLocalSocket *peer = server.nextPendingConnection();
        QVERIFY(peer);
        QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64(9), kTimeout);
        QCOMPARE(peer->readAll(), QByteArray("Triggered"));
    }
    running.unlock();
}

// A copy started by a restart waits while the process named by its marker still holds the
// lock, then starts as the one instance.
void TestStartup::restartCopyWaitsForTheLock()
{
    auto running = std::make_shared<QLockFile>(instanceLockPath());
    QVERIFY(running->tryLock(0));
    qputenv(XPlatform::restartMarkerName().toLatin1(),
            QByteArray::number(QCoreApplication::applicationPid()));
    // The old instance lets go while the copy waits (past the first attempt's short steps).
    int sleeps = 0;
    m_os.sleeper->setHook([&sleeps, running](qint64 ms) {
        if (ms == 50 && ++sleeps == 3)
            running->unlock();
    });
    LogCapture log;
    QCOMPARE(runWith(kTestWindow, m_appFolder->path(), [] { return 4; }), 4);
    m_os.sleeper->setHook({});
    QVERIFY(log.contains("[UI] restarted: waiting for the previous instance to end"));
    QVERIFY(!log.contains("[UI] prevent multiple application instances"));
    QCOMPARE(sleeps, 3);
    // The marker is not handed on to what this process starts.
    QVERIFY(!qEnvironmentVariableIsSet(XPlatform::restartMarkerName().toLatin1()));

    // An old instance that never lets go gets the hand-over after a bounded wait.
    QVERIFY(running->tryLock(0));
    qputenv(XPlatform::restartMarkerName().toLatin1(),
            QByteArray::number(QCoreApplication::applicationPid()));
    m_os.sleeper->clear();
    QCOMPARE(runWith(kTestWindow, m_appFolder->path(), [] { return 4; }), 1);
    // The first attempt, then the restart's wait of 5 s in all.
    QCOMPARE(m_os.sleeper->total(), 5100);
    QVERIFY(log.contains("[UI] prevent multiple application instances"));
    running->unlock();
}

// The attempt at the lock lasts 100 ms on the program's clock, in short tries: between them it
// sleeps without the turn on the lock's folder, so the holder can let go meanwhile; one that
// lets go within the 100 ms leaves the lock to this start (no hand-over to an instance that is
// ending), one that lets go later does not.
void TestStartup::lockAttemptInShortTurns_data()
{
    QTest::addColumn<int>("releaseAtSleep");
    QTest::addColumn<bool>("taken");
    QTest::newRow("released during the attempt") << 5 << true;
    QTest::newRow("released at its last step") << 10 << true;
    QTest::newRow("never released") << 0 << false;
}

void TestStartup::lockAttemptInShortTurns()
{
    QFETCH(int, releaseAtSleep);
    QFETCH(bool, taken);
    const QString folder = QFileInfo(instanceLockPath()).absolutePath();
    auto running = std::make_shared<QLockFile>(instanceLockPath());
    QVERIFY(running->tryLock(0));
    int sleeps = 0;
    bool turnFreeWhileAsleep = true;
    m_os.sleeper->setHook([&, running](qint64) {
        // The turn is another process's to take while this one sleeps.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        turnFreeWhileAsleep = turnFreeWhileAsleep && fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        if (++sleeps == releaseAtSleep)
            running->unlock();
    });
    QLockFile lock(instanceLockPath());
    const auto letGo = qScopeGuard([&] {
        m_os.sleeper->setHook({});
        lock.unlock();
        running->unlock();
    });
    QCOMPARE(acquireInstanceLock(lock), taken);
    QVERIFY(turnFreeWhileAsleep);
    const QList<qint64> steps = m_os.sleeper->sleeps();
    QVERIFY2(std::all_of(steps.cbegin(), steps.cend(), [](qint64 ms) { return ms <= 10; }),
             qPrintable(QString::number(steps.size())));
    QCOMPARE(m_os.sleeper->total(), taken ? 10 * releaseAtSleep : 100);
}

// A marker that names some other process (inherited, or that instance already gone and
// another one running) is no reason to wait: the start hands over at once.
void TestStartup::restartCopyOfAnotherProcess()
{
    QLockFile running(instanceLockPath());
    QVERIFY(running.tryLock(0));
    qputenv(XPlatform::restartMarkerName().toLatin1(),
            QByteArray::number(QCoreApplication::applicationPid() + 1));
    LogCapture log;
    QCOMPARE(runWith(kTestWindow, m_appFolder->path(), [] { return 4; }), 1);
    QCOMPARE(m_os.sleeper->total(), 100);
    QVERIFY(!log.contains("[UI] restarted"));
    QVERIFY(log.contains("[UI] prevent multiple application instances"));
    running.unlock();
}

void TestStartup::trigger_data()
{
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<int>("triggered");
    QTest::newRow("the message") << QList<QByteArray>{"Triggered"} << 1;
    QTest::newRow("with a newline") << QList<QByteArray>{"Triggered\n"} << 0;
    QTest::newRow("split") << QList<QByteArray>{"Trig", "gered"} << 0;
    QTest::newRow("other case") << QList<QByteArray>{"triggered"} << 0;
    QTest::newRow("other text") << QList<QByteArray>{"Shutdown!"} << 0;
    // Not the quit message either: the program goes on.
    QTest::newRow("quit with a newline") << QList<QByteArray>{"Quit\n"} << 0;
    QTest::newRow("quit in other case") << QList<QByteArray>{"quit"} << 0;
    QTest::newRow("quit split") << QList<QByteArray>{"Qu", "it"} << 0;
}

// What a later instance sends: exactly the message brings the window forward; anything else
// is ignored without a word, and the connection is closed either way.
void TestStartup::trigger()
{
    QFETCH(QList<QByteArray>, parts);
    QFETCH(int, triggered);
    QQmlEngine engine;
    QQmlComponent component(&engine, kTestWindow);
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY2(window, qPrintable(component.errorString()));
    QLocalServer server;
    QVERIFY(server.listen(m_appFolder->filePath("endpoint")));
    connect(&server, &QLocalServer::newConnection, &server,
            [&] { onAppTriggered(&server, window); });

    LogCapture log;
    QLocalSocket peer;
    peer.connectToServer(server.fullServerName());
    QVERIFY(peer.waitForConnected(kTimeout));
    peer.write(parts.constFirst());
    peer.flush();
    // What came first is all that counts: the connection closes before the rest is sent.
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, kTimeout);
    for (const QByteArray &rest : parts.mid(1))
        QCOMPARE(peer.write(rest), qint64(-1));
    QCOMPARE(window->property("triggered").toInt(), triggered);
    QCOMPARE(window->isVisible(), triggered > 0);
    QCOMPARE(log.contains("[MCCS] triggered by another instance"), triggered > 0);
    QVERIFY(!log.contains("[MCCS] fail to read socket"));
    QVERIFY(!programEndRequested());
}

// A start with "--quit" writes the quit message to the running instance and ends with 0 once it
// is written; with nobody listening it ends with 1 at once.
void TestStartup::quitMessage()
{
    const QString endpoint = m_appFolder->filePath("endpoint");
    LogCapture log;
    QCOMPARE(askRunningInstanceToQuit(endpoint), 1);
    QVERIFY(log.contains("[UI] no running instance to quit"));

    QLocalServer server;
    QVERIFY(server.listen(endpoint));
    // The running instance reads only later, in its event loop.
    QCOMPARE(askRunningInstanceToQuit(endpoint), 0);
    QVERIFY(server.waitForNewConnection(kTimeout));
    QLocalSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);
    QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64(4), kTimeout);
    QCOMPARE(peer->readAll(), appQuitMessage());
    QCOMPARE(appQuitMessage(), QByteArray("Quit"));

    const char *const withQuit[] = {"Prismlane", "--autostart", "--quit"};
    const char *const withOthers[] = {"Prismlane", "--Quit", "quit", "--quit=1"};
    const char *const nameOnly[] = {"--quit"};
    QVERIFY(asksToQuit(3, withQuit));
    QVERIFY(!asksToQuit(4, withOthers));
    QVERIFY(!asksToQuit(1, nameOnly));
}

// A peer that connects and says nothing is dropped after 2 s, without holding up anything
// meanwhile; one that leaves without a word is dropped at once.
void TestStartup::silentPeerIsDropped()
{
    QQuickWindow window;
    QLocalServer server;
    QVERIFY(server.listen(m_appFolder->filePath("endpoint")));
    int connections = 0;
    connect(&server, &QLocalServer::newConnection, &server, [&] {
        ++connections;
        onAppTriggered(&server, &window);
    });

    LogCapture log;
    QLocalSocket silent;
    silent.connectToServer(server.fullServerName());
    QVERIFY(silent.waitForConnected(kTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(connections, 1, kTimeout);
    m_os.advance(1999);
    QCOMPARE(silent.state(), QLocalSocket::ConnectedState);
    QVERIFY(!log.contains("[MCCS] fail to read socket"));
    m_os.advance(1);
    QVERIFY(log.contains("[MCCS] fail to read socket"));
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, kTimeout);

    log.clear();
    QLocalSocket leaving;
    leaving.connectToServer(server.fullServerName());
    QVERIFY(leaving.waitForConnected(kTimeout));
    leaving.disconnectFromServer();
    QVERIFY(log.waitFor("[MCCS] fail to read socket", kTimeout));
    QVERIFY(!window.isVisible());
}

void TestStartup::emptySocket()
{
    QLocalServer server;
    LogCapture log;
    onAppTriggered(&server, nullptr);
    QVERIFY(log.contains("[MCCS] empty socket"));
}

// A killed instance leaves its endpoint behind: nobody answers there, so it is replaced.
void TestStartup::staleEndpointIsReplaced()
{
    QVERIFY(makeStaleSocket(appServerPath()));
    QLocalSocket probe;
    probe.connectToServer(appServerPath());
    QVERIFY(!probe.waitForConnected(kTimeout));

    QLocalServer server;
    LogCapture log;
    QVERIFY(listenForLaterInstances(server));
    QVERIFY(!log.contains("[MCCS] can not listen app trigger"));
    QLocalSocket peer;
    peer.connectToServer(appServerPath());
    QVERIFY(peer.waitForConnected(kTimeout));
    QVERIFY(server.waitForNewConnection(kTimeout));
    // Only this user may connect.
    QCOMPARE(QFileInfo(appServerPath()).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

// An endpoint somebody listens at is never taken away from them.
void TestStartup::liveEndpointIsKept()
{
    QLocalServer other;
    QVERIFY(other.listen(appServerPath()));
    QLocalServer server;
    LogCapture log;
    QVERIFY(!listenForLaterInstances(server));
    QVERIFY(log.contains("[MCCS] can not listen app trigger"));
    QLocalSocket peer;
    peer.connectToServer(appServerPath());
    QVERIFY(peer.waitForConnected(kTimeout));
    QVERIFY(other.waitForNewConnection(kTimeout));
}

void TestStartup::refusedRuntimeFolder_data()
{
    // How the runtime folder Qt falls back to (<tmp>/runtime-<user>, without XDG_RUNTIME_DIR)
    // is spoilt, and how the user's cache folder for the program is found.
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<bool>("usable");
    QTest::newRow("runtime folder of another user") << "other"
                                                    << "none" << true;
    QTest::newRow("runtime folder open to others") << "open"
                                                   << "none" << true;
    QTest::newRow("runtime folder a link") << "link"
                                           << "none" << true;
    QTest::newRow("cache folder made before") << "other"
                                              << "private" << true;
    QTest::newRow("no XDG_CACHE_HOME") << "other"
                                       << "home" << true;
    QTest::newRow("cache folder of another user") << "other"
                                                  << "other" << false;
    QTest::newRow("cache folder open to others") << "other"
                                                 << "open" << false;
    QTest::newRow("cache folder a link") << "other"
                                         << "link" << false;
}

// Where another user made the runtime folder first (or it is not private), the lock and the
// endpoint go to a folder of the user's own; where even that is not private, the program
// starts without them. Neither ever lands in the shared temporary folder, and the log says
// which.
void TestStartup::refusedRuntimeFolder()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(bool, usable);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_CACHE_HOME", savedCache);
    });
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    auto restoreTmp = qScopeGuard([savedTmp] { qputenv("TMPDIR", savedTmp); });
    // The temporary folder every user shares, and what another user put there.
    const QString shared = top.filePath("tmp");
    QVERIFY(makeFolder(shared, 01777, false));
    qputenv("TMPDIR", QFile::encodeName(shared));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString qtRuntime = shared + "/runtime-root";
    if (runtime == "other") {
        QVERIFY(makeFolder(qtRuntime, 0700, true));
    } else if (runtime == "open") {
        QVERIFY(makeFolder(qtRuntime, 0755, false));
    } else {
        QVERIFY(makeFolder(top.filePath("elsewhere"), 0700, false));
        QVERIFY(QFile::link(top.filePath("elsewhere"), qtRuntime));
    }
    for (const QString &name : {QString("tst_startup.lock"), appServerName()}) {
        QFile planted(shared + '/' + name);
        QVERIFY(planted.open(QIODevice::WriteOnly));
    }

    QString cacheHome = top.filePath("cache");
    if (cache == "home") {
        qunsetenv("XDG_CACHE_HOME");
        cacheHome = QDir::homePath() + "/.cache";
    } else {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    }
    const QString folder = cacheHome + "/Prismlane";
    auto removeFolder = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
    if (cache == "private")
        QVERIFY(makeFolder(folder, 0700, false));
    else if (cache == "other")
        QVERIFY(makeFolder(folder, 0700, true));
    else if (cache == "open")
        QVERIFY(makeFolder(folder, 0755, false));
    else if (cache == "link") {
        QVERIFY(makeFolder(top.filePath("mine"), 0700, false));
        QVERIFY(QDir().mkpath(cacheHome));
        QVERIFY(QFile::link(top.filePath("mine"), folder));
    }

    const InstanceFolder found = findInstanceFolder();
    QCOMPARE(found.path, usable ? folder : QString());
    QVERIFY(!found.note.isEmpty());
    if (usable) {
        QFileInfo info(folder);
        QVERIFY(info.isDir() && !info.isSymLink());
        QCOMPARE(info.ownerId(), ::geteuid());
        QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    LogCapture log;
    bool locked = false;
    bool listening = false;
    const int code = runWith(kTestWindow, m_appFolder->path(), [&] {
        locked = holdsLock(folder + "/tst_startup.lock");
        listening = isListening(folder + '/' + appServerName());
        return 5;
    });
    QCOMPARE(code, 5);
    QCOMPARE(locked, usable);
    QCOMPARE(listening, usable);
    QVERIFY(log.contains(found.note));
    QVERIFY(log.contains(usable ? "[UI] no usable runtime folder: the single-instance lock and "
                                  "the hand-over are in " +
                                      folder
                                : "[FAIL] no folder of this user's own for the single-instance "
                                  "lock: " +
                                      folder));
    // What the other user planted is neither used nor touched.
    for (const QString &name : {QString("tst_startup.lock"), appServerName()})
        QCOMPARE(QFileInfo(shared + '/' + name).size(), 0);
    QVERIFY(!QFileInfo::exists(folder + "/tst_startup.lock.bad"));
}

void TestStartup::strayEntriesAtTheInstancePaths_data()
{
    QTest::addColumn<bool>("atTheLock");
    // "folder", "fifo", "file" or "link".
    QTest::addColumn<QString>("entry");
    // A "<path>.bad" left before: a folder with something in it, which nothing replaces.
    QTest::addColumn<bool>("badInTheWay");
    QTest::newRow("folder at the lock") << true << "folder" << false;
    QTest::newRow("FIFO at the lock") << true << "fifo" << false;
    QTest::newRow("link at the lock") << true << "link" << false;
    QTest::newRow("folder at the lock, the way aside blocked") << true << "folder" << true;
    QTest::newRow("folder at the endpoint") << false << "folder" << false;
    QTest::newRow("file at the endpoint") << false << "file" << false;
    QTest::newRow("folder at the endpoint, the way aside blocked") << false << "folder" << true;
}

// In the user's own runtime folder, what is neither a lock file nor a socket at their paths
// is moved aside, or else the start goes on without it; either way the program starts, and
// the log says which.
void TestStartup::strayEntriesAtTheInstancePaths()
{
    QFETCH(bool, atTheLock);
    QFETCH(QString, entry);
    QFETCH(bool, badInTheWay);
    const QString path = atTheLock ? instanceLockPath() : appServerPath();
    const QString aside = path + ".bad";
    auto tidy = qScopeGuard([&] {
        for (const QString &p : {path, aside}) {
            QFile::remove(p);
            QDir(p).removeRecursively();
        }
    });
    if (entry == "folder")
        QVERIFY(QDir().mkpath(path + "/inside"));
    else if (entry == "fifo")
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else if (entry == "link")
        QVERIFY(QFile::link(m_appFolder->path(), path));
    else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (badInTheWay)
        QVERIFY(QDir().mkpath(aside + "/earlier"));

    LogCapture log;
    bool locked = false;
    bool listening = false;
    const int code = runWith(kTestWindow, m_appFolder->path(), [&] {
        locked = holdsLock(instanceLockPath());
        listening = isListening(appServerPath());
        return 6;
    });
    QCOMPARE(code, 6);
    const QString what = entry == "fifo" ? "something else" : "a " + entry;
    if (badInTheWay) {
        QVERIFY2(log.contains(what + " at " + path + " cannot be moved aside to " + aside),
                 qPrintable(log.texts().join('\n')));
        QVERIFY(QFileInfo(aside + "/earlier").isDir());
        QCOMPARE(QFileInfo(path).isDir(), true);
    } else {
        QVERIFY2(log.contains(what + " at " + path + " moved aside to " + aside),
                 qPrintable(log.texts().join('\n')));
        QVERIFY(QFileInfo(aside).exists() || QFileInfo(aside).isSymLink());
    }
    if (atTheLock) {
        QCOMPARE(locked, !badInTheWay);
        QVERIFY(listening);
        QVERIFY(log.contains(badInTheWay ? "[FAIL] not a lock file: " : "[UI] not a lock file: "));
        QVERIFY(
            log.contains(badInTheWay ? "started without the single-instance lock" : "moved aside"));
    } else {
        QVERIFY(locked);
        QCOMPARE(listening, !badInTheWay);
        QCOMPARE(log.contains("[MCCS] can not listen app trigger: not a local socket:"),
                 badInTheWay);
    }
    QVERIFY(!log.contains("[UI] prevent multiple application instances"));
}

// A lock left by an instance that is gone (its process no longer runs) does not stop a start.
void TestStartup::staleLockIsTakenOver()
{
    // The lock of a process that has ended, as a killed instance leaves it.
    QProcess gone;
    gone.start("true");
    QVERIFY(gone.waitForStarted(kTimeout));
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(kTimeout));
    QByteArray contents;
    {
        QLockFile own(instanceLockPath());
        QVERIFY(own.tryLock(0));
        contents = TestFiles::read(instanceLockPath());
    }
    QVERIFY(contents.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    contents = QByteArray::number(pid) + contents.mid(contents.indexOf('\n'));
    QVERIFY(TestFiles::write(instanceLockPath(), contents));

    LogCapture log;
    bool locked = false;
    QCOMPARE(runWith(kTestWindow, m_appFolder->path(),
                     [&] {
                         locked = holdsLock(instanceLockPath());
                         return 3;
                     }),
             3);
    QVERIFY(locked);
    QVERIFY(!log.contains("[UI] prevent multiple application instances"));
}

void TestStartup::hiddenStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("autoLaunchHide");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("auto start") << QStringList{"--autostart"} << "--autostart" << true << true;
    QTest::newRow("among others") << QStringList{"-x", "--autostart", "y"} << "--autostart" << true
                                  << true;
    QTest::newRow("shown by choice")
        << QStringList{"--autostart"} << "--autostart" << false << false;
    QTest::newRow("plain start") << QStringList{} << "--autostart" << true << false;
    QTest::newRow("capitals") << QStringList{"--AUTOSTART"} << "--autostart" << true << false;
    QTest::newRow("part of an argument")
        << QStringList{"--autostart=1"} << "--autostart" << true << false;
    QTest::newRow("no option") << QStringList{""} << "" << true << false;
}

void TestStartup::hiddenStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, option);
    QFETCH(bool, autoLaunchHide);
    QFETCH(bool, hidden);
    QCOMPARE(startsHidden(arguments, option, autoLaunchHide), hidden);
}

void TestStartup::migrateSettings_data()
{
    QTest::addColumn<QVariantMap>("old");
    QTest::addColumn<QVariantMap>("current");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("moved") << QVariantMap{{"language", "de"}, {"ota/autoUpdate", "false"}}
                           << QVariantMap{}
                           << QVariantMap{{"language", "de"}, {"ota/autoUpdate", "false"}};
    QTest::newRow("old value wins")
        << QVariantMap{{"language", "de"}} << QVariantMap{{"language", "fr"}, {"membership", "1"}}
        << QVariantMap{{"language", "de"}, {"membership", "1"}};
    QTest::newRow("nothing to move")
        << QVariantMap{} << QVariantMap{{"language", "fr"}} << QVariantMap{{"language", "fr"}};
}

void TestStartup::migrateSettings()
{
    QFETCH(QVariantMap, old);
    QFETCH(QVariantMap, current);
    QFETCH(QVariantMap, expected);
    {
        QSettings oldStore(QSettings::NativeFormat, QSettings::UserScope, "Velmar Corporation",
                           "Arcwell");
        for (auto it = old.cbegin(); it != old.cend(); ++it)
            oldStore.setValue(it.key(), it.value());
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Velmar", "Arcwell");
        for (auto it = current.cbegin(); it != current.cend(); ++it)
            store.setValue(it.key(), it.value());
    }
    ::migrateSettings();
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Velmar", "Arcwell");
    QVariantMap now;
    for (const QString &key : store.allKeys())
        now.insert(key, store.value(key));
    QCOMPARE(QVariant(now), QVariant(expected));
    QSettings oldStore(QSettings::NativeFormat, QSettings::UserScope, "Velmar Corporation",
                       "Arcwell");
    QVERIFY(oldStore.allKeys().isEmpty());
}

// The preloaded setting files go into "SettingFiles" once: a file of the user's with the same
// name stays as it is, and the copies are the user's to change.
void TestStartup::preloadSettingFiles()
{
    const QString folder = m_appFolder->filePath("SettingFiles");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(TestFiles::write(folder + "/b.mccs", "the user's own file"));

    ::preloadSettingFiles();
    ::preloadSettingFiles();
    QVERIFY(QFileInfo(m_appFolder->filePath("Archive")).isDir());
    QCOMPARE(TestFiles::read(folder + "/a.mccs"), TestFiles::read(":/preload/a.mccs"));
    QCOMPARE(TestFiles::read(folder + "/b.mccs"), QByteArray("the user's own file"));
    const QFile::Permissions permissions = QFileInfo(folder + "/a.mccs").permissions();
    QVERIFY(permissions.testFlag(QFile::ReadOwner));
    QVERIFY(permissions.testFlag(QFile::WriteOwner));
    QVERIFY(!permissions.testFlag(QFile::WriteGroup));
    QVERIFY(!permissions.testFlag(QFile::WriteOther));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"a.mccs", "b.mccs"}));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
