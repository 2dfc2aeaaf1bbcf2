/*
 * Exercises XCoreContext, the object that offers settings, options, platform facts and signals to
 * QML, on a simulated machine with the screens "Left" and "Right". Tests up to clearData() use
 * contexts of their own on the stack. QSettings and the feature option are shared by all contexts,
 * so init() empties them before each test. The order of the slots matters: factoryMakesOneObject()
 * has to set its factory before anything creates the process-wide instance, and windowOnce() needs
 * that instance to exist.
 */
#include <logcapture.h>
#include <osfixture.h>
#include <testmain.h>

#include <sim/simfileops.h>
#include <xcorecontext.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xnetworkcontext.h>
#include <xplatform.h>
#include <xplatformnotifications.h>
#include <xs.h>

#include <QDir>
#include <QFile>
#include <QFileSelector>
#include <QGuiApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts the calls of makeAppContext(); atomic, as any of the racing threads may be the one that
// runs the factory.
std::atomic<int> g_made{0};

// Adds nothing to its base; the separate type lets a dynamic_cast tell that the object came from
// makeAppContext().
class AppContext : public XCoreContext
{
public:
    using XCoreContext::XCoreContext;
};

XCoreContext *makeAppContext()
{
    ++g_made;
    return new AppContext;
}

// Offered as a factory when an instance exists already, so that a call of it would show as a
// different object.
XCoreContext *makeOther()
{
    return new XCoreContext;
}

// Creates the missing folders and then a file holding "x". If the folders can't be made, no file
// is tried and the result is false.
bool touch(const QString &path)
{
    return XS::makePath(QFileInfo(path).absolutePath()) && XS::saveData(path, "x");
}

} // namespace

class TestXCoreContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void valueRule_data();
    void valueRule();
    void settingsStore();
    void constantsAndPlatform();
    void autoStartAndRecover();
    void relays();
    void fileSelectors_data();
    void fileSelectors();
    void engineOnceAndUrlSelect();
    void engineLoadsResourceVariants();
    void clearData_data();
    void clearData();
    // From here on the process-wide instance exists.
    void factoryMakesOneObject();
    // The font map's busy scope works on the process-wide instance.
    void windowOnce();

private:
    OsFixture m_os;
};

void TestXCoreContext::initTestCase()
{
    // The version given here is what constantsAndPlatform() expects to read back.
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
}

void TestXCoreContext::init()
{
    m_os = OsFixture::install();
    // The store outlives the contexts: a value left by an earlier row would turn a "missing" row
    // into a stored one.
    QSettings().clear();
    // Also kept outside the contexts, so the selectors set by one test would otherwise reach the
    // next.
    XEnvironment::envRef("qml.features") = QVariant();
}

// The rule behind the rows: a stored value is converted to the type of the default, and the
// default itself is returned when nothing is stored. The source column picks the reading method,
// and an invalid QVariant in the stored column stands for no value.
void TestXCoreContext::valueRule_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("def");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("stored false, bool default")
        << "setting" << QVariant("false") << QVariant(true) << QVariant(false);
    QTest::newRow("stored true, bool default")
        << "setting" << QVariant("true") << QVariant(false) << QVariant(true);
    QTest::newRow("stored 12, int default")
        << "setting" << QVariant("12") << QVariant(0) << QVariant(12);
    QTest::newRow("stored 12, string default")
        << "setting" << QVariant("12") << QVariant("x") << QVariant("12");
    QTest::newRow("stored 2.5, double default")
        << "setting" << QVariant("2.5") << QVariant(1.0) << QVariant(2.5);
    QTest::newRow("stored 77, qlonglong default")
        << "setting" << QVariant("77") << QVariant(qlonglong(1)) << QVariant(qlonglong(77));
    // Without a default there is no type to convert to, so the text comes back unchanged.
    QTest::newRow("stored text, no default")
        << "setting" << QVariant("on") << QVariant() << QVariant("on");
    // A list of two texts can't become an int. The stored list is returned then, not the default.
    QTest::newRow("stored list, int default") << "setting" << QVariant(QStringList{"a", "b"})
                                              << QVariant(1) << QVariant(QStringList{"a", "b"});
    QTest::newRow("missing, no default") << "setting" << QVariant() << QVariant() << QVariant();
    QTest::newRow("missing, default 5") << "setting" << QVariant() << QVariant(5) << QVariant(5);

    QTest::newRow("option 60000, int default")
        << "env" << QVariant("60000") << QVariant(30000) << QVariant(60000);
    QTest::newRow("option missing, default")
        << "env" << QVariant() << QVariant(30000) << QVariant(30000);
    QTest::newRow("environment setting overrides")
        << "envSetting" << QVariant("true") << QVariant(false) << QVariant(true);
    QTest::newRow("choice") << "envChoice" << QVariant("7") << QVariant(0) << QVariant(7);
    QTest::newRow("device choice")
        << "envDeviceChoice" << QVariant("false") << QVariant(true) << QVariant(false);
    QTest::newRow("device setting")
        << "envDeviceSetting" << QVariant("3") << QVariant(0) << QVariant(3);
}

