/*
 * Tests the start-up, auto-start and restart functions of XPlatform against a simulated operating
 * system. Before each test a new simulated system is installed, the stored settings are cleared
 * and the platform is initialized silently; the test then prepares options, settings, commands or
 * process results and calls XPlatform. The outcome is read from the captured log, the Run key, the
 * settings, environment variables and the recorded process starts and exits. Options live in an
 * environment shared by the whole run, and init resets just the auto-start ones, so other changes
 * carry over unless a test undoes them.
 */
#include <logcapture.h>
#include <osfixture.h>

#include <native/nativeregistry.h>
#include <oscommandline.h>
#include <osregistry.h>
#include <osregistrytreeprovider.h>
#include <sim/simmachine.h>
#include <sim/simprocesscontrol.h>
#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const char *const kRun = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Writes through the reference that envRef returns. The tests pass an invalid QVariant to unset an
// option.
void setOption(const QString &key, const QVariant &value)
{
    XEnvironment::envRef(key) = value;
}

// Runs the application's event loop with step queued in it; the loop ends with 42 unless
// step ended it first.
int runEventLoop(const std::function<void()> &step)
{
    QObject guard; // takes the queued calls along when the loop is over
    QTimer::singleShot(0, &guard, step);
    // The exit with 42 is queued from inside a second timer call, one round after step, so a quit
    // that step has merely queued gets its turn first. The return value thus tells the cases
    // apart: 0 or 777 when step ended the loop, 42 when nothing did.
    QTimer::singleShot(
        0, &guard, [&guard] { QTimer::singleShot(0, &guard, [] { QCoreApplication::exit(42); }); });
    return QCoreApplication::exec();
}

} // namespace

class TestXPlatformStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void maskedIdentifier_data();
    void maskedIdentifier();
    void startUpReport();
    void silentStartUp();
    void systemProxy();
    void qmlFeatures();
    void webEngineCache_data();
    void webEngineCache();

    void autoStartOnAndOff();
    void autoStartArgumentsAreQuoted();
    void autoStartAsXdgEntry();
    void autoStartFailuresAreReported();
    void autoStartOnce();

    void restartStartsACopyAndQuits();
    void restartWhoseCopyFailsKeepsRunning();
    void supervisedRestartEndsWith777();
    void restartMarker_data();
    void restartMarker();

private:
    // Yields an empty string when the value is missing, so tests for its absence ask the registry
    // with contains instead.
    QString runValue() const { return Os::registry().value(kRun, "Arcwell").toString(); }
    // The path is quoted and the arguments are appended as they are, so the caller supplies the
    // leading blank: " --autostart" gives the quoted path, a blank and --autostart.
    QString expectedCommandLine(const QString &arguments) const
    {
        return '"' + QCoreApplication::applicationFilePath() + '"' + arguments;
    }
    // Replaced in init, so that commands, process starts and exits recorded by one test are not
    // counted in the next.
    OsFixture m_os;
};

void TestXPlatformStart::initTestCase()
{
    XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                             QStringLiteral("1.0.39.0"));
}

void TestXPlatformStart::cleanupTestCase()
{
    XEnvironmentPrivate::destroy();
}

// Qt Test calls this before each test function and each data row. The last step also takes back
// start options of the previous test: without app.slave, for instance, auto recovery is off again.
void TestXPlatformStart::init()
{
    m_os = OsFixture::install();
    QSettings().clear();
    setOption("app.auto_start.arg", "--autostart");
    setOption("app.auto_start.Arcwell.arg", QVariant());
    XPlatform::initialize(QCoreApplication::instance(), {{"app.silent", true}});
}

// The first five characters stay readable and each later one becomes a star, so ABCDEFGH turns
// into ABCDE and three stars. Identifiers of five characters or fewer come back unchanged.
void TestXPlatformStart::maskedIdentifier_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("masked");
    QTest::newRow("eight") << "ABCDEFGH"
                           << "ABCDE***";
    QTest::newRow("six") << "ABCDEF"
                         << "ABCDE*";
    QTest::newRow("five") << "ABCDE"
                          << "ABCDE";
    QTest::newRow("three") << "ABC"
                           << "ABC";
    QTest::newRow("fallbacks") << "99990000"
                               << "99990***";
}

