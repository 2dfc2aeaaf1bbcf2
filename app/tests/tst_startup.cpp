#include <logcapture.h>
#include <osfixture.h>
#include <testpaths.h>

#include <context.h>
#include <mccsqmlmodules.h>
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
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/socket.h>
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

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

    void trigger_data();
    void trigger();
    void silentPeerIsDropped();
    void emptySocket();
    void staleEndpointIsReplaced();
    void liveEndpointIsKept();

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
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
}

void TestStartup::cleanupTestCase()
{
    XEnvironmentPrivate::destroy();
}

void TestStartup::init()
{
    m_os = OsFixture::install();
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
    QVERIFY(QMetaObject::invokeMethod(window, "triggeredFromOtherInstance"));
    QVERIFY(window->isVisible());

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
// function, shown at start, here as a picture.
void TestStartup::mainWindowFile()
{
    LogCapture log;
    bool isWindow = false;
    bool hasTrigger = false;
    bool visible = false;
    Qt::WindowFlags flags;
    const int code = runWith(kMainFile, m_appFolder->path(), [&] {
        QQuickWindow *window = mainWindow();
        isWindow = window != nullptr;
        if (!window)
            return 3;
        hasTrigger = window->metaObject()->indexOfMethod("triggeredFromOtherInstance()") >= 0;
        visible = window->isVisible();
        flags = window->flags();
        window->grabWindow().save(TestPaths::binary() + "/startup-main-window.png");
        return 0;
    });
    QCOMPARE(code, 0);
    QVERIFY(isWindow);
    QVERIFY(hasTrigger);
    QVERIFY(visible);
    QCOMPARE(flags, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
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
// of the start-up runs, and it never waits for a lock it cannot have.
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
    QCOMPARE(m_os.sleeper->total(), 0);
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
    // The old instance lets go while the copy waits.
    int sleeps = 0;
    m_os.sleeper->setHook([&sleeps, running](qint64) {
        if (++sleeps == 3)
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
    QCOMPARE(m_os.sleeper->total(), 5000);
    QVERIFY(log.contains("[UI] prevent multiple application instances"));
    running->unlock();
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
    QCOMPARE(m_os.sleeper->total(), 0);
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
    QFile own(folder + "/b.mccs");
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("the user's own file");
    own.close();

    ::preloadSettingFiles();
    ::preloadSettingFiles();
    QVERIFY(QFileInfo(m_appFolder->filePath("Archive")).isDir());
    QCOMPARE(readFile(folder + "/a.mccs"), readFile(":/preload/a.mccs"));
    QCOMPARE(readFile(folder + "/b.mccs"), QByteArray("the user's own file"));
    const QFile::Permissions permissions = QFileInfo(folder + "/a.mccs").permissions();
    QVERIFY(permissions.testFlag(QFile::ReadOwner));
    QVERIFY(permissions.testFlag(QFile::WriteOwner));
    QVERIFY(!permissions.testFlag(QFile::WriteGroup));
    QVERIFY(!permissions.testFlag(QFile::WriteOther));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"a.mccs", "b.mccs"}));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