void TestXCoreContext::valueRule()
{
    QFETCH(QString, source);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, def);
    QFETCH(QVariant, expected);
    XCoreContext context;
    const QString key = QStringLiteral("test.key");
    QVariant actual;
    if (source == "setting") {
        // For an invalid value nothing is written, so the key is really absent and not stored as
        // empty.
        if (stored.isValid())
            context.setSetting("autoLaunch", stored);
        actual = context.setting("autoLaunch", def);
    } else if (source == "env") {
        // Here an invalid value is set all the same; it has to count as missing and give the
        // default.
        context.setEnv(key, stored);
        actual = context.env(key, def);
    } else if (source == "envSetting") {
        // The plain option holds "other", so the expected true can come only from the setting
        // under "Environment/".
        context.setEnv(key, "other");
        context.setSetting("Environment/" + key, stored);
        actual = context.envSetting(key, def);
    } else if (source == "envChoice") {
        // The value of the selecting option becomes a suffix of the key: with "b", "test.key" is
        // read from "test.key.b".
        context.setEnv("test.select", "b");
        context.setEnv(key + ".b", stored);
        actual = context.envChoice(key, "test.select", def);
    } else if (source == "envDeviceChoice") {
        // The suffix is the platform's name here, so the value is read from "test.key.windows".
        context.setEnv(key + ".windows", stored);
        actual = context.envDeviceChoice(key, def);
    } else {
        // Stored under the key without a platform suffix; the device variant has to find it there
        // too.
        context.setSetting("Environment/" + key, stored);
        actual = context.envDeviceSetting(key, def);
    }
    // Equality of QVariants converts between numeric types, so int 77 would pass for qlonglong 77.
    // The types are therefore compared on their own.
    QCOMPARE(actual.typeId(), expected.typeId());
    QCOMPARE(actual, expected);
}

void TestXCoreContext::settingsStore()
{
    XCoreContext context;
    QJSEngine js;
    // QML arrays and objects are stored as lists and maps.
    context.setSetting("list", QVariant::fromValue(js.evaluate("[1, 'two']")));
    // The parentheses make this an object literal; without them JavaScript would read the braces
    // as a block.
    context.setSetting("group/map", QVariant::fromValue(js.evaluate("({a: 1})")));
    context.setSetting("group/plain", 4);
    // Read through QSettings itself, so the comparison shows what was stored and not what the
    // context converts on reading.
    QCOMPARE(QSettings().value("list").toList(), (QVariantList{1, "two"}));
    QCOMPARE(QSettings().value("group/map").toMap().value("a").toInt(), 1);
    QVERIFY(context.hasSetting("group/plain"));
    // Naming a group removes the keys below it, while "list" outside it stays.
    context.removeSetting("group");
    QVERIFY(!context.hasSetting("group/plain"));
    QVERIFY(!context.hasSetting("group/map"));
    QVERIFY(context.hasSetting("list"));

    QStringList order;
    // This signal has to come while the values are still there, and settingsCleared when none is
    // left; each slot looks into the store at its moment. Both run inside clearSettings(), so the
    // order can be compared right after it.
    connect(&context, &XCoreContext::aboutToClearSettings, this, [&] {
        order << "about";
        QVERIFY(QSettings().contains("list"));
    });
    connect(&context, &XCoreContext::settingsCleared, this, [&] {
        order << "cleared";
        QVERIFY(QSettings().allKeys().isEmpty());
    });
    context.clearSettings();
    QCOMPARE(order, (QStringList{"about", "cleared"}));
    QVERIFY(!context.hasSetting("list"));
}