void TestXPlatformStart::maskedIdentifier()
{
    QFETCH(QString, identifier);
    QFETCH(QString, masked);
    QCOMPARE(XPlatform::maskedIdentifier(identifier), masked);
}

void TestXPlatformStart::startUpReport()
{
    // Drops an identity read earlier, for instance by the initialize call in init; otherwise the
    // answers set below might not be asked for.
    XPlatform::resetIdentityCache();
    SimMachine &machine = m_os.world->machine();
    // The answers have the shape of wmic output: a heading, then the value, with CRLF line ends.
    // The identifier joins the three values without heading or separator and with the UUID in
    // upper case.
    machine.setCommand("wmic", {"csproduct", "get", "UUID"}, true,
                       "UUID\r\n4c4c4544-0042-3510-8052-b4c04f4e3232\r\n");
    machine.setCommand("wmic", {"baseboard", "get", "SerialNumber"}, true,
                       "SerialNumber\r\nBOARD7\r\n");
    machine.setCommand("wmic", {"cpu", "get", "ProcessorID"}, true, "ProcessorId\r\nCPU9\r\n");
    // Removed first, so that the check at the end of the test proves that this initialize call
    // sets it.
    qunsetenv("QSG_INFO");
    LogCapture log;
    XPlatform::initialize(QCoreApplication::instance(), {});

    const QStringList lines = log.texts();
    const qsizetype first = lines.indexOf("--------------------");
    QVERIFY(first >= 0);
    // The UUID has 36 characters, BOARD7 six and CPU9 four, 46 together; five stay readable, which
    // leaves 41 stars. The framework line holds a fixed Qt version, as does webEngineCache, so
    // both need a change when the tests move to another Qt.
    const QStringList expected = {
        "--------------------",
        "Arcwell 1.0.39.0",
        "platform: windows",
        "framework: 6.7.2",
        "device model: \"PC\"",
        "device manufacturer: \"Unknown\"",
        "device uuid: \"4C4C4" + QString(41, '*') + "\"",
    };
    QCOMPARE(lines.mid(first, expected.size()), expected);
    const QString identifier = XPlatform::deviceIdentifier();
    QCOMPARE(identifier, QStringLiteral("4C4C4544-0042-3510-8052-B4C04F4E3232BOARD7CPU9"));
    // Characters 5 to 14 of the identifier, "544-0042-3", begin right behind the readable part. No
    // line of the log may hold them, not just the line with the masked identifier.
    for (const QString &line : lines)
        QVERIFY2(!line.contains(identifier.mid(5, 10)), qPrintable(line));

    const QStringList labels = {
        "system host:",        "system product:",      "system kernel:",       "system cpu:",
        "system abi:",         "ssl build:",           "ssl runtime:",         "screen geometry:",
        "screen pixel-ratio:", "screen refresh-rate:", "screen physical-size:"};
    qsizetype at = first + expected.size();
    for (const QString &label : labels) {
        // The bound is tested before the access, so a report that ends early fails with the name
        // of the missing label. The labels must follow the device lines directly, in this order.
        QVERIFY2(at < lines.size() && lines.at(at).startsWith(label), qPrintable(label));
        ++at;
    }
    const QRect geometry = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(lines.contains(QStringLiteral("screen geometry: QRect(%1,%2 %3x%4)")
                               .arg(geometry.x())
                               .arg(geometry.y())
                               .arg(geometry.width())
                               .arg(geometry.height())));
    QVERIFY(log.contains("using system network proxy"));
    QCOMPARE(qgetenv("QSG_INFO"), QByteArray("1"));
    QCOMPARE(qgetenv("QML_XHR_ALLOW_FILE_READ"), QByteArray("1"));
}

void TestXPlatformStart::silentStartUp()
{
    qunsetenv("QSG_INFO");
    LogCapture log;
    XPlatform::initialize(QCoreApplication::instance(), {{"app.silent", true}});
    QVERIFY(!log.contains("--------------------"));
    QVERIFY(!log.contains("using system network proxy"));
    QVERIFY(qgetenv("QSG_INFO").isEmpty());
    // File access for QML requests does not depend on the silent option, unlike the report and
    // QSG_INFO.
    QCOMPARE(qgetenv("QML_XHR_ALLOW_FILE_READ"), QByteArray("1"));
}

