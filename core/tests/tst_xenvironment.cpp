/*
 * Exercises the start-up environment of a program: which option files are read and in what order,
 * how lookups choose among options, and how folders, version, log, language and translations are
 * set up. Tests write option files beside the executable or in the home folder, start the
 * environment and then ask for values. It is one object per process and a second initialize()
 * changes nothing, so init() and cleanup() destroy it around each test, and a test that starts it
 * twice destroys it in between. Cases that need a process without an application object, or one
 * that aborts, run this executable again as a child.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <osfixture.h>
#include <testfiles.h>
#include <testpaths.h>

#include <osregistry.h>
#include <sim/simfileops.h>
#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xlogger.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <QTranslator>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const char *const kBios = "HKEY_LOCAL_MACHINE\\Hardware\\Description\\System\\BIOS";

// An option file with one option per "key=value" entry.
QByteArray optionFile(const QStringList &entries)
{
    QByteArray xml = "<environment>\n";
    for (const QString &entry : entries) {
        // The first "=" splits the entry, so a value may hold more of them. Nothing is escaped: an
        // entry with "&" or "<" would break the XML.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        xml += "  <option key=\"" + entry.left(eq).toUtf8() + "\">" + entry.mid(eq + 1).toUtf8() +
               "</option>\n";
    }
    return xml + "</environment>\n";
}

// Makes an absent option visible in comparisons: toString() alone gives an empty string for an
// invalid value, just as for an empty option.
QString text(const QVariant &value)
{
    return value.isValid() ? value.toString() : QStringLiteral("<invalid>");
}

// The child modes of this executable, for what ends or starts a process.
int runChild(const char *mode, int argc, char **argv)
{
    if (qstrcmp(mode, "--fatal-child") == 0) {
        QCoreApplication app(argc, argv);
        XEnvironment::initializeApplication(&app);
        // Reached only if the call above returned; the parent expects a crash and would see a
        // normal exit instead.
        return 0;
    }
    // Without an application object the second stage waits for its explicit call.
    XEnvironment::initialize(QStringLiteral("envtest"), QStringLiteral("Arcwell"),
                             QStringLiteral("1.0.39.0"));
    // Shows what one stage can see. The logger pointer is null until the second stage, so the
    // report goes to standard output, and home.only tells whether the home file has been read by
    // then.
    const auto report = [](const char *stage) {
        XEnvironmentPrivate *d = XEnvironmentPrivate::instance();
        std::printf("%s logger=%d timeout=%s home=%s\n", stage, d->logger ? 1 : 0,
                    qPrintable(text(XEnvironment::env(QStringLiteral("network.transfer-timeout")))),
                    qPrintable(text(XEnvironment::env(QStringLiteral("home.only")))));
    };
    report("before");
    QCoreApplication app(argc, argv);
    XEnvironment::initializeApplication(&app, QStringLiteral("ChildLog"));
    report("after");
    std::printf("logName=%s\n", XEnvironmentPrivate::instance()->logger->name().constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestXEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void optionFilesInOrder();
    void unreadableFilesAreSkipped();
    void trustOptionsNotFromTheHomeFolder();
    void optionFileOthersMayChange_data();
    void optionFileOthersMayChange();
    void optionFileSwappedAfterTheLook_data();
    void optionFileSwappedAfterTheLook();
    void optionFileReader_data();
    void optionFileReader();
    void envChoice();
    void envDeviceChoice_data();
    void envDeviceChoice();
    void settingsOverrideOptions();
    void envRefChangesOptions();
    void concurrentLookupsAndWrites();

    void folders();
    void sharedHomeIsOwnerOnly();
    void version_data();
    void version();
    void versionCode_data();
    void versionCode();
    void secondInitializeChangesNothing();
    void secondStageWaitsForApplication();
    void secondStageBeforeFirstIsFatal();

    void uiLanguage_data();
    void uiLanguage();
    void translations_data();
    void translations();

private:
    // The tests themselves run with an application object, so this one call goes through both
    // stages, including the home file and the logger.
    void initEnvironment(const QString &appId = QStringLiteral("envtest"))
    {
        XEnvironment::initialize(appId, QStringLiteral("Arcwell"), QStringLiteral("1.0.39.0"));
    }
    // Only forms the path and notes it for cleanup(). As it is noted before the file is written, a
    // test that fails half way still leaves no option file behind for the next.
    QString besideExecutable(const QString &name)
    {
        const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
        m_created.append(path);
        return path;
    }
    // Standard output and standard error are joined, so a test can search both. On a timeout the
    // text is "<timeout>" and the status stays as the caller set it.
    QString runSelf(const QString &mode, QProcess::ExitStatus *status = nullptr)
    {
        const ChildProcess::Result child = ChildProcess::runSelf(mode);
        if (!child.finished)
            return QStringLiteral("<timeout>");
        if (status)
            *status = child.status;
        return QString::fromUtf8(child.out + child.err);
    }

    OsFixture m_os;
    QString m_home;
    QStringList m_created;
};

void TestXEnvironment::initTestCase()
{
    // The names come first because the standard location is built from them.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmar"));
    QCoreApplication::setApplicationName(QStringLiteral("Arcwell"));
    m_home = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // init() deletes this folder with all its contents, so it must be one under the test's own
    // names; a failure here keeps the test functions from running.
    QVERIFY(m_home.contains(QLatin1String("Velmar/Arcwell")));
}

void TestXEnvironment::init()
{
    m_os = OsFixture::install();
    // XPlatform keeps the device identity once it has read it; without the reset a test could see
    // the maker and model of an earlier simulated system.
    XPlatform::resetIdentityCache();
    XEnvironmentPrivate::destroy();
    // Set again for each test because initialize() changes the application name, for example to
    // "Verapp" in version(). They must be back before QSettings() is made, which finds its store
    // by them.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmar"));
    QCoreApplication::setApplicationName(QStringLiteral("Arcwell"));
    QSettings().clear();
    QDir(m_home).removeRecursively();
    // The default locale fills the language option when no file sets it, and uiLanguage() leaves
    // its own locale behind.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestXEnvironment::cleanup()
{
    XEnvironmentPrivate::destroy();
    for (const QString &path : std::as_const(m_created))
        QFile::remove(path);
    m_created.clear();
}

// Files read later override earlier ones key by key: d stays at 4 while e goes from 4 to 5. Within
// one file the last entry wins, so "twice" ends as "last" and not as "x" or "first".
void TestXEnvironment::optionFilesInOrder()
{
    // Resources 1 to 3 come with this test; 4 lies beside the executable, 5 in the home.
    QVERIFY(TestFiles::write(besideExecutable("ordtest.env"),
                             optionFile({"d=4", "e=4", "twice=first"})));
    QVERIFY(
        TestFiles::write(m_home + "/ordtest.env", optionFile({"e=5", "twice=x", "twice=last"})));
    initEnvironment(QStringLiteral("ordtest"));
    QCOMPARE(text(XEnvironment::env("a")), "1");
    QCOMPARE(text(XEnvironment::env("b")), "2");
    QCOMPARE(text(XEnvironment::env("c")), "3");
    QCOMPARE(text(XEnvironment::env("d")), "4");
    QCOMPARE(text(XEnvironment::env("e")), "5");
    QCOMPARE(text(XEnvironment::env("twice")), "last");
    QCOMPARE(text(XEnvironment::env("absent")), "<invalid>");

    // The home file overrides the built-in one of the application.
    XEnvironmentPrivate::destroy();
    QVERIFY(TestFiles::write(
        m_home + "/envtest.env",
        "<environment><option key=\"network.transfer-timeout\">0</option></environment>"));
    initEnvironment();
    QCOMPARE(XEnvironment::env("network.transfer-timeout"), QVariant(QStringLiteral("0")));
    // The home file replaces single keys and not the whole built-in file, so an option it does not
    // mention keeps its built-in value.
    QCOMPARE(text(XEnvironment::env("network.transfer-timeout.retry")), "true");
}

void TestXEnvironment::trustOptionsNotFromTheHomeFolder()
{
    // The home folder is the user's: it may not decide what the program trusts.
    QVERIFY(TestFiles::write(besideExecutable("trusttest.env"),
                             optionFile({"trust.key=beside", "plain=beside"})));
    QVERIFY(TestFiles::write(
        m_home + "/trusttest.env",
        optionFile({"trust.key=home", "trust.other=home", "plain=home", "trusted=home"})));
    // The capture has to be in place before the start, as the messages come while the files are
    // read.
    LogCapture log;
    initEnvironment(QStringLiteral("trusttest"));
    QCOMPARE(text(XEnvironment::env("trust.key")), "beside");
    QCOMPARE(text(XEnvironment::env("trust.other")), "<invalid>");
    QCOMPARE(text(XEnvironment::env("plain")), "home");
    // The rule goes by the prefix "trust." with its dot, so "trusted" is an ordinary key. The home
    // file's trust.key and trust.other are ignored, hence 2 messages.
    QCOMPARE(text(XEnvironment::env("trusted")), "home");
    QCOMPARE(log.count("[FAIL] option may only be set beside the executable, ignored:"), 2);
}

void TestXEnvironment::optionFileOthersMayChange_data()
{
    // Modes are octal: in 0646 the group may only read while others may write. The owner column is
    // uint, hence 0u and 65534u, since a value must have exactly the type of its column.
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<bool>("link");   // the file is a link to one of that owner and mode
    QTest::addColumn<QString>("why"); // empty: the file is used
    QTest::newRow("writable by its group")
        << 0664 << 0u << false << "mode 0664: its group may write it";
    QTest::newRow("writable by others") << 0646 << 0u << false << "mode 0646: others may write it";
    QTest::newRow("of another user") << 0644 << 65534u << false << "owned by uid 65534";
    // The file the link leads to is judged. Mode 0600 shuts out everyone but the owner, yet the
    // owner is another user, so the file is refused.
    QTest::newRow("a link to one of another user")
        << 0600 << 65534u << true << "owned by uid 65534";
    QTest::newRow("the user's own") << 0644 << 0u << false << "";
    QTest::newRow("read-only, of root") << 0444 << 0u << false << "";
    QTest::newRow("a link to the user's own") << 0600 << 0u << true << "";
}

// The option file beside the executable can name the servers and the keys trusted: one that
// another user can change is not read, and the start says why once (before the log exists, on
// standard error, and then in the log). The one in the home folder still is. (Tests run as
// root, the user here.)
void TestXEnvironment::optionFileOthersMayChange()
{
    QFETCH(int, mode);
    QFETCH(uint, owner);
    QFETCH(bool, link);
    QFETCH(QString, why);
    const QString beside = besideExecutable("othertest.env");
    // In a link row the options, mode and owner go to the target, and the link takes the name the
    // start looks for.
    const QString target = link ? besideExecutable("othertest-target.env") : beside;
    QVERIFY(TestFiles::write(target, optionFile({"trust.key=beside", "server=beside"})));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
    QVERIFY(::chown(QFile::encodeName(target).constData(), owner, owner) == 0);
    if (link)
        QVERIFY(QFile::link(target, beside));
    QVERIFY(TestFiles::write(m_home + "/othertest.env", optionFile({"plain=home"})));

    LogCapture log;
    initEnvironment(QStringLiteral("othertest"));
    QCOMPARE(text(XEnvironment::env("plain")), "home");
    if (why.isEmpty()) {
        QCOMPARE(text(XEnvironment::env("trust.key")), "beside");
        QCOMPARE(text(XEnvironment::env("server")), "beside");
        QCOMPARE(log.count("[FAIL] option file not used:"), 0);
        return;
    }
    // A refused file is dropped as a whole, the ordinary "server" option as well as the trust
    // option.
    QCOMPARE(text(XEnvironment::env("trust.key")), "<invalid>");
    QCOMPARE(text(XEnvironment::env("server")), "<invalid>");
    // The message names the path that was looked for, so the link and not its target, with the
    // reason in brackets.
    QCOMPARE(log.count("[FAIL] option file not used: " + beside + " (" + why + ")"), 1);
}

void TestXEnvironment::optionFileSwappedAfterTheLook_data()
{
    QTest::addColumn<QString>("swapped"); // what takes the good file's name
    QTest::addColumn<QString>("why");
    QTest::newRow("another user's file") << "foreign"
                                         << "owned by uid 65534";
    QTest::newRow("a file others may write") << "writable"
                                             << "mode 0646: others may write it";
    QTest::newRow("a link to another user's file") << "link"
                                                   << "owned by uid 65534";
}

// The file beside the executable is the installation's own when the start looks at its name,
// and another's (renamed over it) by the time it is read: what is read is the file that was
// judged, so the other one is not used.
void TestXEnvironment::optionFileSwappedAfterTheLook()
{
    QFETCH(QString, swapped);
    QFETCH(QString, why);
    const QString beside = besideExecutable("swaptest.env");
    QVERIFY(TestFiles::write(beside, optionFile({"trust.key=beside"})));
    QVERIFY(::chmod(QFile::encodeName(beside).constData(), 0644) == 0);
    const QString other = besideExecutable("swaptest-other.env");
    QVERIFY(TestFiles::write(other, optionFile({"trust.key=swapped", "server=swapped"})));
    // One property is wrong in each case, so the logged reason is definite: mode 0646 with the
    // owner unchanged, or mode 0644 with uid 65534.
    QVERIFY(::chmod(QFile::encodeName(other).constData(), swapped == "writable" ? 0646 : 0644) ==
            0);
    if (swapped != "writable")
        QVERIFY(::chown(QFile::encodeName(other).constData(), 65534, 65534) == 0);
    const QString link = besideExecutable("swaptest-link.env");
    if (swapped == "link")
        QVERIFY(QFile::link(other, link));
    // The hook runs just before the simulated system reads that path. rename() replaces the name
    // in one step and moves a link itself, not its target, so in the "link" case the name then
    // leads to the other file. It must be set before initEnvironment(), which triggers it; the
    // locals captured by reference are still alive then.
    m_os.world->fileOps().beforeRead(beside, [&] {
        QVERIFY(::rename(QFile::encodeName(swapped == "link" ? link : other).constData(),
                         QFile::encodeName(beside).constData()) == 0);
    });

    LogCapture log;
    initEnvironment(QStringLiteral("swaptest"));
    // An invalid value, and neither "beside" nor "swapped", shows that no content was taken from
    // either file.
    QCOMPARE(text(XEnvironment::env("trust.key")), "<invalid>");
    QCOMPARE(text(XEnvironment::env("server")), "<invalid>");
    QCOMPARE(log.count("[FAIL] option file not used: " + beside + " (" + why + ")"), 1);
    QFile::remove(other);
}

void TestXEnvironment::unreadableFilesAreSkipped()
{
    QVERIFY(QDir().mkpath(m_home + "/envtest.env")); // a folder cannot be read as a file
    initEnvironment();
    QCOMPARE(text(XEnvironment::env("network.transfer-timeout")), "60000");
    QCOMPARE(XEnvironment::appId(), "envtest");
}

void TestXEnvironment::optionFileReader_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("expected"); // key=value, or key=<invalid>

    // Elements named "option" count at any level; "other" has a key too but is ignored.
    QTest::newRow("any depth, any root")
        << QByteArray("<?xml version=\"1.0\"?><settings><group><option key=\"ra\">1</option>"
                      "<x><y><option key=\"rb\">2</option></y></x></group>"
                      "<other key=\"rc\">3</other></settings>")
        << QStringList{"ra=1", "rb=2", "rc=<invalid>"};
    // A comment inside the text splits it into two pieces, which are joined: "1" and "2" give
    // "12".
    QTest::newRow("comments") << QByteArray("<e><!-- <option key=\"rc\">no</option> -->"
                                            "<option key=\"ra\">1<!-- note -->2</option></e>")
                              << QStringList{"ra=12", "rc=<invalid>"};
    // The text before the inner option is kept as the value of the outer one, so ra is 1. Reading
    // stops there: the "3" after it and the later option are lost.
    QTest::newRow("option inside option ends the file")
        << QByteArray("<e><option key=\"ra\">1<option key=\"rb\">2</option>3</option>"
                      "<option key=\"rc\">3</option></e>")
        << QStringList{"ra=1", "rb=<invalid>", "rc=<invalid>"};
    // Here the option being read at the fault is lost: rb has its text "2" but no proper end tag.
    // The one completed before it stays.
    QTest::newRow("broken end tag")
        << QByteArray("<e><option key=\"ra\">1</option><option key=\"rb\">2</opt>"
                      "<option key=\"rc\">3</option></e>")
        << QStringList{"ra=1", "rb=<invalid>", "rc=<invalid>"};
    QTest::newRow("cut short") << QByteArray("<e><option key=\"ra\">1</option><option key=\"rb\">2")
                               << QStringList{"ra=1", "rb=<invalid>"};
    // The option is stored under the empty key. The expected entry "=nameless" splits at position
    // 0 and so asks for just that key.
    QTest::newRow("no key attribute")
        << QByteArray("<e><option>nameless</option></e>") << QStringList{"=nameless"};
    // Spaces at both ends stay, and the entity is resolved to "&". An empty element gives an empty
    // string, which text() tells apart from a missing option.
    QTest::newRow("text kept as written")
        << QByteArray("<e><option key=\"ra\"> x &amp; y </option><option key=\"rb\"/></e>")
        << QStringList{"ra= x & y ", "rb="};
    QTest::newRow("not XML") << QByteArray("option key=a 1") << QStringList{"ra=<invalid>"};
}

void TestXEnvironment::optionFileReader()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, expected);
    QVERIFY(TestFiles::write(m_home + "/envtest.env", xml));
    initEnvironment();
    for (const QString &entry : expected) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        QCOMPARE(text(XEnvironment::env(entry.left(eq))), entry.mid(eq + 1));
    }
    // What was read before a fault stays, and the built-in file is untouched.
    QCOMPARE(text(XEnvironment::env("server.location")), "world.production");
}

void TestXEnvironment::envChoice()
{
    initEnvironment();
    const QString key = QStringLiteral("analytics.matomo.idsite");
    const QString select = QStringLiteral("server.location");
    // The value of the selecting option picks the variant of the key: the built-in
    // world.production gives 33, and china.staging gives 10.
    QCOMPARE(text(XEnvironment::envChoice(key, select)), "33");
    XEnvironment::envRef(select) = QStringLiteral("china.staging");
    QCOMPARE(text(XEnvironment::envChoice(key, select)), "10");
    // No option for the chosen site: the key itself.
    QCOMPARE(text(XEnvironment::envChoice("network.transfer-timeout", select)), "60000");
    // No selecting option: the key itself, here absent.
    QCOMPARE(text(XEnvironment::envChoice(key, "no.such.select")), "<invalid>");
}

void TestXEnvironment::envDeviceChoice_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");

    // The rows show the order of preference: device, chip from its longest key to its shortest,
    // architecture, platform, plain key. The architecture is taken from the build, so its row is
    // not tied to one kind of processor.
    const QString arch = QStringLiteral("k.windows.") + QSysInfo::buildCpuArchitecture();
    const QString soc = QStringLiteral("soc.Velmar Labs.Bench 7=q.r.s");
    QTest::newRow("platform over key") << QStringList{"k=1", "k.windows=2"} << "2";
    QTest::newRow("architecture over platform")
        << QStringList{"k=1", "k.windows=2", arch + "=3"} << "3";
    // The "soc." option maps the device to its chip, q.r.s. The lookup goes from k.q.r.s to k.q.r
    // to k.q; here the middle one exists and wins with 4, over the architecture's 3 as well.
    QTest::newRow("chip over platform")
        << QStringList{"k=1", "k.windows=2", arch + "=3", soc, "k.q.r=4"} << "4";
    QTest::newRow("longest chip key first")
        << QStringList{"k.windows=2", soc, "k.q=6", "k.q.r.s=5"} << "5";
    QTest::newRow("shortest chip key") << QStringList{"k.windows=2", soc, "k.q=6"} << "6";
    // An empty chip name must not lead to a lookup of "k.", which is present with 9 to show such a
    // slip; the platform's 2 stands.
    QTest::newRow("empty chip skipped")
        << QStringList{"k.windows=2", "soc.Velmar Labs.Bench 7=", "k.=9"} << "2";
    QTest::newRow("device first") << QStringList{"k.windows=2", soc, "k.q=6",
                                                 "k.Velmar Labs.Bench 7=7"}
                                  << "7";
    QTest::newRow("only the key") << QStringList{"k=1"} << "1";
    QTest::newRow("nothing") << QStringList{"j=1"} << "<invalid>";
}

void TestXEnvironment::envDeviceChoice()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    OsRegistry &registry = m_os.world->registry();
    // The device name comes from the simulated registry and is kept once read, so both values must
    // be there before the start can ask for them.
    QVERIFY(registry.setValue(kBios, "SystemManufacturer", QStringLiteral("Velmar Labs")));
    QVERIFY(registry.setValue(kBios, "SystemProductName", QStringLiteral("Bench 7")));
    QVERIFY(TestFiles::write(m_home + "/envtest.env", optionFile(options)));
    initEnvironment();
    QCOMPARE(XPlatform::deviceManufacturer() + "." + XPlatform::deviceModel(),
             "Velmar Labs.Bench 7");
    QCOMPARE(text(XEnvironment::envDeviceChoice("k")), expected);
}

void TestXEnvironment::settingsOverrideOptions()
{
    QVERIFY(
        TestFiles::write(m_home + "/envtest.env", optionFile({"x=option", "k=1", "k.windows=2"})));
    initEnvironment();
    // envSetting() looks for a stored setting under "Environment/", then for the option, then
    // takes the given default: y has neither here and gives 5. Settings are asked at each lookup,
    // so those stored further down take effect without a new start.
    QCOMPARE(text(XEnvironment::envSetting("x", 5)), "option");
    QCOMPARE(XEnvironment::envSetting("y", 5), QVariant(5));
    QCOMPARE(text(XEnvironment::envDeviceSetting("k")), "2");

    QSettings settings;
    settings.setValue("Environment/x", "setting");
    settings.setValue("Environment/y", "setting y");
    settings.setValue("Environment/k", "setting k");
    QCOMPARE(text(XEnvironment::envSetting("x", 5)), "setting");
    QCOMPARE(text(XEnvironment::envSetting("y", 5)), "setting y");
    QCOMPARE(text(XEnvironment::envDeviceSetting("k")), "setting k");
    // A setting overrides lookups only; the option itself stays.
    QCOMPARE(text(XEnvironment::env("x")), "option");
}

void TestXEnvironment::envRefChangesOptions()
{
    initEnvironment();
    // OptionRef stands for the entry in the store and not for a copy: assigning to this local
    // changes what env() returns.
    XEnvironment::OptionRef location = XEnvironment::envRef("server.location");
    QCOMPARE(location.toString(), "world.production");
    location = QStringLiteral("china.production");
    QCOMPARE(text(XEnvironment::env("server.location")), "china.production");
    QCOMPARE(text(XEnvironment::envChoice("analytics.matomo.idsite", "server.location")), "2");

    // An absent key is inserted as an invalid value, which lookups treat as present.
    QCOMPARE(text(XEnvironment::envRef("fresh")), "<invalid>");
    QCOMPARE(text(XEnvironment::envChoice("x", "fresh")), "<invalid>");
    XEnvironment::envRef("fresh") = 7;
    QCOMPARE(XEnvironment::env("fresh"), QVariant(7));
}

void TestXEnvironment::concurrentLookupsAndWrites()
{
    initEnvironment();
    const QString key = QStringLiteral("analytics.matomo.idsite");
    const QString select = QStringLiteral("server.location");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        // Readers only count mismatches; the comparing is left to the test's own thread after the
        // join. The server location moves between two values, so a lookup may give 33 or 10 and
        // nothing else.
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QString site = XEnvironment::envChoice(key, select).toString();
                if (site != QLatin1String("33") && site != QLatin1String("10"))
                    ++wrong;
                if (XEnvironment::envDeviceChoice("network.transfer-timeout").toString() !=
                    QLatin1String("60000"))
                    ++wrong;
            }
        });
    }
    // The server location moves from its own thread while new options grow the store.
    std::thread writer([&] {
        for (int i = 0; i < 3000; ++i) {
            XEnvironment::envRef(select) =
                i % 2 ? QStringLiteral("china.staging") : QStringLiteral("world.production");
            // Each round adds a key, so the store has to grow while the readers search it.
            XEnvironment::envRef(QStringLiteral("dynamic.%1").arg(i)) = i;
        }
    });
    // The order matters: the readers keep going until the writer is done, and they end only once
    // stop is set, so joining them before that would wait for ever.
    writer.join();
    stop = true;
    for (std::thread &t : readers)
        t.join();
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(XEnvironment::env("dynamic.2999"), QVariant(2999));
    // The last round, i = 2999, is odd and so left china.staging in place.
    QCOMPARE(text(XEnvironment::envChoice(key, select)), "10");
}

void TestXEnvironment::folders()
{
    initEnvironment();
    QCOMPARE(XEnvironment::homePath(), m_home);
    QCOMPARE(XEnvironment::dataPath(), m_home + "/data");
    QCOMPARE(XEnvironment::appPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(XEnvironment::appId(), "envtest");
}

void TestXEnvironment::sharedHomeIsOwnerOnly()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir().mkpath(path));
    // These are Qt's flags in hexadecimal and not an octal mode: one digit each for owner, user,
    // group and others, where 7 is read, write and execute. Starting wide open makes any
    // tightening visible.
    const auto everyone = QFile::Permissions(0x7777);
    QVERIFY(QFile::setPermissions(path, everyone));

    QVERIFY(TestFiles::write(besideExecutable("sharedtest.env"),
                             optionFile({"xcore.shared-home-data=false"})));
    initEnvironment(QStringLiteral("sharedtest"));
    QCOMPARE(XEnvironment::homePath(), m_home);
    QVERIFY(QFileInfo(path).permissions() & QFile::WriteOther); // left as it was

    XEnvironmentPrivate::destroy();
    // The folder is removed so that the permissions checked below come from the start that makes
    // it anew.
    QDir(path).removeRecursively();
    QVERIFY(TestFiles::write(besideExecutable("sharedtest.env"),
                             optionFile({"xcore.shared-home-data.windows=1"})));
    // The option is given by its platform variant alone, so this start must look it up by platform
    // as envDeviceChoice() does, and "1" counts as on.
    initEnvironment(QStringLiteral("sharedtest"));
    QCOMPARE(XEnvironment::homePath(), path);
    QVERIFY(QFileInfo(path).isDir());
    const QFile::Permissions permissions = QFileInfo(path).permissions();
    QVERIFY(permissions & QFile::WriteOwner);
    QVERIFY(!(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup)));
    QVERIFY(!(permissions & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)));
}

void TestXEnvironment::version_data()
{
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("warning");

    // The code is first * 1000000 + second * 10000 + third * 100 + fourth, here 1000000 + 39 * 100
    // = 1003900.
    QTest::newRow("argument") << "envtest"
                              << "Arcwell"
                              << "1.0.39.0"
                              << "1.0.39.0" << 1003900 << false;
    // Reading stops at the first character that fits no number, and a leading zero is dropped, so
    // "02" becomes 2 and "3beta" becomes 3.
    QTest::newRow("normalised") << "envtest"
                                << "Arcwell"
                                << "1.02.3beta"
                                << "1.2.3" << 1020300 << false;
    // An argument that is given but unusable does not fall back to the resources: the version is
    // empty, the code 0, and no warning is logged.
    QTest::newRow("no leading digits") << "envtest"
                                       << "Arcwell"
                                       << "beta"
                                       << "" << 0 << false;
    QTest::newRow("application resource") << "verid"
                                          << "Verapp"
                                          << ""
                                          << "2.5.1" << 2050100 << false;
    QTest::newRow("id resource") << "verid"
                                 << "Other"
                                 << ""
                                 << "3.4.5.6" << 3040506 << false;
    QTest::newRow("unknown") << "envtest"
                             << "Arcwell"
                             << ""
                             << "0.0.0.1" << 1 << true;
}

void TestXEnvironment::version()
{
    QFETCH(QString, appId);
    QFETCH(QString, appName);
    QFETCH(QString, argument);
    QFETCH(QString, versionText);
    QFETCH(int, code);
    QFETCH(bool, warning);
    LogCapture capture;
    XEnvironment::initialize(appId, appName, argument);
    QCOMPARE(XEnvironment::version(), versionText);
    QCOMPARE(QCoreApplication::applicationVersion(), versionText);
    QCOMPARE(XEnvironment::versionNumber().toString(), versionText);
    QCOMPARE(XEnvironment::versionCode(), code);
    QCOMPARE(capture.contains("[FAIL] app version is unknown"), warning);
    QCOMPARE(QCoreApplication::applicationName(), appName);
    QCOMPARE(QCoreApplication::organizationName(), "Velmar");
    XEnvironmentPrivate::destroy();
}

void TestXEnvironment::versionCode_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<int>("code");
    QTest::newRow("release") << QVersionNumber({1, 0, 39, 0}) << 1003900;
    QTest::newRow("missing segments") << QVersionNumber(2, 1) << 2010000;
    QTest::newRow("empty") << QVersionNumber() << 0;
    // 1 * 1000000 + 100 * 10000 = 2000000, which is also the code of 2.0. Segments above 99 are
    // not cut, so different versions can share a code.
    QTest::newRow("large minor runs into major") << QVersionNumber(1, 100) << 2000000;
    QTest::newRow("large last segment") << QVersionNumber({0, 0, 0, 150}) << 150;
    // 3000 * 1000000 = 3000000000 is above the int limit of 2147483647; its 32 bits read as a
    // signed number are -1294967296.
    QTest::newRow("wraps in 32 bits") << QVersionNumber(3000) << int(3000000000u);
}

void TestXEnvironment::versionCode()
{
    QFETCH(QVersionNumber, version);
    QFETCH(int, code);
    QCOMPARE(XEnvironment::versionCode(version), code);
}

void TestXEnvironment::secondInitializeChangesNothing()
{
    initEnvironment();
    // Pointers are kept from before the second call, so the comparisons below show that the very
    // same objects remain and not equal ones made anew.
    XEnvironmentPrivate *first = XEnvironmentPrivate::instance();
    const XLogger *logger = first->logger.get();
    QVERIFY(logger);
    QCOMPARE(logger->dispatch()->thread()->objectName(), "XLogger");
    XEnvironment::initialize("other", "Other", "9.9");
    XEnvironment::initializeApplication(QCoreApplication::instance(), "OtherLog");
    QCOMPARE(XEnvironmentPrivate::instance(), first);
    QCOMPARE(first->logger.get(), logger);
    QCOMPARE(first->logger->name(), "Arcwell");
    QCOMPARE(XEnvironment::appId(), "envtest");
    QCOMPARE(XEnvironment::version(), "1.0.39.0");
    QCOMPARE(QCoreApplication::applicationName(), "Arcwell");
}

void TestXEnvironment::secondStageWaitsForApplication()
{
    SKIP_CHILD_UNDER_TSAN();
    // The parent writes the file that the child reads, so both must arrive at the same home
    // folder.
    QVERIFY(TestFiles::write(m_home + "/envtest.env", optionFile({"home.only=yes"})));
    const QString output = runSelf("--no-app-child");
    // After the first stage the built-in options are there, but neither the logger nor the home
    // file; the second stage adds both.
    QVERIFY2(output.contains("before logger=0 timeout=60000 home=<invalid>"), qPrintable(output));
    QVERIFY2(output.contains("after logger=1 timeout=60000 home=yes"), qPrintable(output));
    QVERIFY2(output.contains("logName=ChildLog"), qPrintable(output));
}

void TestXEnvironment::secondStageBeforeFirstIsFatal()
{
    SKIP_CHILD_UNDER_TSAN();
    // Begins as the status that is not wanted, so a timeout, which leaves it alone, fails the
    // comparison.
    QProcess::ExitStatus status = QProcess::NormalExit;
    const QString output = runSelf("--fatal-child", &status);
    QCOMPARE(status, QProcess::CrashExit);
    QVERIFY2(output.contains("[FATAL] must call XEnvironment::initialize first"),
             qPrintable(output));
}

void TestXEnvironment::uiLanguage_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("language");
    // A column of its own because the user's choice changes only the reported language: with fr as
    // the option and ja chosen, language() gives ja and the option stays fr. Without an option in
    // the file, the locale's language is written into it.
    QTest::addColumn<QString>("option");

    const QLocale taiwan(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    const QLocale hongKong(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong);
    const QLocale china(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    const QLocale austria(QLocale::German, QLocale::Austria);
    QTest::newRow("Taiwan") << QStringList() << "" << taiwan << "zh_TW"
                            << "zh_TW";
    // Hong Kong is reported as zh_TW and not as zh_HK, while Austria below keeps its own de_AT.
    QTest::newRow("Hong Kong") << QStringList() << "" << hongKong << "zh_TW"
                               << "zh_TW";
    QTest::newRow("simplified") << QStringList() << "" << china << "zh_CN"
                                << "zh_CN";
    QTest::newRow("Austria") << QStringList() << "" << austria << "de_AT"
                             << "de_AT";
    QTest::newRow("C locale is English") << QStringList() << "" << QLocale::c() << "en"
                                         << "en";
    QTest::newRow("POSIX locale is English") << QStringList() << "" << QLocale("POSIX") << "en"
                                             << "en";
    QTest::newRow("option wins over locale") << QStringList{"language=fr"} << "" << austria << "fr"
                                             << "fr";
    QTest::newRow("user's choice wins") << QStringList{"language=fr"} << "ja" << austria << "ja"
                                        << "fr";
    QTest::newRow("user's choice over locale") << QStringList() << "ja" << austria << "ja"
                                               << "de_AT";
}

void TestXEnvironment::uiLanguage()
{
    QFETCH(QStringList, options);
    QFETCH(QString, setting);
    QFETCH(QLocale, locale);
    QFETCH(QString, language);
    QFETCH(QString, option);
    // The locale and the option file have to be in place before the start, which fills the
    // language option from them.
    QLocale::setDefault(locale);
    if (!setting.isEmpty())
        QSettings().setValue("language", setting);
    QVERIFY(TestFiles::write(m_home + "/envtest.env", optionFile(options)));
    initEnvironment();
    QCOMPARE(XEnvironment::language(), language);
    QCOMPARE(text(XEnvironment::env("language")), option);
}

void TestXEnvironment::translations_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("installed");
    QTest::addColumn<QString>("hello");
    QTest::addColumn<QString>("languageAfter");

    const QString qm = TestPaths::binary() + "/translations";
    // The base language de serves de_AT, with one translator more than the 2 of the English rows,
    // and the language itself stays de_AT.
    QTest::newRow("falls back to the base language") << "de_AT" << qm << 3 << "Hallo"
                                                     << "de_AT";
    QTest::newRow("English only") << "en" << qm << 2 << "Hello (en)"
                                  << "en";
    // With nothing for fr but English at hand, the language itself changes to en, in language()
    // and in the option. In the empty folder nothing is installed and fr stays.
    QTest::newRow("no translation for the language") << "fr" << qm << 2 << "Hello (en)"
                                                     << "en";
    QTest::newRow("empty folder") << "fr" << TestPaths::data() << 0 << "Hello"
                                  << "fr";
}

void TestXEnvironment::translations()
{
    QFETCH(QString, language);
    QFETCH(QString, folder);
    QFETCH(int, installed);
    QFETCH(QString, hello);
    QFETCH(QString, languageAfter);
    QVERIFY(QFileInfo::exists(TestPaths::binary() + "/translations/MCCS_de.qm"));
    QVERIFY(TestFiles::write(m_home + "/envtest.env", optionFile({"language=" + language})));
    initEnvironment();
    QCOMPARE(XEnvironment::language(), language);

    const QList<QTranslator *> translators = XEnvironment::installTranslations(folder);
    QCOMPARE(translators.size(), installed);
    QCOMPARE(QCoreApplication::translate("Test", "Hello"), hello);
    if (installed > 0) {
        // Qt asks the translator installed last first, so German goes over English. "Bye" comes
        // out in English even for de_AT, because a translator without an entry leaves the text to
        // those installed before it.
        QCOMPARE(QCoreApplication::translate("Test", "Bye"), "Bye (en)");
        QCOMPARE(translators.first()->language(), "en");
        QCOMPARE(translators.last()->language(), installed == 3 ? "de" : "en");
    }
    QCOMPARE(XEnvironment::language(), languageAfter);
    QCOMPARE(text(XEnvironment::env("language")), languageAfter);

    XEnvironment::removeTranslations(translators);
    QCOMPARE(QCoreApplication::translate("Test", "Hello"), "Hello");
}

// runChild() is handed over as the entry for the child modes, which take the place of the tests
// when runSelf() starts this executable again.
PRISMLANE_TEST_MAIN_WITH_CHILD(TestXEnvironment, runChild)

#include "tst_xenvironment.moc"