void TestXCoreContext::constantsAndPlatform()
{
    XCoreContext context;
    // Read by property name, as QML does, so the names are checked along with the values.
    QCOMPARE(context.property("applicationFolder").toUrl(),
             QUrl::fromLocalFile(QCoreApplication::applicationDirPath()));
    QCOMPARE(context.property("applicationResourceFolder").toUrl(),
             QUrl::fromLocalFile(QCoreApplication::applicationDirPath()));
    QCOMPARE(context.property("version").toString(), QStringLiteral("1.0.39.0"));
    QCOMPARE(context.property("versionNumber").toString(), QStringLiteral("1.0.39.0"));
    QCOMPARE(context.property("uiLanguage").toString(), XEnvironment::language());
    QCOMPARE(context.property("isDesktopPlatform").toBool(), true);
    QCOMPARE(context.property("isDebugBuild").toBool(), false);
    QCOMPARE(context.property("isQt6").toBool(), true);
    QCOMPARE(context.property("deviceModel").toString(), XPlatform::deviceModel());
    QCOMPARE(context.property("deviceManufacturer").toString(), XPlatform::deviceManufacturer());
    QCOMPARE(context.property("deviceIdentifier").toString(), XPlatform::deviceIdentifier());
    QCOMPARE(context.property("screens").toStringList(), (QStringList{"Left", "Right"}));
    // No screen has been chosen, so the first one counts as preferred.
    QCOMPARE(context.property("preferredScreen").toString(), QStringLiteral("Left"));
    // The documents folder is never among the data folders.
    QVERIFY(context.isSupported(XCoreContext::PlatformExternalStorage));
    QVERIFY(context.isSupported(XCoreContext::PlatformAutoStartupApp));
    QVERIFY(!context.isSupported(XCoreContext::PlatformVirtualKeyboard));
    LogCapture log;
    // Supporting external storage does not mean that it can be listed: on this platform the call
    // logs a failure and returns an empty list.
    QCOMPARE(context.listExternalFilesDirs(), QStringList());
    QVERIFY(log.contains("[FAIL] list external devices is not supported"));
    // The simulated machine: one wired interface besides the loopback one.
    QCOMPARE(context.networkAddresses(), QStringList{"192.0.2.10"});
    QCOMPARE(context.networkName(), QStringLiteral("eth0"));
    // An address that no interface holds gives an empty name.
    QCOMPARE(context.networkName("192.0.2.99"), QString());
    // No engine is set, so there is no selector and the URL comes back as it was.
    QCOMPARE(context.urlSelect(QUrl("qrc:/a.qml")), QUrl("qrc:/a.qml"));
    // The program's own, not the system's shared temporary folder.
    QVERIFY(!XEnvironment::homePath().isEmpty());
    QCOMPARE(context.tempFolder().path(), XEnvironment::homePath() + "/temp");
    QVERIFY(!context.handleBackKey(nullptr));
    QVERIFY(!context.isIntentBlocked(&context));
}

void TestXCoreContext::autoStartAndRecover()
{
    XCoreContext context;
    int autoStart = 0;
    int autoRecover = 0;
    connect(&context, &XCoreContext::isAutoStartEnabledChanged, this, [&] { ++autoStart; });
    connect(&context, &XCoreContext::isAutoRecoverEnabledChanged, this, [&] { ++autoRecover; });
    QVERIFY(!context.property("autoStartEnabled").toBool());
    // Setting the present value is silent; only real changes count. The calls false, true, true,
    // false lead to 0, 1, 1 and 2 signals.
    context.setProperty("autoStartEnabled", false);
    QCOMPARE(autoStart, 0);
    context.setProperty("autoStartEnabled", true);
    QCOMPARE(autoStart, 1);
    // Asked of the platform itself, which shows that the property is passed on and not just
    // remembered by the context.
    QVERIFY(XPlatform::isAutoStartEnabled());
    context.setProperty("autoStartEnabled", true);
    QCOMPARE(autoStart, 1);
    context.setProperty("autoStartEnabled", false);
    QCOMPARE(autoStart, 2);
    QVERIFY(!XPlatform::isAutoStartEnabled());

    // The platform keeps no auto-recover state: the change is signalled, the value stays.
    context.setProperty("autoRecoverEnabled", false);
    QCOMPARE(autoRecover, 0);
    context.setProperty("autoRecoverEnabled", true);
    QCOMPARE(autoRecover, 1);
    QVERIFY(!context.property("autoRecoverEnabled").toBool());
}