void TestXPlatformStart::systemProxy()
{
    LogCapture log;
    setOption("network.system.proxy", "false");
    XPlatform::initialize(QCoreApplication::instance(), {});
    QVERIFY(!QNetworkProxyFactory::usesSystemConfiguration());
    QVERIFY(!log.contains("using system network proxy"));

    // The user's setting overrides the option.
    QSettings().setValue("Environment/network.system.proxy", true);
    // Reads the setting again without a full start-up. The stored key is the option name behind
    // "Environment/", and its true wins over the "false" still set as an option.
    XPlatform::setUpSystemProxy();
    QVERIFY(QNetworkProxyFactory::usesSystemConfiguration());
    QVERIFY(log.contains("using system network proxy"));
    // init does not reset this option, so it is unset here for the tests that follow.
    setOption("network.system.proxy", QVariant());
}

void TestXPlatformStart::qmlFeatures()
{
    setOption("qml.features", QVariant());
    XPlatform::initializeQmlFeatures(nullptr, {});
    // The platform's features are appended with a blank before each one, hence the leading blank
    // when the option was unset. The result is written back to the option itself, which is why it
    // is set anew before the second call.
    QCOMPARE(XEnvironment::env("qml.features").toString(), QStringLiteral(" desktop windows"));
    setOption("qml.features", "touch");
    XPlatform::initializeQmlFeatures(nullptr, {});
    QCOMPARE(XEnvironment::env("qml.features").toString(), QStringLiteral("touch desktop windows"));
}

// The row "none" stores no version at all; the cache then counts as outdated, just like one with a
// different version.
void TestXPlatformStart::webEngineCache_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("removed");
    QTest::newRow("current") << QVariant("6.7.2") << false;
    QTest::newRow("older") << QVariant("6.5.0") << true;
    QTest::newRow("none") << QVariant() << true;
}

void TestXPlatformStart::webEngineCache()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, removed);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                         "/QtWebEngine/Default";
    const QString cache =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/QtWebEngine/Default";
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(cache));
    if (stored.isValid())
        QSettings().setValue("WebEngine/version", stored);
    else
        QSettings().remove("WebEngine/version");
    // Compares the stored version with the running one, removes both folders if they differ or
    // none is stored, and records the running version. With "6.5.0" stored both folders go; with
    // "6.7.2" both stay.
    XPlatform::checkWebEngineCache();
    QCOMPARE(QDir(data).exists(), !removed);
    QCOMPARE(QDir(cache).exists(), !removed);
    QCOMPARE(QSettings().value("WebEngine/version").toString(), QStringLiteral("6.7.2"));
    // The other files of the data folder stay.
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).exists());
}

void TestXPlatformStart::autoStartOnAndOff()
{
    QVERIFY(!XPlatform::isAutoStartEnabled());
    // The whole round trip goes through the Run key: switching on writes the command line,
    // switching off removes the value rather than emptying it.
    QVERIFY(XPlatform::setAutoStartEnabled(true));
    QCOMPARE(runValue(), expectedCommandLine(" --autostart"));
    QVERIFY(XPlatform::isAutoStartEnabled());
    QVERIFY(XPlatform::setAutoStartEnabled(false));
    QVERIFY(!Os::registry().contains(kRun, "Arcwell"));
    QVERIFY(!XPlatform::isAutoStartEnabled());
    // Nothing to remove is no failure.
    QVERIFY(XPlatform::setAutoStartEnabled(false));
}