void TestXCoreContext::relays()
{
    // Only the relayed signals below may be counted: let every refresh of the network state
    // that earlier tests left due run now, against the simulated machine and connectivity.
    XNetworkContext *network = XNetworkContext::instance();
    m_os.advance(60000);
    // First the network thread finishes its work, then processEvents() delivers what that work
    // queued for this thread. The context is created only afterwards, so none of it is counted.
    QVERIFY(network->dispatch()->flush());
    QCoreApplication::processEvents();
    QCOMPARE(network->status(), XNetworkContext::StatusAccessible);

    XCoreContext context;
    QList<QUrl> mounted;
    QList<QUrl> unmounted;
    QStringList devices;
    int time = 0;
    int status = 0;
    int accessible = 0;
    int preferred = 0;
    connect(&context, &XCoreContext::volumeMounted, this, [&](const QUrl &u) { mounted << u; });
    connect(&context, &XCoreContext::volumeUnmounted, this, [&](const QUrl &u) { unmounted << u; });
    connect(&context, &XCoreContext::deviceConnectivityChanged, this,
            [&](const QString &d) { devices << d; });
    connect(&context, &XCoreContext::systemTimeChanged, this, [&] { ++time; });
    connect(&context, &XCoreContext::networkStatusChanged, this, [&] { ++status; });
    connect(&context, &XCoreContext::isNetworkAccessibleChanged, this, [&] { ++accessible; });
    connect(&context, &XCoreContext::preferredScreenChanged, this, [&] { ++preferred; });

    XPlatformNotifications *hub = XPlatformNotifications::instance();
    emit hub->volumeMounted("D:/");
    emit hub->volumeUnmounted("E:/");
    emit hub->deviceConnectivityChanged("camera");
    emit hub->systemTimeChanged();
    QCOMPARE(mounted, QList<QUrl>{QUrl::fromLocalFile("D:/")});
    QCOMPARE(unmounted, QList<QUrl>{QUrl::fromLocalFile("E:/")});
    QCOMPARE(devices, QStringList{"camera"});
    QCOMPARE(time, 1);

    // The network context's signals, from its own thread.
    network->dispatch()->post(nullptr, "test", [network] {
        emit network->statusChanged();
        emit network->accessibleChanged();
    });
    // Emitted on the network thread, the signals reach this one through its event loop, hence the
    // polling.
    QTRY_COMPARE(status, 1);
    QTRY_COMPARE(accessible, 1);
    QCOMPARE(context.property("networkStatus").toInt(), int(network->status()));
    QCOMPARE(context.property("isNetworkAccessible").toBool(), network->isAccessible());

    // The preferred screen depends on the list of screens, so a change of the list is signalled
    // for it too.
    emit context.screensChanged();
    QCOMPARE(preferred, 1);
}

// The option column is the space-separated feature list, and platformStart tells whether the
// platform adds its own features first. "xhdpi" stands for the screen ratio 1.5, and "qt6" is
// added unless it is named already.
void TestXCoreContext::fileSelectors_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("platformStart");
    QTest::addColumn<QStringList>("features");
    QTest::newRow("ratio 1.5") << "Right"
                               << "" << true << QStringList{"desktop", "windows", "xhdpi", "qt6"};
    QTest::newRow("ratio 1") << "Left"
                             << "" << true << QStringList{"desktop", "windows", "qt6"};
    // Double spaces and repeats vanish and the first mention keeps its place: "qt6  desktop
    // desktop" gives qt6 and desktop, then xhdpi is appended.
    QTest::newRow("duplicates") << "Right"
                                << "qt6  desktop desktop" << false
                                << QStringList{"qt6", "desktop", "xhdpi"};
    QTest::newRow("nothing set") << ""
                                 << "" << false << QStringList{"qt6"};
}

void TestXCoreContext::fileSelectors()
{
    QFETCH(QString, screen);
    QFETCH(QString, option);
    QFETCH(bool, platformStart);
    QFETCH(QStringList, features);
    // The ratios come from the scaling given to the main macro at the end; the expected features
    // rest on them.
    QCOMPARE(XPlatform::screenByName("Right")->devicePixelRatio(), 1.5);
    QCOMPARE(XPlatform::screenByName("Left")->devicePixelRatio(), 1.0);
    if (!screen.isEmpty())
        XPlatform::setPreferredScreen(screen);
    XCoreContext context;
    QQmlEngine engine;
    // Set before setEngine(), which reads the option when it builds the selector.
    context.setEnv("qml.features", option);
    if (platformStart)
        XPlatform::initializeQmlFeatures(&engine, {});
    LogCapture log;
    context.setEngine(&engine);
    QCOMPARE(context.engine(), &engine);
    // The selector is made as a child of the engine, so it can be found there and goes with it.
    auto *selector = engine.findChild<QQmlFileSelector *>();
    QVERIFY(selector);
    QCOMPARE(selector->selector()->extraSelectors(), features);
    QVERIFY(log.contains("apply qml features: " + features.join(' ')));
}

void TestXCoreContext::engineOnceAndUrlSelect()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("Main.qml")));
    QVERIFY(touch(dir.filePath("+desktop/Main.qml")));
    const QUrl main = QUrl::fromLocalFile(dir.filePath("Main.qml"));
    XCoreContext context;
    context.setEnv("qml.features", "desktop windows");
    // The option alone changes nothing: variants are chosen only once an engine is set.
    QCOMPARE(context.urlSelect(main), main);

    QQmlEngine engine;
    LogCapture log;
    context.setEngine(&engine);
    // The same engine again is ignored, so there is one log line and one selector, not two.
    context.setEngine(&engine);
    QCOMPARE(log.count("apply qml features:"), 1);
    QCOMPARE(engine.findChildren<QQmlFileSelector *>().size(), 1);
    QCOMPARE(context.urlSelect(main), QUrl::fromLocalFile(dir.filePath("+desktop/Main.qml")));

    // No engine: no selector.
    context.setEngine(nullptr);
    QCOMPARE(context.engine(), nullptr);
    QCOMPARE(context.urlSelect(main), main);
}

// The engine loads a file's variant for a selector where the resources hold one, the file
// itself where they do not, and the files of the folders beside it as they are.
void TestXCoreContext::engineLoadsResourceVariants()
{
    XCoreContext context;
    context.setEnv("qml.features", "desktop windows");
    QQmlEngine engine;
    context.setEngine(&engine);
    QCOMPARE(engine.urlInterceptors().size(), 1);
    // Returns the name of the loaded root object, by which the variants differ, or the error text,
    // so a failed load shows its reason in the comparison.
    const auto load = [&engine](const char *url) {
        QQmlComponent component(&engine, QUrl(QString::fromLatin1(url)));
        std::unique_ptr<QObject> object(component.create());
        return object ? object->objectName() : component.errorString();
    };
    QCOMPARE(load("qrc:/selectors/chosen/Main.qml"), QStringLiteral("desktop"));
    QCOMPARE(load("qrc:/selectors/plain/Main.qml"), QStringLiteral("plain"));
    QCOMPARE(engine.interceptUrl(QUrl("qrc:/selectors/chosen/Main.qml"),
                                 QQmlAbstractUrlInterceptor::UrlString),
             QUrl("qrc:/selectors/chosen/+desktop/Main.qml"));
    // The qmldir file keeps its URL although "desktop" is active.
    QCOMPARE(engine.interceptUrl(QUrl("qrc:/selectors/chosen/qmldir"),
                                 QQmlAbstractUrlInterceptor::QmldirFile),
             QUrl("qrc:/selectors/chosen/qmldir"));
    // Without the selector a folder's variants are not taken.
    context.setEnv("qml.features", "windows");
    // The first engine keeps the selector it was given, so the changed option is tried with a new
    // engine and a new context, which reads the same shared option.
    QQmlEngine other;
    XCoreContext second;
    second.setEngine(&other);
    QCOMPARE(other.interceptUrl(QUrl("qrc:/selectors/chosen/Main.qml"),
                                QQmlAbstractUrlInterceptor::QmlFile),
             QUrl("qrc:/selectors/chosen/Main.qml"));
}