void TestXPlatformStart::autoStartArgumentsAreQuoted()
{
    // The option with the application's name comes before the general one. An argument with blanks
    // or quotes is quoted as a whole and its inner quotes get a backslash; a plain --autostart
    // stays bare, as the other tests show.
    setOption("app.auto_start.Arcwell.arg", "--profile=My Games");
    setOption("app.auto_start.arg", "--autostart\" --evil \"x");
    QVERIFY(XPlatform::setAutoStartEnabled(true));
    QCOMPARE(runValue(),
             expectedCommandLine(R"( "--profile=My Games" "--autostart\" --evil \"x")"));
    // Splitting must give back exactly three parts: the quotes inside the last argument do not
    // break it into several.
    QCOMPARE(OsCommandLine::split(runValue()),
             (QStringList{QCoreApplication::applicationFilePath(), "--profile=My Games",
                          "--autostart\" --evil \"x"}));
}

void TestXPlatformStart::autoStartAsXdgEntry()
{
    QTemporaryDir dir;
    // Puts a registry kept in a JSON file of the temporary folder in place of the simulated one.
    // With it, the auto-start value also shows up as a desktop entry.
    Os::setRegistry(
        std::make_shared<NativeRegistry>(dir.filePath("registry.json"), dir.filePath("nodmi")));
    // The private XDG_CONFIG_HOME the tests run with.
    const QString entry =
        QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/autostart/Arcwell.desktop";
    // With XDG_CONFIG_HOME unset the path would be /autostart/Arcwell.desktop at the root; the
    // test stops here before it removes or writes anything.
    QVERIFY(!entry.startsWith("/autostart"));
    QFile::remove(entry);

    QVERIFY(XPlatform::setAutoStartEnabled(true));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains("\nExec=" + QCoreApplication::applicationFilePath() + " --autostart\n"),
             qPrintable(text));
    // The desktop entry carries the bare path, but reading the Run value still gives the quoted
    // command line.
    QCOMPARE(runValue(), expectedCommandLine(" --autostart"));
    QVERIFY(XPlatform::isAutoStartEnabled());

    QVERIFY(XPlatform::setAutoStartEnabled(false));
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!XPlatform::isAutoStartEnabled());
}

void TestXPlatformStart::autoStartFailuresAreReported()
{
    OsRegistry &registry = Os::registry();
    QVERIFY(XPlatform::setAutoStartEnabled(true));
    // The Run key can no longer be written.
    auto node = std::make_unique<OsRegistryNode>();
    // The value must be present in the mounted key: removing a missing one counts as success, so
    // switching off would not fail. It is also why auto start still reads as enabled after both
    // failures.
    node->setValue("Arcwell", expectedCommandLine(" --autostart"));
    registry.mount(kRun, std::make_shared<OsRegistryTreeProvider>(std::move(node), true));
    LogCapture log;
    QVERIFY(!XPlatform::setAutoStartEnabled(false));
    QVERIFY(log.contains("[FAIL] can't disable auto start:"));
    QVERIFY(!XPlatform::setAutoStartEnabled(true));
    QVERIFY(log.contains("[FAIL] can't enable auto start:"));
    QVERIFY(XPlatform::isAutoStartEnabled());
    // Takes the unwritable key away again, uncovering the one beneath.
    registry.unmount(kRun);
}

void TestXPlatformStart::autoStartOnce()
{
    QVERIFY(XPlatform::setAutoStartEnabled(true));
    XPlatform::initialize(QCoreApplication::instance(), {{"app.silent", true}});
    QVERIFY(XPlatform::isAutoStartEnabled()); // no one-shot asked for

    // A one-shot request: the next initialize switches auto start off and sets the flag back to
    // false.
    QSettings().setValue("autoStartOnce", true);
    XPlatform::initialize(QCoreApplication::instance(), {{"app.silent", true}});
    QVERIFY(!XPlatform::isAutoStartEnabled());
    QCOMPARE(QSettings().value("autoStartOnce").toBool(), false);
    // A missing key would read as false too; this makes sure the flag is kept in the settings and
    // not removed.
    QVERIFY(QSettings().contains("autoStartOnce"));
}