void TestXCoreContext::windowOnce()
{
    XCoreContext context;
    int changes = 0;
    connect(&context, &XCoreContext::windowChanged, this, [&] { ++changes; });
    QQuickWindow window;
    // The first window is signalled and also starts the building of the font map, which is saved
    // in the settings.
    context.setWindow(&window);
    QCOMPARE(changes, 1);
    QCOMPARE(context.property("window").value<QQuickWindow *>(), &window);
    // The font map was built and cached.
    QCOMPARE(QSettings().value("FontMap/version").toString(), QStringLiteral("v9"));
    // With the saved map gone, a second build would show by writing the key again.
    QSettings().remove("FontMap");
    context.setWindow(&window);
    QCOMPARE(changes, 1);
    context.setWindow(nullptr);
    // Going back to no window is a change as well.
    QCOMPARE(changes, 2);
    QCOMPARE(context.window(), nullptr);
    // Once per process: another window builds no second map.
    QQuickWindow other;
    context.setWindow(&other);
    QCOMPARE(changes, 3);
    QVERIFY(!QSettings().contains("FontMap/version"));
}

// A positive number of failures makes that many removals fail before one succeeds. leftFile is
// what a failing removal leaves in the data folder, and it decides whether the folder counts as
// cleared all the same.
void TestXCoreContext::clearData_data()
{
    QTest::addColumn<int>("failures"); // of the folder removal; -1: always
    QTest::addColumn<QString>("leftFile");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("cleared");

    QTest::newRow("removed") << 0 << "" << 1 << true;
    // Two failures and then a success: three attempts with two pauses and two retry lines in the
    // log.
    QTest::newRow("removed on the third attempt") << 2 << "" << 3 << true;
    // The engine's cache may stay: the first attempt is accepted although the removal failed.
    QTest::newRow("only the engine cache stays") << -1 << ".qml/cache/a.qmlc" << 1 << true;
    QTest::newRow("nothing stays") << -1 << "" << 1 << true;
    // Any other file is a reason to try again, and after the third attempt the clearing is given
    // up.
    QTest::newRow("a file stays") << -1 << "sub/locked.db" << 3 << false;
    // Looks much like the cache path but is another folder, so a loose comparison of the beginning
    // would wrongly accept it.
    QTest::newRow("a file beside the cache stays") << -1 << ".qmlcache/a.qmlc" << 3 << false;
}