void TestXPlatformStart::restartStartsACopyAndQuits()
{
    qputenv("PRISMLANE_TEST_INHERITED", "yes");
    // A marker left over from an earlier restart. The copy's environment must hold one marker with
    // this process's id, not the inherited "1" beside it.
    qputenv(XPlatform::restartMarkerName().toLatin1(), "1");
    SimProcessControl &processes = m_os.world->processControl();
    QCOMPARE(processes.guardCount(), 0);
    bool restarted = false;
    // The restart quits through the event loop, so the loop returns 0 and not the fallback 42.
    QCOMPARE(runEventLoop([&] { restarted = XPlatform::restartApplication(); }), 0);
    QVERIFY(restarted);
    QCOMPARE(processes.starts().size(), 1);
    QCOMPARE(processes.starts().at(0).program, QCoreApplication::applicationFilePath());
    QVERIFY(processes.starts().at(0).arguments.isEmpty());
    QCOMPARE(processes.starts().at(0).workingDirectory, QCoreApplication::applicationDirPath());
    // The copy learns which process it replaces; an inherited marker gives way to this one.
    const QStringList environment = processes.starts().at(0).environment.value_or(QStringList());
    const QString marker = XPlatform::restartMarkerName() + '=';
    QCOMPARE(environment.filter(QRegularExpression('^' + marker)),
             QStringList{marker + QString::number(QCoreApplication::applicationPid())});
    QVERIFY(environment.contains("PRISMLANE_TEST_INHERITED=yes"));
    // Quitting armed the quit guard.
    QVERIFY(processes.guardCount() > 0);

    // With true the restart does not wait for the event loop but exits through the process
    // control. The simulated one only records the code, so the test goes on after the call.
    QVERIFY(XPlatform::restartApplication(true));
    QCOMPARE(processes.exits(), QList<int>{0});
    QVERIFY(!XPlatform::isAutoRecoverEnabled());

    // A program named by its caller (a self-update's) starts from its own folder.
    QVERIFY(XPlatform::restartApplication(true, "/opt/prismlane/Prismlane"));
    // The starts add up over the test: one from the event loop, one from the immediate restart and
    // this one.
    QCOMPARE(processes.starts().size(), 3);
    QCOMPARE(processes.starts().at(2).program, "/opt/prismlane/Prismlane");
    QCOMPARE(processes.starts().at(2).workingDirectory, "/opt/prismlane");
}

void TestXPlatformStart::restartWhoseCopyFailsKeepsRunning()
{
    SimProcessControl &processes = m_os.world->processControl();
    processes.setStartSucceeds(false);
    LogCapture log;
    // Starts as true so that the check below proves the call returned false.
    bool restarted = true;
    QCOMPARE(runEventLoop([&] { restarted = XPlatform::restartApplication(); }), 42);
    QVERIFY(!restarted);
    QCOMPARE(processes.starts().size(), 1);
    QVERIFY(log.contains("[FAIL] can't restart"));
    // The immediate variant must not exit either when the copy fails to start, or no instance
    // would be left running.
    QVERIFY(!XPlatform::restartApplication(true));
    QVERIFY(processes.exits().isEmpty());
}

void TestXPlatformStart::supervisedRestartEndsWith777()
{
    // app.slave turns auto recovery on. A restart then starts no copy of its own; the process just
    // ends with 777, through the event loop or, with true, at once.
    XPlatform::initialize(QCoreApplication::instance(),
                          {{"app.silent", true}, {"app.slave", true}});
    QVERIFY(XPlatform::isAutoRecoverEnabled());
    SimProcessControl &processes = m_os.world->processControl();
    QCOMPARE(runEventLoop([] { XPlatform::restartApplication(); }), 777);
    QVERIFY(processes.starts().isEmpty());
    QVERIFY(XPlatform::restartApplication(true));
    QCOMPARE(processes.exits(), QList<int>{777});
    XPlatform::initialize(QCoreApplication::instance(), {{"app.silent", true}});
    QVERIFY(!XPlatform::isAutoRecoverEnabled());
}

// Blanks around the number are ignored. What is not a positive whole number gives 0, the same
// answer as for a missing marker, so a caller can treat both as a normal start.
void TestXPlatformStart::restartMarker_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("pid");
    QTest::newRow("process id") << QByteArray("4711") << qint64(4711);
    QTest::newRow("blanks around") << QByteArray(" 4711\n") << qint64(4711);
    QTest::newRow("empty") << QByteArray("") << qint64(0);
    QTest::newRow("not a number") << QByteArray("47x11") << qint64(0);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("negative") << QByteArray("-4711") << qint64(0);
}

// The copy reads the marker once: it is gone from the environment afterwards.
void TestXPlatformStart::restartMarker()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, pid);
    const QByteArray name = XPlatform::restartMarkerName().toLatin1();
    qputenv(name, value);
    QCOMPARE(XPlatform::takeRestartMarker(), pid);
    QVERIFY(!qEnvironmentVariableIsSet(name));
    // The first call removed the variable, so a second one finds nothing and returns 0, whatever
    // the row's value was.
    QCOMPARE(XPlatform::takeRestartMarker(), qint64(0));
}

// The start-up report reads the primary screen, so the test needs the GUI application that
// QTEST_MAIN creates in a program built with Qt Gui.
QTEST_MAIN(TestXPlatformStart)
#include "tst_xplatformstart.moc"