void TestXCoreContext::clearData()
{
    QFETCH(int, failures);
    QFETCH(QString, leftFile);
    QFETCH(int, attempts);
    QFETCH(bool, cleared);

    const QString data = XEnvironment::dataPath();
    // The test really removes this folder, so it must lie in the program's own home. Every path
    // starts with an empty text, hence the second condition.
    QVERIFY(data.startsWith(XEnvironment::homePath()) && !XEnvironment::homePath().isEmpty());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(touch(documents + "/kept.txt"));
    QVERIFY(touch(data + "/settings/a.json"));
    SimFileOps &fileOps = m_os.world->fileOps();
    if (failures != 0) {
        // Makes the removal of exactly this folder fail, the given number of times or, with -1,
        // each time.
        fileOps.fail(SimFileOps::RemoveFolder, data, failures);
        if (failures < 0) {
            // What the failing removal leaves.
            QDir(data).removeRecursively();
            if (!leftFile.isEmpty())
                QVERIFY(touch(data + "/" + leftFile));
        }
    }

    XCoreContext context;
    QStringList events;
    connect(&context, &XCoreContext::aboutToClearData, this, [&] { events << "about"; });
    connect(&context, &XCoreContext::dataCleared, this, [&] { events << "cleared"; });
    connect(&context, &XCoreContext::dataClearFailed, this, [&] { events << "failed"; });
    LogCapture log;
    context.clearData();
    // clearData() has returned with just the first signal sent; the outcome follows through the
    // event loop.
    QCOMPARE(events, QStringList{"about"});
    // Waits for whichever outcome comes, so a wrong one shows at once in the next comparison.
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events.at(1), cleared ? QStringLiteral("cleared") : QStringLiteral("failed"));

    QCOMPARE(fileOps.attempts(SimFileOps::RemoveFolder), attempts);
    // One pause of 2000 ms lies between two attempts: three attempts give two pauses, a single one
    // gives none.
    QCOMPARE(m_os.sleeper->sleeps(), QList<qint64>(attempts - 1, 2000));
    // Each failed removal logs this line, even when what stays is acceptable. With -1 every
    // attempt fails, so the count equals the attempts; otherwise it equals the failures set.
    QCOMPARE(log.count("[RETRY] fail to clear and retry clean"),
             failures < 0 ? attempts : failures);
    if (cleared) {
        QVERIFY(log.contains(QStringLiteral("[DONE] \"%1\" has been cleared").arg(data)));
        QVERIFY(log.contains("[DONE] data has been cleared"));
        QVERIFY(!log.contains("[FAIL]"));
    } else {
        QVERIFY(log.contains(QStringLiteral("[FAIL] fail to clear \"%1\"").arg(data)));
        QVERIFY(log.contains("[FAIL] fail to clear data"));
        QVERIFY(!log.contains("[DONE]"));
    }
    // With -1 the simulated removal never succeeds and the folder may remain, so its absence is
    // checked for the other rows only.
    if (failures >= 0)
        QVERIFY(!QFileInfo::exists(data));
    QVERIFY(QFileInfo::exists(documents + "/kept.txt"));
}

void TestXCoreContext::factoryMakesOneObject()
{
    LogCapture log;
    // Has to come before the first call of instance(), which fixes the object for the rest of the
    // process.
    XCoreContext::setInstanceFactory(makeAppContext);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // One slot for each thread; atomic, as they are written on the threads and read here.
    std::atomic<XCoreContext *> seen[4] = {};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            // The threads wait here until all are started, so that their calls of instance() meet
            // as closely as possible.
            while (!go.load())
                std::this_thread::yield();
            seen[i] = XCoreContext::instance();
        });
    }
    go = true;
    for (std::thread &t : threads)
        t.join();
    XCoreContext *context = XCoreContext::instance();
    QCOMPARE(g_made.load(), 1);
    QVERIFY(dynamic_cast<AppContext *>(context));
    for (const auto &s : seen)
        QCOMPARE(s.load(), context);
    // Whichever thread created it, the object has to belong to the application thread, where its
    // events are handled.
    QCOMPARE(context->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(context->parent(), nullptr);
    // Without C++ ownership a QML engine could delete the shared object once scripts no longer
    // refer to it.
    QCOMPARE(QQmlEngine::objectOwnership(context), QQmlEngine::CppOwnership);

    // Made on a worker thread, it tracks input on the application thread once that thread
    // gets to its events.
    QObject target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
    // The tracking is set up by a queued call, so this first press goes unnoticed until
    // processEvents() has run.
    QCOMPARE(context->keyboardModifiers(), Qt::KeyboardModifiers());
    QCoreApplication::processEvents();
    QCoreApplication::sendEvent(&target, &press);
    QCOMPARE(context->keyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier));
    QCoreApplication::sendEvent(&target, &release);
    QCOMPARE(context->keyboardModifiers(), Qt::KeyboardModifiers());
    // Qt logs this text when an event filter is installed from a thread other than that of the
    // watched object.
    QCOMPARE(log.count("Cannot filter events"), 0);
    QCOMPARE(log.count("QObject::"), 0);

    // Too late for another factory.
    XCoreContext::setInstanceFactory(makeOther);
    QCOMPARE(XCoreContext::instance(), context);
}

// The right screen at device pixel ratio 1.5.
PRISMLANE_TWO_SCREEN_MAIN_SCALED(TestXCoreContext, "Left=1;Right=1.5")

#include "tst_xcorecontext.moc"
