/*
 * Drives the application context through Qt Test, from settings, stored entries and monitor slots
 * to file helpers, log export, toasts and the QML singleton. One fixture provides a simulated
 * machine and a long-lived context, and it is reset before each test or data row. Tests that need
 * a program start build a second context, which reads the same stored settings and files. Results
 * are checked as return values, signals, log lines and the framed files on disk. Failures are
 * injected into the simulated file operations first, then the call under test runs, and the
 * failure is lifted by an explicit clear or by the next reset.
 */
#include <appfixture.h>
#include <childprocess.h>
#include <logcapture.h>
#include <monitorworld.h>
#include <testfiles.h>
#include <testthreads.h>

#include <context.h>
#include <mccsfile.h>
#include <mccsmonitormanager.h>
#include <mccsplugin.h>
#include <osregistry.h>
#include <prismlaneversion.h>
#include <sim/edidbuilder.h>
#include <sim/simfileops.h>
#include <sim/simmachine.h>
#include <sim/simnotifier.h>
#include <xcorecontext.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xplatform.h>
#include <xs.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

// The Mccs module is linked in statically, so its plugin has to be named here. Without this the
// linker may leave it out, and "import Mccs" in toastForms and qmlFacade would find no module.
Q_IMPORT_QML_PLUGIN(MccsPlugin)

using namespace MonitorWorld;

namespace {

// In milliseconds, and an upper limit rather than a delay: the waits end as soon as their
// condition holds, so a larger value costs time just when something fails.
constexpr int kTimeout = 10000;
// Values under this key are a program's name and its command line. Tests write here directly to
// stage entries of other programs or of this program at an older place.
const char *const kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Builds on the folder the context has chosen at the time of the call. Once
// chooseSettingFilesFolder() has switched to the user's folder, the same name gives another path,
// which is why the tests that compare both folders spell the paths out.
QString settingFile(const QString &name)
{
    return Context::settingFilesPath() + QLatin1Char('/') + name;
}

// The JSON text inside one of the program's framed files.
QByteArray fileText(const QString &path)
{
    return MCCSFile::unpack(TestFiles::read(path));
}

// Text that is not a JSON object yields an empty object, since the parser then returns a null
// document. A damaged file therefore shows up as a failed comparison in the test and not as a
// crash.
QJsonObject fileObject(const QString &path)
{
    return QJsonDocument::fromJson(fileText(path)).object();
}

// Where the setting files of an installation the user cannot write to live.
QString userSettingFiles()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/Velmar/Arcwell/SettingFiles";
}

// Gives bare names of one level, in name order, so lists taken from two different folders can be
// compared directly. Hidden entries are included because a half-made copy of the setting files has
// a name starting with a dot.
QStringList allEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Leaves out the display name, the platform and the executable list, so entries made this way also
// pass through the defaults: a game without a platform is written with platform 6.
QVariantMap entry(const QString &model, const QString &mode, const QString &executable,
                  const QString &appType)
{
    return {{"modelName", model},
            {"colorMode", mode},
            {"executable", executable},
            {"appType", appType}};
}

} // namespace

// Qt Test runs initTestCase() once, then init(), the test slot and cleanup() for every test, and
// again for each data row. A slot ending in _data fills the table for the slot with the same stem,
// so the two names have to change together.
class TestContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void factoryMakesTheApplicationContext();
    void monitorBusyFromOtherThreads();
    void backgroundThread();
    void construction();
    void autoLaunchOnceTheLicenceIsAccepted_data();
    void autoLaunchOnceTheLicenceIsAccepted();
    void rightToLeft_data();
    void rightToLeft();
    void properties();

    void entriesWrittenAndReloaded();
    void entriesAddedEditedDeleted();
    void entryDefaultsAndTypes();
    void damagedEntriesKeptAside_data();
    void damagedEntriesKeptAside();
    void entryWriteFailure();

    void gamerSlotMemory();
    void gamerSlotMemoryEdges();
    void gamerSlotsOfEarlierVersions();
    void damagedSlotMemoryKeptAside();

    void settingFilesFolder();
    void settingFilesOfUnwritableInstallation();
    void settingFilesCopyThatFails();
    void settingFilesOthersMayChange_data();
    void settingFilesOthersMayChange();
    void addMccs_data();
    void addMccs();
    void addMccsWithoutFreeName();
    void resolveUrl_data();
    void resolveUrl();
    void urlSelect_data();
    void urlSelect();
    void urlDeleteFile();
    void executableFiles_data();
    void executableFiles();
    void removeUpdateTempFile();

    void compareVersion_data();
    void compareVersion();
    void toJsonString();
    void cpuInfo_data();
    void cpuInfo();
    void autoStartEntries();
    void exportLog();
    void exportLogFailure();

    void toastXml_data();
    void toastXml();
    void toastForms();

    void qmlFacade();

private:
    AppFixture m_app;
    // A copy of the fixture's pointer, taken in initTestCase(); this class does not delete it. The
    // same context serves the whole run, so what a test changes in it has to be put back, by the
    // test or by init().
    Context *m_context = nullptr;
};

void TestContext::initTestCase()
{
    QVERIFY(m_app.start());
    m_context = m_app.context;
}

// Runs before each data row as well, which the tests count on. addMccs expects exactly
// present.size() + 1 files in the folder, and tests such as settingFilesCopyThatFails end with
// their injected failures still in place.
void TestContext::init()
{
    // Among the rest, the setting files back in the application folder, which can be written.
    m_app.reset();
}

void TestContext::cleanup()
{
    // The user's folder lies outside the application folder. If it stayed, a later choice of that
    // folder would find the setting files already there and skip the copy that the tests expect to
    // see logged.
    QDir(userSettingFiles()).removeRecursively();
    // The layout direction belongs to the whole application, not to one context: construction()
    // turns it to right-to-left by building a context with the language "ar".
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

void TestContext::factoryMakesTheApplicationContext()
{
    // Installed twice on purpose: the second call must not lead to a second context, which the
    // comparisons below would show as a different pointer.
    Context::installFactory();
    Context::installFactory();

    std::atomic<bool> go{false};
    // One slot per thread, so the threads share no element. Even indexes ask through Context and
    // odd ones through XCoreContext; both ways have to end at the same object.
    std::atomic<XCoreContext *> seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            // The threads spin until all four have been created, so that their calls overlap
            // instead of running one after the other as each thread starts.
            while (!go.load())
                std::this_thread::yield();
            seen[i] = i % 2 ? XCoreContext::instance() : Context::instance();
        });
    }
    go = true;
    // Joined before the first check: a failing QVERIFY or QCOMPARE returns from the method at
    // once, and destroying a std::thread that is still joinable ends the program.
    for (std::thread &t : threads)
        t.join();
    XCoreContext *framework = XCoreContext::instance();
    QVERIFY(qobject_cast<Context *>(framework));
    QCOMPARE(Context::instance(), framework);
    for (const auto &s : seen)
        QCOMPARE(s.load(), framework);
    // Whichever thread asks first, the context has to belong to the application thread, since
    // queued signals and QML bindings are served there.
    QCOMPARE(framework->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(framework->parent(), nullptr);
}

void TestContext::monitorBusyFromOtherThreads()
{
    Context *context = m_context;
    QVERIFY(!context->isMonitorBusy());
    // Delivers change signals still queued from earlier work before the spy exists, so that the
    // counts below start at zero.
    QCoreApplication::processEvents();
    QSignalSpy changed(context, &Context::monitorBusyChanged);
    // Shared: a task that is late still has it when the wait gave up.
    const auto done = std::make_shared<std::atomic<bool>>(false);
    XDispatch::runInBackground(context, [context, done] {
        // The second call sets the value already held. It must not count as a change, and the spy
        // on the application thread expects one signal for both calls.
        context->setMonitorBusy(true);
        context->setMonitorBusy(true);
        done->store(true);
    });
    // Waited for without taking events: the property stays what its signal last told.
    const QDeadlineTimer deadline(kTimeout);
    // QTRY_VERIFY would run the event loop and deliver the queued signal, and the check that the
    // property still reads false would then be lost. Yielding in a plain loop keeps events
    // waiting.
    while (!done->load() && !deadline.hasExpired())
        std::this_thread::yield();
    QVERIFY2(done->load(), "the task on the thread pool did not end");
    // The two reads differ at this moment: isMonitorBusy() gives the new value to any thread at
    // once, while the property read by QML changes together with its signal.
    QVERIFY(context->isMonitorBusy());
    QCOMPARE(context->property("monitorBusy").toBool(), false);
    // The property's signal arrives on the application thread, once per change.
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(context->property("monitorBusy").toBool(), true);

    const QSharedPointer<XDispatch> other = XDispatch::named("other");
    bool seenBusy = false;
    // The lambda captures locals by reference and seenBusy is read right afterwards, so this
    // relies on flush() returning after the lambda has ended. A call that returned early would
    // leave the lambda with references to a finished stack frame.
    other->flush(nullptr, [&] {
        seenBusy = context->isMonitorBusy();
        context->setMonitorBusy(false);
    });
    QVERIFY(seenBusy);
    QVERIFY(!context->isMonitorBusy());
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(context->property("monitorBusy").toBool(), false);
    // QML reaches it too.
    QVERIFY(QMetaObject::invokeMethod(context, "setMonitorBusy", Q_ARG(bool, true)));
    QVERIFY(context->isMonitorBusy());
    context->setMonitorBusy(false);
}

// Each context runs its own worker thread "background", which ends with the context.
void TestContext::backgroundThread()
{
    // m_context has a worker thread of its own, so the test compares with the number found here
    // and not with 1 and 0. Starting and ending of a thread are polled for, as the count may lag
    // behind the object.
    const int before = TestThreads::count("background");
    {
        std::unique_ptr<Context> context(Context::createContext());
        QVERIFY(context.get() != m_context);
        QTRY_COMPARE(TestThreads::count("background"), before + 1);
    }
    QTRY_COMPARE(TestThreads::count("background"), before);
}

// Values are stored through m_context and read back by a new context, as at a program start. Each
// part has its own block, so that its context is destroyed before the settings change for the next
// part.
void TestContext::construction()
{
    LogCapture log;
    {
        // Stored as plain numbers and read back as enumerators: 3 becomes ModeFPS3 here, and
        // membership 1 becomes MemberGuest.
        m_context->setSetting("desktopColorMode", 3);
        m_context->setSetting("language", "de");
        m_context->setSetting("autoLaunch", false);
        m_context->setSetting("announcement/dataCollectConfirm", true);
        m_context->setSetting("membership", 1);
        // An entry of some other program under the same key. Auto start has to stay reported as
        // off, so the check must look for this program's own name and not for an entry as such.
        Os::registry().setValue(kRunKey, "Other", QStringLiteral("\"/opt/other\" --start"));
        QVERIFY(!XPlatform::isAutoStartEnabled());

        std::unique_ptr<Context> context(Context::createContext());
        QCOMPARE(context->parent(), nullptr);
        QCOMPARE(context->getSWVersion(), QStringLiteral(PRISMLANE_VERSION));
        QCOMPARE(context->desktopColorMode(), VmAppSetting::ModeFPS3);
        QCOMPARE(context->displayLanguage(), QStringLiteral("de"));
        QVERIFY(!context->isRTLLayout());
        QVERIFY(context->dataCollectionAgreed());
        QCOMPARE(context->membership(), Context::MemberGuest);
        QVERIFY(context->gameAppSettings().isEmpty());
        QVERIFY(context->toolAppSettings().isEmpty());
        QVERIFY(!context->isGameRunning());
        // "autoLaunch" off leaves auto start as it was.
        QVERIFY(!XPlatform::isAutoStartEnabled());
        QVERIFY(log.contains("[DEBUG] autoLaunch: false"));
        QVERIFY(log.contains("[DEBUG] printAutoStartReg"));
        // The value is logged as a quoted string, so its own quotes appear with a backslash:
        // "/opt/other" --start is printed as "\"/opt/other\" --start".
        QVERIFY(log.contains("[DEBUG] auto start entry: \"Other\" \"\\\"/opt/other\\\" --start\""));
    }
    {
        m_context->clearSettings();
        m_context->setSetting("language", "ar");
        // Empties the capture so that "autoLaunch: true" can only come from the context built
        // next, and not from anything logged before.
        log.clear();
        std::unique_ptr<Context> context(Context::createContext());
        QCOMPARE(context->desktopColorMode(), VmAppSetting::ModeOff);
        QCOMPARE(context->displayLanguage(), QStringLiteral("ar"));
        QVERIFY(context->isRTLLayout());
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QVERIFY(!context->dataCollectionAgreed());
        QCOMPARE(context->membership(), Context::MemberUnknown);
        // "autoLaunch" defaults to on; the log-on entry still waits for the licence.
        QVERIFY(!XPlatform::isAutoStartEnabled());
        QVERIFY(log.contains("[DEBUG] autoLaunch: true"));
    }
    {
        // Without a language setting: the system locale's language.
        m_context->clearSettings();
        std::unique_ptr<Context> context(Context::createContext());
        // Takes the part before the underscore in lower case: "de_DE" gives "de", and the plain
        // locale "C" gives "c". Computing it here lets the test pass under whatever locale the
        // machine runs with.
        QCOMPARE(context->displayLanguage(), QLocale::system().name().section('_', 0, 0).toLower());
        QCOMPARE(context->isRTLLayout(), QLocale::system().name().startsWith("ar_"));
    }
}

// A "before" value that names an old path stands for a program that has been moved. An invalid
// QVariant means that the setting is not stored at all, which differs from storing false.
void TestContext::autoLaunchOnceTheLicenceIsAccepted_data()
{
    QTest::addColumn<QVariant>("autoLaunch");
    QTest::addColumn<QString>("before"); // the entry before, empty for none
    QTest::addColumn<bool>("written");
    QTest::newRow("default, none yet") << QVariant() << "" << true;
    QTest::newRow("on, a moved program's") << QVariant(true) << "\"/old/place/Prismlane\"" << true;
    QTest::newRow("off, none") << QVariant(false) << "" << false;
    QTest::newRow("off, one kept") << QVariant(false) << "\"/old/place/Prismlane\"" << false;
}

// Past the licence the entry is written anew while "autoLaunch" is on; with it off an entry
// is left as it is, and none is made.
void TestContext::autoLaunchOnceTheLicenceIsAccepted()
{
    QFETCH(QVariant, autoLaunch);
    QFETCH(QString, before);
    QFETCH(bool, written);
    // Removes settings left in the store, so the first row really runs without "autoLaunch" and
    // gets its default, which is on.
    m_context->clearSettings();
    if (autoLaunch.isValid())
        m_context->setSetting("autoLaunch", autoLaunch);
    const QString name = QCoreApplication::applicationName();
    if (!before.isEmpty())
        Os::registry().setValue(kRunKey, name, before);
    std::unique_ptr<Context> context(Context::createContext());
    // Building the context must leave the entry alone, even with "autoLaunch" on; the change
    // belongs to applyAutoLaunch(), which is called below. With no entry the value reads as empty
    // text, equal to "before".
    QCOMPARE(Os::registry().value(kRunKey, name).toString(), before);
    QSignalSpy changed(context.get(), &XCoreContext::isAutoStartEnabledChanged);

    context->applyAutoLaunch();
    const QString entry = Os::registry().value(kRunKey, name).toString();
    // The path is quoted because it may hold blanks, and --autostart comes last. For the moved
    // program this shows that the old command line was replaced and not merely kept.
    if (written)
        QVERIFY2(entry.startsWith('"' + QCoreApplication::applicationFilePath() + '"') &&
                     entry.endsWith(" --autostart"),
                 qPrintable(entry));
    else
        QCOMPARE(entry, before);
    QCOMPARE(context->isAutoStartEnabled(), written || !before.isEmpty());
    // Bindings on autoStartEnabled follow when it came on.
    QCOMPARE(changed.count(), written && before.isEmpty() ? 1 : 0);
}

// Right-to-left holds when the locale starts with "ar_" or the language setting is exactly "ar";
// either is enough. The last two rows mark the edges: a locale "ar" without a territory and a
// setting "ar_EG" with one both stay left-to-right.
void TestContext::rightToLeft_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("rtl");
    QTest::newRow("arabic system, english setting") << "ar_SA"
                                                    << "en" << true;
    QTest::newRow("english system, arabic setting") << "en_US"
                                                    << "ar" << true;
    QTest::newRow("english system, default setting") << "en_US"
                                                     << "en" << false;
    QTest::newRow("arabic language without territory") << "ar"
                                                       << "en" << false;
    QTest::newRow("arabic setting with territory") << "de_DE"
                                                   << "ar_EG" << false;
}

void TestContext::rightToLeft()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QFETCH(bool, rtl);
    QCOMPARE(Context::isRightToLeft(locale, language), rtl);
}

void TestContext::properties()
{
    Context *c = m_context;
    QSignalSpy mode(c, &Context::desktopColorModeChanged);
    QSignalSpy agreed(c, &Context::dataCollectionAgreedChanged);
    QSignalSpy membership(c, &Context::membershipChanged);
    const VmAppSetting::ColorMode before = c->desktopColorMode();
    // Setting the current value again must not signal, or bindings that write back what they read
    // could run in circles.
    c->setDesktopColorMode(before);
    QCOMPARE(mode.size(), 0);
    c->setDesktopColorMode(VmAppSetting::ModeRTS);
    QCOMPARE(mode.size(), 1);
    // The interface writes this setting itself.
    QVERIFY(!c->hasSetting("desktopColorMode"));
    // Put back because the context is shared with the tests that follow.
    c->setDesktopColorMode(before);

    LogCapture log;
    const bool wasAgreed = c->dataCollectionAgreed();
    c->setDataCollectionAgreed(!wasAgreed);
    // The repeated call has to do nothing: both the signal and the log line are expected once.
    c->setDataCollectionAgreed(!wasAgreed);
    QCOMPARE(agreed.size(), 1);
    QCOMPARE(log.count("[Context] setDataCollectionAgreed:"), 1);
    // The old value is passed as the default on purpose. If the setting had not been written, the
    // default would come back and the comparison with the new value would fail.
    QCOMPARE(c->setting("announcement/dataCollectConfirm", wasAgreed).toBool(), !wasAgreed);
    c->setDataCollectionAgreed(wasAgreed);

    c->setMembership(Context::MemberGuest);
    c->setMembership(Context::MemberGuest);
    QCOMPARE(membership.size(), c->membership() == Context::MemberGuest ? 1 : 0);
    QCOMPARE(c->setting("membership", 0).toInt(), 1);
    QVERIFY(c->property("membership").isValid());
}

// Two games and a tool: the games come first, only they carry a platform, and several
// executables are one text joined with ";".
void TestContext::entriesWrittenAndReloaded()
{
    Context *c = m_context;
    // The paths are given in mixed case and are expected in lower case in the file. The icon is
    // taken from the first of the two executables.
    c->addNewAppSetting({{"modelName", "KX271K"},
                         {"colorMode", "FPS2"},
                         {"executableList", QStringList{"C:/A/X.exe", "C:/B/X.exe"}},
                         {"displayName", "Ex"},
                         {"appType", "game"},
                         {"platform", 0},
                         {"ignoreExeFullPath", true}});
    // Added between the two games to show that the numbering follows the lists and not the time of
    // adding: the second game becomes obj1 and this tool obj2.
    c->addNewAppSetting(entry("KX271K", "Gamer1", "c:/tools/t.exe", "tool"));
    c->addNewAppSetting(entry("KX241K", "Movie", "c:/y.exe", "game"));

    const QByteArray text = fileText(settingFile("appSettings"));
    QVERIFY(!text.isEmpty());
    // The JSON is written in compact form, without line breaks.
    QVERIFY(!text.contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    // Entries are numbered obj0, obj1 and so on without gaps; the reader counts the keys and looks
    // for these names, as entryDefaultsAndTypes shows with an extra key.
    QCOMPARE(o.keys(), (QStringList{"obj0", "obj1", "obj2"}));
    const QJsonObject first = o.value("obj0").toObject();
    QCOMPARE(first.value("monitorModel").toString(), QStringLiteral("KX271K"));
    QCOMPARE(first.value("colorMode").toInt(), 2);
    QCOMPARE(first.value("displayName").toString(), QStringLiteral("Ex"));
    QCOMPARE(first.value("executable").toString(), QStringLiteral("c:/a/x.exe;c:/b/x.exe"));
    QCOMPARE(first.value("iconUrl").toString(), QStringLiteral("image://app/c:/a/x.exe"));
    QCOMPARE(first.value("platform").toInt(), 0);
    QCOMPARE(first.value("ignoreExeFullPath").toBool(), true);
    QCOMPARE(first.value("appType").toString(), QStringLiteral("game"));
    QCOMPARE(o.value("obj1").toObject().value("executable").toString(), QStringLiteral("c:/y.exe"));
    // No platform was given for this game, and 6 is what gets stored then. A tool has no such key
    // at all, and reads back as None.
    QCOMPARE(o.value("obj1").toObject().value("platform").toInt(), 6);
    const QJsonObject tool = o.value("obj2").toObject();
    QVERIFY(!tool.contains("platform"));
    QCOMPARE(tool.value("appType").toString(), QStringLiteral("tool"));
    QCOMPARE(tool.value("colorMode").toInt(), 5);

    // Another context (a restart) reads the same entries back.
    std::unique_ptr<Context> other(Context::createContext());
    QSignalSpy games(other.get(), &Context::gameAppSettingsChanged);
    QSignalSpy tools(other.get(), &Context::toolAppSettingsChanged);
    LogCapture log;
    // The entries come in with this explicit call. Each list is announced once for the whole load,
    // however many entries it received: two games still make one signal.
    other->loadAppSettings();
    QCOMPARE(games.size(), 1);
    QCOMPARE(tools.size(), 1);
    QCOMPARE(other->gameAppSettings().size(), 2);
    QCOMPARE(other->toolAppSettings().size(), 1);
    const VmAppSetting *g = other->gameAppSettings().at(0);
    // The joined text "c:/a/x.exe;c:/b/x.exe" is split at the ";" again and keeps its order.
    QCOMPARE(g->executableList(), (QStringList{"c:/a/x.exe", "c:/b/x.exe"}));
    QCOMPARE(g->colorMode(), VmAppSetting::ModeFPS2);
    QCOMPARE(g->platform(), VmAppSetting::Steam);
    QVERIFY(g->ignoreExeFullPath());
    QVERIFY(!g->appExist()); // no such file here
    QCOMPARE(other->gameAppSettings().at(1)->monitorModel(), QStringLiteral("KX241K"));
    QCOMPARE(other->toolAppSettings().at(0)->executable(), QStringLiteral("c:/tools/t.exe"));
    QCOMPARE(other->toolAppSettings().at(0)->platform(), VmAppSetting::None);
    QVERIFY(log.contains("[Context] loadAppSettings"));
    QVERIFY(log.contains("object:  \"obj0\"  monitorModel:  \"KX271K\"  colorMode:  "
                         "VmAppSetting::ModeFPS2  displayName:  \"Ex\""));
    QVERIFY(log.contains("executable:  \"c:/b/x.exe\""));
}

void TestContext::entriesAddedEditedDeleted()
{
    Context *c = m_context;
    QSignalSpy games(c, &Context::gameAppSettingsChanged);
    QSignalSpy tools(c, &Context::toolAppSettingsChanged);
    // The same executable appears for two models and in both kinds, so that the edits and removals
    // below have to pick by kind and model and not just by path.
    c->addNewAppSetting(entry("KX271K", "FPS1", "c:/g.exe", "game"));
    c->addNewAppSetting(entry("KX241K", "FPS1", "c:/g.exe", "game"));
    c->addNewAppSetting(entry("KX271K", "RTS", "c:/t.exe", "tool"));
    c->addNewAppSetting(entry("KX241K", "RTS", "c:/t.exe", "tool"));
    QCOMPARE(games.size(), 2);
    QCOMPARE(tools.size(), 2);

    // The comparison ignores case, and the kind decides which list is searched. A kind other than
    // "game" means the tools, as the last of the three checks shows with a made-up one.
    QVERIFY(c->isDuplicateExe("C:/G.EXE", "game"));
    QVERIFY(!c->isDuplicateExe("C:/G.EXE", "tool"));
    QVERIFY(c->isDuplicateExe("c:/t.exe", "anything else"));

    // The colour mode of the entry of one model.
    c->editAppSetting({{"appType", "game"},
                       {"modelName", "KX241K"},
                       {"colorMode", "Gamer3"},
                       {"executable", "C:/G.exe"}});
    QCOMPARE(c->gameAppSettings().at(0)->colorMode(), VmAppSetting::ModeFPS1);
    QCOMPARE(c->gameAppSettings().at(1)->colorMode(), VmAppSetting::ModeGamer3);
    QCOMPARE(games.size(), 3);
    // A new executable for the tool of one model; its colour mode stays.
    c->editAppSetting({{"appType", "tool"},
                       {"modelName", "KX271K"},
                       {"colorMode", "Standard"},
                       {"executableList", QStringList{"c:/new/T2.exe"}},
                       {"oldExecutable", "c:/t.exe"}});
    const VmAppSetting *moved = c->toolAppSettings().at(0);
    // Editing stores the path as given, with its capital T, whereas adding turns paths into lower
    // case. The icon address follows the new path.
    QCOMPARE(moved->executableList(), QStringList{"c:/new/T2.exe"});
    QCOMPARE(moved->icon(), QStringLiteral("image://app/c:/new/T2.exe"));
    QCOMPARE(moved->colorMode(), VmAppSetting::ModeRTS);
    // Two games take obj0 and obj1, so the first tool is obj2 in the file.
    QCOMPARE(fileObject(settingFile("appSettings")).value("obj2").toObject().value("executable"),
             QJsonValue("c:/new/T2.exe"));

    // A game goes for its model only; a tool for every model.
    QPointer<VmAppSetting> gone = c->gameAppSettings().at(0);
    games.clear();
    tools.clear();
    c->deleteAppSetting("c:/g.exe", "KX271K");
    QCOMPARE(c->gameAppSettings().size(), 1);
    QCOMPARE(c->gameAppSettings().at(0)->monitorModel(), QStringLiteral("KX241K"));
    QCOMPARE(games.size(), 1);
    QCOMPARE(tools.size(), 0);
    // Deletion is deferred because QML bindings or a caller may still hold the entry while the
    // change signal is being handled.
    QVERIFY(gone); // deleted only once the event loop runs
    QTRY_VERIFY(!gone);
    c->addNewAppSetting(entry("KX271K", "RTS", "c:/t.exe", "tool"));
    // Two tools with this executable exist by now, for KX241K and KX271K. Both go although the
    // model given matches neither, which leaves the tool with the new path; with the one game left
    // the file then holds two entries.
    c->deleteAppSetting("c:/t.exe", "no model");
    QCOMPARE(c->toolAppSettings().size(), 1); // the moved one stays
    QCOMPARE(fileObject(settingFile("appSettings")).size(), 2);

    // Removing the last entries removes the file; the next start reads nothing.
    c->deleteAppSetting("c:/new/T2.exe", {});
    c->deleteAppSetting("c:/g.exe", "KX241K");
    QVERIFY(c->gameAppSettings().isEmpty());
    QVERIFY(c->toolAppSettings().isEmpty());
    QVERIFY(!QFile::exists(settingFile("appSettings")));
    LogCapture log;
    games.clear();
    // A missing file is logged as an error but sends no change signal, so nothing that listens is
    // refreshed for an unchanged empty list.
    c->loadAppSettings();
    QVERIFY(log.contains("[Context] loadAppSettings error:  \"" + settingFile("appSettings")));
    QCOMPARE(games.size(), 0);
}

void TestContext::entryDefaultsAndTypes()
{
    Context *c = m_context;
    // With nothing but a path and a kind, the display name is the file name up to its first dot,
    // in lower case: "Foo.Bar.exe" gives "foo".
    c->addNewAppSetting({{"executable", "C:/Games/Foo.Bar.exe"}, {"appType", "game"}});
    const VmAppSetting *e = c->gameAppSettings().at(0);
    QCOMPARE(e->executable(), QStringLiteral("c:/games/foo.bar.exe"));
    QCOMPARE(e->displayName(), QStringLiteral("foo"));
    QCOMPARE(e->icon(), QStringLiteral("image://app/c:/games/foo.bar.exe"));
    QCOMPARE(e->platform(), VmAppSetting::None);
    QCOMPARE(e->colorMode(), VmAppSetting::ModeStandard);
    // An entry just added counts as present without a look at the disk; there is no such file
    // here. After a load the flag comes from whether the file is found, as with real.exe below.
    QVERIFY(e->appExist());

    // Values of the wrong type read as their defaults; a trailing ";" is an empty
    // executable; an existing executable file is found.
    const QString existing = m_app.appFolder.filePath("real.exe");
    QVERIFY(TestFiles::write(existing, "x"));
    QJsonObject o;
    o.insert("obj0", QJsonObject{{"monitorModel", 5},
                                 {"colorMode", "FPS1"},
                                 {"platform", "3"},
                                 {"displayName", true},
                                 {"executable", "a.exe;"},
                                 {"ignoreExeFullPath", "yes"},
                                 {"appType", "game"}});
    o.insert("obj1", QJsonObject{{"executable", existing}, {"appType", "tool"}});
    // Three keys make the reader go through obj0, obj1 and obj2. The last is not in the object, so
    // it reads as an entry without a kind, and an entry that is not a game lands among the tools,
    // which then number two.
    o.insert("other", QJsonObject{}); // counts, and so reads "obj2" as an empty entry
    QVERIFY(MCCSFile::save(settingFile("appSettings"), o, false));
    c->loadAppSettings();
    // One game and not two: loading replaces the lists, so the game added at the start of this
    // test is gone.
    QCOMPARE(c->gameAppSettings().size(), 1);
    const VmAppSetting *g = c->gameAppSettings().at(0);
    QCOMPARE(g->monitorModel(), QString());
    QCOMPARE(g->colorMode(), VmAppSetting::ModeStandard);
    QCOMPARE(g->platform(), VmAppSetting::Origin);
    QCOMPARE(g->displayName(), QString());
    QCOMPARE(g->executableList(), (QStringList{"a.exe", ""}));
    QVERIFY(!g->ignoreExeFullPath());
    QCOMPARE(c->toolAppSettings().size(), 2);
    QVERIFY(c->toolAppSettings().at(0)->appExist());
    QCOMPARE(c->toolAppSettings().at(1)->appType(), QString());

    // Numbers no enumerator names are kept as they are (the platform saturated to an int) and
    // written back so; the sanitizers' tree checks that holding them is defined.
    o = QJsonObject{{"obj0", QJsonObject{{"monitorModel", "KX271K"},
                                         {"colorMode", 1000},
                                         {"platform", 42949672951.0},
                                         {"executable", "c:/g.exe"},
                                         {"appType", "game"}}}};
    QVERIFY(MCCSFile::save(settingFile("appSettings"), o, false));
    c->loadAppSettings();
    QCOMPARE(c->gameAppSettings().size(), 1);
    QCOMPARE(int(c->gameAppSettings().at(0)->colorMode()), 1000);
    QCOMPARE(int(c->gameAppSettings().at(0)->platform()), std::numeric_limits<int>::max());
    // Changing the colour mode makes the whole entry be written again, which shows that the
    // limited platform value survives a load and a save.
    c->editAppSetting({{"modelName", "KX271K"},
                       {"colorMode", "FPS1"},
                       {"executable", "c:/g.exe"},
                       {"appType", "game"}});
    const QJsonObject written = fileObject(settingFile("appSettings")).value("obj0").toObject();
    QCOMPARE(written.value("platform").toInt(), std::numeric_limits<int>::max());
}

void TestContext::damagedEntriesKeptAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("line");
    QTest::newRow("not compressed") << QByteArray("{\"obj0\": {}}") << false
                                    << "[Context] loadAppSettings Error: JsonDocument is empty";
    // Nine bytes keep the start of a properly framed file but lose the rest, so unpacking gives no
    // text and the case is logged like a file that was not compressed.
    QTest::newRow("cut short") << MCCSFile::pack({{"obj0", QJsonObject{}}}).left(9) << false
                               << "[Context] loadAppSettings Error: JsonDocument is empty";
    // Unpacks well and is valid JSON, but its top level is a list. It passes the first check and
    // is turned down by the second, with a different message.
    QTest::newRow("array") << qCompress(QByteArray("[1, 2]")) << false
                           << "[Context] loadAppSettings Error: Document is not an object";
    // The bytes are good here and the opening fails. The file still has to be moved aside, because
    // a later save would otherwise replace entries that were merely out of reach for a moment.
    QTest::newRow("unreadable") << MCCSFile::pack({{"obj0", QJsonObject{}}}) << true
                                << "[Context] loadAppSettings Error: JsonDocument is empty";
}

// A file that cannot be used is logged and moved aside, so the next save does not replace
// the user's entries with an empty list.
void TestContext::damagedEntriesKeptAside()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, unreadable);
    QFETCH(QString, line);
    const QString path = settingFile("appSettings");
    QVERIFY(TestFiles::write(path, bytes));
    if (unreadable)
        m_app.os.world->fileOps().fail(SimFileOps::Open, "*/appSettings", 1);
    QSignalSpy games(m_context, &Context::gameAppSettingsChanged);
    LogCapture log;
    m_context->loadAppSettings();
    QVERIFY(log.contains(line));
    QVERIFY(log.contains("[Context] damaged file kept aside: \"" + path + ".bad\""));
    // No signal, since the list did not change: it was empty and stays so.
    QCOMPARE(games.size(), 0);
    QVERIFY(m_context->gameAppSettings().isEmpty());
    QCOMPARE(TestFiles::read(path + ".bad"), bytes);
    QVERIFY(!QFile::exists(path));

    // The program goes on: a new entry makes a new file, the damaged one stays aside.
    m_context->addNewAppSetting(entry("KX271K", "FPS1", "c:/g.exe", "game"));
    QCOMPARE(fileObject(path).size(), 1);
    QCOMPARE(TestFiles::read(path + ".bad"), bytes);
}

void TestContext::entryWriteFailure()
{
    // A folder where the file should be cannot be replaced by it.
    QVERIFY(QDir().mkpath(settingFile("appSettings/inside")));
    LogCapture log;
    m_context->addNewAppSetting(entry("KX271K", "FPS1", "c:/g.exe", "game"));
    QVERIFY(log.contains("[Context] saveAppSettings Error:  \"" + settingFile("appSettings")));
    // The list keeps the change.
    QCOMPARE(m_context->gameAppSettings().size(), 1);
    QVERIFY(QFileInfo(settingFile("appSettings")).isDir());
}

// A slot's key is (24 + slot) * (monitor index + 1), with slots 0 to 2. The first monitor has 24,
// 25 and 26; the third has 72, 75 and 78. On disk the three names of a monitor are joined with ","
// under its serial, so they follow the monitor when the order of connection changes.
void TestContext::gamerSlotMemory()
{
    // Monitor 1 is not supported: skipped, but it still counts for the indexes after it.
    const QList<SimMonitor> monitors{kx("KX271K", "4b11", "VLM0000001"),
                                     kx("KX341KE", "4b41", "VLM0000002"),
                                     kx("KX241K", "4b01", "VLM0000003")};
    QCOMPARE(m_app.connectMonitors(monitors), monitors.size());
    Context *c = m_context;
    QCOMPARE(c->loadImportSettings(), QJsonObject());

    // Remembered from an earlier session: a monitor that is not connected now.
    QVERIFY(MCCSFile::save(settingFile("importSettings"),
                           {{"VLM0000009", "x.mccs,y.mccs,z.mccs"}, {"VLM0000003", "old,,"}},
                           false));
    // "old,," fills slot 0 of the third monitor: 24 * 3 = 72. The entry of the absent monitor is
    // kept in memory but not returned, as it has no index now.
    QCOMPARE(c->loadImportSettings(), (QJsonObject{{"72", "old"}}));

    // "48" would be slot 0 of the second monitor, 24 * 2, which is not supported, so the name is
    // dropped. "25" holds a number instead of a name and leaves its slot empty.
    c->saveImportSettings({{"24", "first.mccs"},
                           {"26", "third.mccs"},
                           {"75", "b.mccs"},
                           {"48", "skipped.mccs"},
                           {"25", 7}});
    const QJsonObject stored = fileObject(settingFile("importSettings"));
    // The third monitor's entry is rewritten as a whole: slot 0 held "old" and is now empty, slot
    // 1 holds the new name. The absent monitor's entry comes from the earlier load and would be
    // lost if saving wrote just the connected monitors.
    QCOMPARE(stored, (QJsonObject{{"VLM0000001", "first.mccs,,third.mccs"},
                                  {"VLM0000003", ",b.mccs,"},
                                  {"VLM0000009", "x.mccs,y.mccs,z.mccs"}}));
    QVERIFY(!fileText(settingFile("importSettings")).contains('\n'));
    QCOMPARE(c->importSettingsObject(), stored);
    QCOMPARE(c->loadImportSettings(),
             (QJsonObject{{"24", "first.mccs"}, {"26", "third.mccs"}, {"75", "b.mccs"}}));
}

// Covers serials that are not unique and values that cannot be split into three names.
void TestContext::gamerSlotMemoryEdges()
{
    // Two monitors with the same serial share an entry: the higher index wins.
    const QList<SimMonitor> monitors{kx("KX271K", "4b11", "SAME"), kx("KX241K", "4b01", "SAME")};
    QCOMPARE(m_app.connectMonitors(monitors), monitors.size());
    std::unique_ptr<Context> c(Context::createContext());
    // Without an earlier load only the connected monitors are written.
    c->saveImportSettings({{"24", "a.mccs"}, {"50", "second.mccs"}});
    // The first monitor would store "a.mccs,," and the second ",second.mccs,". They are written in
    // index order under the same key, so the second replaces the first completely.
    QCOMPARE(fileObject(settingFile("importSettings")), (QJsonObject{{"SAME", ",second.mccs,"}}));
    // Both monitors read the shared entry, so slot 1 shows up twice: 25 * 1 and 25 * 2.
    QCOMPARE(c->loadImportSettings(), (QJsonObject{{"25", "second.mccs"}, {"50", "second.mccs"}}));

    // A file name with "," makes its monitor's value unreadable.
    c->saveImportSettings({{"48", "a,b.mccs"}});
    QCOMPARE(c->loadImportSettings(), QJsonObject());
    // Not a string: nothing.
    QVERIFY(MCCSFile::save(settingFile("importSettings"), {{"SAME", 5}}, false));
    QCOMPARE(c->loadImportSettings(), QJsonObject());
}

// Earlier versions read a serial as the base block's serial descriptor whole: with control
// bytes and what follows the line feed, and as the empty text (shared by every such monitor)
// where the serial is elsewhere. Their entries are taken over, and stay for other monitors.
void TestContext::gamerSlotsOfEarlierVersions()
{
    // Builds a monitor whose name and product code agree with its EDID while the caller decides
    // how the serial is stated: as descriptor text, as a number or in both unusual forms below.
    const auto withEdid = [](const char *name, const char *product, EdidBuilder edid) {
        SimMonitor m = kx(name, product);
        m.edid = edid.setName(name).setProductCode(product).build();
        return m;
    };
    const QList<SimMonitor> monitors{
        withEdid("KX271K", "4b11", EdidBuilder().setDescriptor(1, 0xFF, "7373185V6M9M\x01")),
        withEdid("KX241K", "4b01", EdidBuilder().setSerialNumber(4711)),
        withEdid("KX271K", "4b11", EdidBuilder().setSerialNumber(4712)),
        // Its new key has an entry already: that one counts.
        withEdid("KX241K", "4b01", EdidBuilder().setDescriptor(1, 0xFF, "5RMTS63\n    4")),
        withEdid("KX271K", "4b11", EdidBuilder().setSerial("VLM0000005"))};
    QCOMPARE(m_app.connectMonitors(monitors), monitors.size());
    // Keys as they were written before. The empty key stands for the two monitors that have just a
    // serial number, 4711 and 4712, and "5RMTS63 4" is the old reading of the descriptor with the
    // line feed in it.
    const QJsonObject earlier{{"7373185V6M9M\x01", "a.mccs,,"},
                              {"", ",b.mccs,"},
                              {"5RMTS63 4", "old.mccs,,"},
                              {"5RMTS63", "new.mccs,,"},
                              {"VLM0000005", ",,c.mccs"}};
    QVERIFY(MCCSFile::save(settingFile("importSettings"), earlier, false));
    Context *c = m_context;
    const QJsonObject connected = c->loadImportSettings();
    // By the key rule (24 + slot) * (index + 1): slot 0 of monitor 0 is 24, slot 1 of monitors 1
    // and 2 is 50 and 75, slot 0 of monitor 3 is 96 and slot 2 of monitor 4 is 130. The shared
    // empty key serves two monitors, and the fourth takes the name under its new key, not
    // "old.mccs".
    QCOMPARE(connected, (QJsonObject{{"24", "a.mccs"},
                                     {"50", "b.mccs"},
                                     {"75", "b.mccs"},
                                     {"96", "new.mccs"},
                                     {"130", "c.mccs"}}));

    // Saved under the new keys; the old entries stay.
    c->saveImportSettings(connected);
    // Saving adds the three keys that were missing and removes none. After this a load finds the
    // new keys first, and still gives the same result.
    QJsonObject stored = earlier;
    stored.insert("7373185V6M9M", "a.mccs,,");
    stored.insert("4711", ",b.mccs,");
    stored.insert("4712", ",b.mccs,");
    QCOMPARE(fileObject(settingFile("importSettings")), stored);
    QCOMPARE(c->loadImportSettings(), connected);
}

void TestContext::damagedSlotMemoryKeptAside()
{
    const QList<SimMonitor> monitors{kx("KX271K", "4b11", "VLM0000001")};
    QCOMPARE(m_app.connectMonitors(monitors), monitors.size());
    Context *c = m_context;
    c->saveImportSettings({{"24", "kept.mccs"}});
    const QString path = settingFile("importSettings");
    QVERIFY(TestFiles::write(path, "garbage"));
    LogCapture log;
    QCOMPARE(c->loadImportSettings(), QJsonObject());
    QVERIFY(log.contains("[Context] damaged file kept aside: \"" + path + ".bad\""));
    QCOMPARE(TestFiles::read(path + ".bad"), QByteArray("garbage"));
    // What was loaded before is not lost.
    QCOMPARE(c->importSettingsObject().value("VLM0000001").toString(),
             QStringLiteral("kept.mccs,,"));
}

void TestContext::settingFilesFolder()
{
    QCOMPARE(Context::settingFilesPath(), m_app.appFolder.path() + "/SettingFiles");
    // Asking for the path must not create the folder; getDefaultSettingFilesPath() is the call
    // that does, because it hands the folder to the interface.
    QVERIFY(!QFileInfo::exists(Context::settingFilesPath()));
    const QUrl url = m_context->getDefaultSettingFilesPath();
    QCOMPARE(url, QUrl::fromLocalFile(m_app.appFolder.path() + "/SettingFiles"));
    QVERIFY(QFileInfo(Context::settingFilesPath()).isDir());

    const QUrl downloads = m_context->getDownloadPath();
    // This URL holds a bare path without "file:", unlike the setting-files URL above. Code that
    // uses it has to expect an empty scheme.
    QCOMPARE(downloads.toString(),
             QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    QVERIFY(downloads.scheme().isEmpty());
}

// Installed where the user cannot write (the probe write fails there): the setting files live
// in the user's data folder, copied once from the installation's; where it can be written,
// nothing changes.
void TestContext::settingFilesOfUnwritableInstallation()
{
    const QString own = m_app.appFolder.path() + "/SettingFiles";
    const QString user = userSettingFiles();
    // What the installation holds: a setting file of its own and an entry of an earlier run.
    m_context->addNewAppSetting(entry("KX271K", "FPS1", "c:/games/a.exe", "game"));
    QVERIFY(TestFiles::write(own + "/profile.mccs", "profile"));
    QVERIFY(TestFiles::write(own + "/more/nested.mccs", "nested"));
    const QByteArray entries = TestFiles::read(own + "/appSettings");
    QVERIFY(!entries.isEmpty());

    // Writable: nothing changes, and the probe leaves nothing behind.
    const QStringList installed = allEntries(own);
    QCOMPARE(Context::chooseSettingFilesFolder(), own);
    QCOMPARE(Context::settingFilesPath(), own);
    QCOMPARE(allEntries(own), installed);
    QVERIFY(!QFileInfo::exists(user));

    // Stays in force until clear() is called further down. It makes the probe write fail, while
    // the copy out of the same folder succeeds and the test's own reads get through.
    m_app.os.world->fileOps().fail(SimFileOps::Open, m_app.appFolder.path() + "/*");
    {
        LogCapture log;
        QCOMPARE(Context::chooseSettingFilesFolder(), user);
        QVERIFY(log.contains("[Context] application folder not writable:"));
        QVERIFY(log.contains("[Context] setting files copied from:"));
    }
    // The choice is remembered: settingFilesPath() now gives the user's folder without probing
    // again, and it changes when chooseSettingFilesFolder() is next called.
    QCOMPARE(Context::settingFilesPath(), user);
    QCOMPARE(m_context->getDefaultSettingFilesPath(), QUrl::fromLocalFile(user));
    QCOMPARE(allEntries(user), installed);
    QCOMPARE(TestFiles::read(user + "/profile.mccs"), QByteArray("profile"));
    QCOMPARE(TestFiles::read(user + "/more/nested.mccs"), QByteArray("nested"));
    QCOMPARE(TestFiles::read(user + "/appSettings"), entries);
    // The copies must be writable by their owner even if the installed files were not, since the
    // program saves its entries into them.
    QVERIFY(QFileInfo(user + "/appSettings").permissions() & QFile::WriteOwner);
    // Made beside it and put in place whole: nothing of the copy is left over.
    QCOMPARE(allEntries(QFileInfo(user).path()).filter(".SettingFiles"), QStringList());

    // A start reads and saves the entries there, and setting files added go there; the
    // installation's stay as they were.
    std::unique_ptr<Context> started(Context::createContext());
    started->loadAppSettings();
    QCOMPARE(started->gameAppSettings().size(), 1);
    started->addNewAppSetting(entry("KX271K", "Movie", "c:/tools/t.exe", "tool"));
    QVERIFY(fileText(user + "/appSettings").contains("c:/tools/t.exe"));
    QTemporaryDir elsewhere;
    QVERIFY(TestFiles::write(elsewhere.filePath("added.mccs"), "added"));
    started->addMccs(QUrl::fromLocalFile(elsewhere.filePath("added.mccs")).toString());
    QCOMPARE(TestFiles::read(user + "/added.mccs"), QByteArray("added"));
    QCOMPARE(TestFiles::read(own + "/appSettings"), entries);
    QCOMPARE(allEntries(own), installed);

    // The next start copies nothing over what the user changed.
    QVERIFY(QFile::remove(user + "/profile.mccs"));
    {
        LogCapture log;
        QCOMPARE(Context::chooseSettingFilesFolder(), user);
        QVERIFY(!log.contains("[Context] setting files copied from:"));
    }
    QVERIFY(!QFileInfo::exists(user + "/profile.mccs"));
    std::unique_ptr<Context> again(Context::createContext());
    again->loadAppSettings();
    QCOMPARE(again->gameAppSettings().size(), 1);
    QCOMPARE(again->toolAppSettings().size(), 1);

    // Writable again: the installation's folder, as it was.
    m_app.os.world->fileOps().clear();
    // Lifting the failure changes nothing by itself; the folder has to be chosen again before the
    // path goes back to the installation's.
    QCOMPARE(Context::chooseSettingFilesFolder(), own);
    QCOMPARE(Context::settingFilesPath(), own);
}

// A copy that cannot be put in place leaves no part of itself and is tried again at the next
// start.
void TestContext::settingFilesCopyThatFails()
{
    const QString own = m_app.appFolder.path() + "/SettingFiles";
    const QString user = userSettingFiles();
    QVERIFY(TestFiles::write(own + "/profile.mccs", "profile"));
    m_app.os.world->fileOps().fail(SimFileOps::Open, m_app.appFolder.path() + "/*");
    // Lets the copying succeed and fails one rename, the step that puts the finished folder in
    // place. The first choice therefore leaves no user folder, and the second, with the rename
    // working again, completes it.
    m_app.os.world->fileOps().fail(SimFileOps::Rename, "*/.SettingFiles-*", 1);
    {
        LogCapture log;
        // The user's folder is chosen even though it does not exist yet: the failed copy costs the
        // installed files for this run, not the place to save to.
        QCOMPARE(Context::chooseSettingFilesFolder(), user);
        QVERIFY(log.contains("[Context] can't copy the setting files from:"));
    }
    QVERIFY(!QFileInfo::exists(user));
    QCOMPARE(allEntries(QFileInfo(user).path()).filter(".SettingFiles"), QStringList());

    QCOMPARE(Context::chooseSettingFilesFolder(), user);
    QCOMPARE(TestFiles::read(user + "/profile.mccs"), QByteArray("profile"));
}

void TestContext::settingFilesOthersMayChange_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<bool>("link");   // the folder is a link to one of that owner and mode
    QTest::addColumn<QString>("why"); // empty: the folder is used
    QTest::newRow("open to everybody") << 0777 << 0u << false << "(mode 0777: others may write it)";
    QTest::newRow("open to its group")
        << 0775 << 0u << false << "(mode 0775: its group may write it)";
    // Mode 0755 lets no one but the owner write, so this row fails on ownership alone.
    QTest::newRow("of another user") << 0755 << 65534u << false << "(owned by uid 65534)";
    // The check has to look through the link at the folder behind it. Judging the link itself
    // would overlook who owns the real place.
    QTest::newRow("a link to one of another user")
        << 0755 << 65534u << true << "(owned by uid 65534)";
    QTest::newRow("the user's own") << 0755 << 0u << false << "";
    QTest::newRow("a link to the user's own") << 0700 << 0u << true << "";
}

// A setting-files folder beside the executable that another user can change is not used, nor
// copied from: the user's own folder takes its place, as for an installation the user cannot
// write to, and the log says why. (Tests run as root, the user here.)
void TestContext::settingFilesOthersMayChange()
{
    QFETCH(int, mode);
    QFETCH(uint, owner);
    QFETCH(bool, link);
    QFETCH(QString, why);
    const QString own = m_app.appFolder.path() + "/SettingFiles";
    const QString folder = link ? m_app.appFolder.path() + "/elsewhere" : own;
    // Whatever this case leaves, the next finds the application folder's as it was.
    const auto tidy = qScopeGuard([&] {
        if (QFileInfo(own).isSymLink())
            QFile::remove(own);
        QDir(own).removeRecursively();
        QDir(folder).removeRecursively();
        Context::chooseSettingFilesFolder();
    });
    QVERIFY(TestFiles::write(folder + "/planted.mccs", "planted"));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
    QVERIFY(::chown(QFile::encodeName(folder).constData(), owner, owner) == 0);
    if (link) {
        // A link cannot take a name that exists, so whatever is at the folder's place has to go
        // first. QFile::link takes the target first and the new name second.
        QDir(own).removeRecursively();
        QVERIFY(QFile::link(folder, own));
    }

    LogCapture log;
    const QString chosen = Context::chooseSettingFilesFolder();
    if (why.isEmpty()) {
        QCOMPARE(chosen, own);
        QCOMPARE(log.count("[Context] setting files folder not used:"), 0);
        QCOMPARE(TestFiles::read(Context::settingFilesPath() + "/planted.mccs"),
                 QByteArray("planted"));
        return;
    }
    QCOMPARE(chosen, userSettingFiles());
    QCOMPARE(Context::settingFilesPath(), userSettingFiles());
    // Compares the whole line, with path, reason and replacement, and expects it once. For mode
    // 0775 the reason reads "(mode 0775: its group may write it)", with the mode in octal.
    QCOMPARE(log.count("[Context] setting files folder not used: " + own + " " + why +
                       "; setting files in: " + userSettingFiles()),
             1);
    // The folder was turned down as a source as well: had its content been copied, settings placed
    // by another user would still be loaded.
    QVERIFY(!QFileInfo::exists(userSettingFiles() + "/planted.mccs"));
    // What the user adds goes to the user's own folder.
    QTemporaryDir elsewhere;
    QVERIFY(TestFiles::write(elsewhere.filePath("added.mccs"), "added"));
    m_context->addMccs(QUrl::fromLocalFile(elsewhere.filePath("added.mccs")).toString());
    QCOMPARE(TestFiles::read(userSettingFiles() + "/added.mccs"), QByteArray("added"));
    QVERIFY(!QFileInfo::exists(folder + "/added.mccs"));
}

// The first free name wins, starting from the plain one and then counting from (1). In "gap" the
// number 1 is free although 2 is taken, and in the last row the plain name is free although (1) is
// taken. The number goes before the last suffix: "a.b.mccs" becomes "a.b(1).mccs".
void TestContext::addMccs_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("copied");
    QTest::newRow("free") << "profile.mccs" << QStringList{} << "profile.mccs";
    QTest::newRow("two taken") << "profile.mccs" << QStringList{"profile.mccs", "profile(1).mccs"}
                               << "profile(2).mccs";
    QTest::newRow("gap") << "profile.mccs" << QStringList{"profile.mccs", "profile(2).mccs"}
                         << "profile(1).mccs";
    QTest::newRow("complete base") << "a.b.mccs" << QStringList{"a.b.mccs"} << "a.b(1).mccs";
    QTest::newRow("other suffix taken")
        << "profile.mccs" << QStringList{"profile.txt", "profile(1).mccs"} << "profile.mccs";
}

void TestContext::addMccs()
{
    QFETCH(QString, source);
    QFETCH(QStringList, present);
    QFETCH(QString, copied);
    QTemporaryDir from;
    const QString sourcePath = from.filePath(source);
    QVERIFY(TestFiles::write(sourcePath, "setting file"));
    for (const QString &name : present)
        QVERIFY(TestFiles::write(settingFile(name), "present"));
    m_context->addMccs(QUrl::fromLocalFile(sourcePath).toString());
    // The copy is told from the files already there by its content, "setting file" against
    // "present"; the loop after it shows that no existing file was overwritten.
    QCOMPARE(TestFiles::read(settingFile(copied)), QByteArray("setting file"));
    for (const QString &name : present)
        QCOMPARE(TestFiles::read(settingFile(name)), QByteArray("present"));
    QCOMPARE(QDir(Context::settingFilesPath()).entryList(QDir::Files).size(), present.size() + 1);
}

void TestContext::addMccsWithoutFreeName()
{
    QVERIFY(QDir().mkpath(Context::settingFilesPath()));
    QVERIFY(TestFiles::write(settingFile("profile.mccs"), "present"));
    // The plain name and the numbers 1 to 499 make 500 files, which uses up all candidates.
    for (int i = 1; i < 500; ++i)
        QVERIFY(
            TestFiles::write(settingFile(QStringLiteral("profile(%1).mccs").arg(i)), "present"));
    // An empty string means that no name is free, so a caller has to test for it before joining it
    // to a folder. On success the result is a bare file name, not a path, as the check with 499
    // shows.
    QCOMPARE(Context::uniqueFileName(settingFile("profile.mccs")), QString());
    QTemporaryDir from;
    QVERIFY(TestFiles::write(from.filePath("profile.mccs"), "setting file"));
    LogCapture log;
    m_context->addMccs(QUrl::fromLocalFile(from.filePath("profile.mccs")).toString());
    QVERIFY(log.contains("[Context] addMccs failed: file name is not unique, path:  \"" +
                         settingFile("profile.mccs") + "\""));
    // Still 500, so the refused file was neither copied nor put in place of an existing one.
    QCOMPARE(QDir(Context::settingFilesPath()).entryList(QDir::Files).size(), 500);
    // One more free name and it is the last candidate.
    QFile::remove(settingFile("profile(499).mccs"));
    QCOMPARE(Context::uniqueFileName(settingFile("profile.mccs")),
             QStringLiteral("profile(499).mccs"));

    log.clear();
    m_context->addMccs(QUrl::fromLocalFile(from.filePath("missing.mccs")).toString());
    QVERIFY(log.contains("[Context] addMccs failed: file is not existing"));
    // A folder exists but is no file to copy, and it is refused with the same message as a missing
    // one.
    m_context->addMccs(QUrl::fromLocalFile(from.path()).toString());
    QCOMPARE(log.count("[Context] addMccs failed: file is not existing"), 2);
}

void TestContext::resolveUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QUrl>("resolved");
    QTest::newRow("folder without slash")
        << "x.mccs"
        << "file:///data/SettingFiles" << QUrl("file:///data/SettingFiles/x.mccs");
    QTest::newRow("folder with slash")
        << "x.mccs"
        << "file:///data/SettingFiles/" << QUrl("file:///data/SettingFiles/x.mccs");
    QTest::newRow("name with blank and hash")
        << "a #1.mccs"
        << "file:///data" << QUrl::fromLocalFile("/data/a #1.mccs");
}

void TestContext::resolveUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, base);
    QFETCH(QUrl, resolved);
    QCOMPARE(m_context->resolveUrl(url, base), resolved);
}

// A variant lies in a folder named "+" and the selector, beside the base file. The selectors are
// tried in the order given and the first one with an existing file wins, so "xx" is passed over
// and "fr" beats "de".
void TestContext::urlSelect_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QStringList>("selectors");
    QTest::addColumn<QUrl>("selected");
    QTest::newRow("second selector") << QUrl("qrc:/eula/eula.html") << QStringList{"xx", "de"}
                                     << QUrl("qrc:/eula/+de/eula.html");
    QTest::newRow("first selector wins") << QUrl("qrc:/eula/eula.html") << QStringList{"fr", "de"}
                                         << QUrl("qrc:/eula/+fr/eula.html");
    QTest::newRow("no variant") << QUrl("qrc:/eula/eula.html") << QStringList{"xx"}
                                << QUrl("qrc:/eula/eula.html");
    // A relative URL is looked up in the resources. It becomes a full qrc URL just when a variant
    // is found; otherwise it comes back exactly as it was passed, like the URL with another
    // scheme.
    QTest::newRow("relative") << QUrl("eula/eula.html") << QStringList{"de"}
                              << QUrl("qrc:/eula/+de/eula.html");
    QTest::newRow("relative without variant")
        << QUrl("eula/eula.html") << QStringList{"xx"} << QUrl("eula/eula.html");
    QTest::newRow("no local file") << QUrl("https://example.invalid/eula.html") << QStringList{"de"}
                                   << QUrl("https://example.invalid/eula.html");
    QTest::newRow("no selectors") << QUrl("qrc:/eula/eula.html") << QStringList{}
                                  << QUrl("qrc:/eula/eula.html");
}

void TestContext::urlSelect()
{
    QFETCH(QUrl, url);
    QFETCH(QStringList, selectors);
    QFETCH(QUrl, selected);
    QCOMPARE(m_context->urlSelect(url, selectors), selected);

    // The same for local files.
    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("doc.html"), "base"));
    QVERIFY(TestFiles::write(dir.filePath("+de/doc.html"), "de"));
    const QUrl local = QUrl::fromLocalFile(dir.filePath("doc.html"));
    QCOMPARE(m_context->urlSelect(local, {"xx", "de"}),
             QUrl::fromLocalFile(dir.filePath("+de/doc.html")));
    QCOMPARE(m_context->urlSelect(local, {"xx"}), local);
}

void TestContext::urlDeleteFile()
{
    const QString path = m_app.appFolder.filePath("readonly.mccs");
    // Written without write permission: deleting has to work for such a file too, because the
    // context makes it writable for the owner first.
    QVERIFY(TestFiles::write(path, "x", QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QVERIFY(m_context->urlDeleteFile(QUrl::fromLocalFile(path)));
    QVERIFY(!QFileInfo::exists(path));
    // The file is gone by now, so this gives false; so does a resource URL, which names no local
    // file.
    QVERIFY(!m_context->urlDeleteFile(QUrl::fromLocalFile(path)));
    QVERIFY(!m_context->urlDeleteFile(QUrl("qrc:/eula/eula.html")));

    // Write permission goes to the owner only.
    QVERIFY(TestFiles::write(path, "x", QFileDevice::ReadOwner | QFileDevice::ReadOther));
    // Keeps the file on disk after the permission change, which makes the permissions set on the
    // way visible. The file starts out readable by others to show that they do not gain write
    // access.
    m_app.os.world->fileOps().fail(SimFileOps::Remove, "*/readonly.mccs");
    m_context->urlDeleteFile(QUrl::fromLocalFile(path));
    if (QFileInfo::exists(path)) {
        const QFile::Permissions p = QFile::permissions(path);
        QVERIFY(p & QFileDevice::WriteOwner);
        QVERIFY(!(p & (QFileDevice::WriteGroup | QFileDevice::WriteOther)));
    }
}

// A name ending in .exe, in either case, is accepted without looking at the disk, even when the
// file is missing. Other names need an existing file with the execute bit, so a folder is refused.
// In "game.exe.lnk" the last suffix decides.
void TestContext::executableFiles_data()
{
    QTest::addColumn<QString>("name");    // made in the application folder unless empty
    QTest::addColumn<int>("permissions"); // of the file made
    QTest::addColumn<QString>("url");     // relative to the folder, or a whole URL
    QTest::addColumn<bool>("executable");
    const int readable = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const int runnable = readable | int(QFileDevice::ExeOwner | QFileDevice::ExeGroup);
    QTest::newRow("program with the bit") << "game" << runnable << "game" << true;
    QTest::newRow("file without it") << "notes" << readable << "notes" << false;
    QTest::newRow(".exe in capitals, no bit") << "GAME.EXE" << readable << "GAME.EXE" << true;
    QTest::newRow(".exe that is not there") << "" << 0 << "missing/Game.exe" << true;
    QTest::newRow("shortcut to an .exe") << "game.exe.lnk" << readable << "game.exe.lnk" << false;
    QTest::newRow("missing program") << "" << 0 << "gone" << false;
    QTest::newRow("folder") << "" << 0 << "." << false;
    QTest::newRow("not a local file") << "" << 0 << "https://x.example.invalid/run" << false;
}

void TestContext::executableFiles()
{
    QFETCH(QString, name);
    QFETCH(int, permissions);
    QFETCH(QString, url);
    if (!name.isEmpty()) {
        const QString path = m_app.appFolder.filePath(name);
        QVERIFY(TestFiles::write(path, "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(path, QFile::Permissions(permissions)));
    }
    // Takes a value with "://" as a whole URL. Anything else is joined to the application folder,
    // so "." becomes the folder itself.
    const QUrl target =
        url.contains("://") ? QUrl(url) : QUrl::fromLocalFile(m_app.appFolder.filePath(url));
    // QTEST compares with the "executable" column of the current row, so that column needs no
    // QFETCH.
    QTEST(m_context->isExecutableFile(target), "executable");
}

void TestContext::removeUpdateTempFile()
{
    const QString path = m_app.appFolder.filePath("Prismlane.tmp");
    const QString copy = m_app.appFolder.filePath("Prismlane.new");
    // With neither file there, the call must simply return.
    Context::removeUpdateTempFile();
    QVERIFY(TestFiles::write(path, "old program"));
    QVERIFY(TestFiles::write(copy, "update cut short"));
    const QString program = m_app.appFolder.filePath("Prismlane");
    QVERIFY(TestFiles::write(program, "the program"));
    Context::removeUpdateTempFile();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(copy));
    // Also a check: the removal succeeds only if the call above left the program itself in place
    // while taking its .tmp and .new neighbours.
    QVERIFY(QFile::remove(program));
    // A failure is ignored.
    QVERIFY(TestFiles::write(path, "old program"));
    m_app.os.world->fileOps().fail(SimFileOps::Remove, "*/Prismlane.tmp");
    Context::removeUpdateTempFile();
    QVERIFY(QFileInfo::exists(path));
    m_app.os.world->fileOps().clear();
    QVERIFY(QFile::remove(path));
}

// Segments compare as numbers, so 1.10 is above 1.9. A version that is a prefix of the other is
// the lower one: 1.2 comes before 1.2.0, and the empty version before 0. Reading ends at the first
// letter, so "2.1b7" counts as 2.1.
void TestContext::compareVersion_data()
{
    QTest::addColumn<QString>("newer");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("sign");
    QTest::newRow("higher") << "1.0.40.0"
                            << "1.0.39.0" << 1;
    QTest::newRow("lower") << "1.0.39.0"
                           << "1.0.40.0" << -1;
    QTest::newRow("equal") << "1.0.39.0"
                           << "1.0.39.0" << 0;
    QTest::newRow("empty first") << ""
                                 << "0" << -1;
    QTest::newRow("prefix is lower") << "1.2"
                                     << "1.2.0" << -1;
    QTest::newRow("numeric segments") << "1.10"
                                      << "1.9" << 1;
    QTest::newRow("stops at a letter") << "2.1b7"
                                       << "2.1" << 0;
}

void TestContext::compareVersion()
{
    QFETCH(QString, newer);
    QFETCH(QString, current);
    QFETCH(int, sign);
    const int result = m_context->compareVersion(newer, current);
    // Reduces the result to -1, 0 or 1, as the size of the number is not part of the promise: a
    // result of 7 gives 1 - 0 = 1 and one of -3 gives 0 - 1 = -1.
    QCOMPARE((result > 0) - (result < 0), sign);
}

void TestContext::toJsonString()
{
    // No map and an empty map give empty text, not "{}".
    QCOMPARE(m_context->toJsonString(), QString());
    QCOMPARE(m_context->toJsonString({}), QString());
    // Values become text, so 1 is written as "1" and true as "true", and the keys come out sorted
    // because the map keeps them in order.
    QCOMPARE(m_context->toJsonString({{"b", true}, {"a", 1}, {"c", "x\"y"}}),
             QStringLiteral("{\"a\":\"1\",\"b\":\"true\",\"c\":\"x\\\"y\"}"));
    // A value without a text form is an empty string.
    QCOMPARE(m_context->toJsonString({{"m", QVariantMap{{"x", 1}}}}),
             QStringLiteral("{\"m\":\"\"}"));
}

// The name is the second line with its blanks trimmed, as the first is the column heading. In the
// first row the text after the first line feed is "Fictional Core X9  \r\r", which trims to the
// name. An output without a second line, or a command that ran out of time, gives an empty name.
void TestContext::cpuInfo_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("name");
    QTest::newRow("wmic shape") << true << QByteArray("Name  \r\r\nFictional Core X9  \r\r\n\r\r\n")
                                << "Fictional Core X9";
    QTest::newRow("utf-8") << true << QByteArray("Name\nProzessor \xc3\xa4\n")
                           << "Prozessor \u00e4";
    QTest::newRow("one line") << true << QByteArray("Name  \r\r\n") << "";
    QTest::newRow("no line feed") << true << QByteArray("Name") << "";
    QTest::newRow("timeout") << false << QByteArray("Name\nlate\n") << "";
}

void TestContext::cpuInfo()
{
    QFETCH(bool, finished);
    QFETCH(QByteArray, output);
    QFETCH(QString, name);
    SimMachine &machine = m_app.os.world->machine();
    machine.setCommand("wmic", {"cpu", "get", "name"}, finished, output);
    LogCapture log;
    QCOMPARE(m_context->getCPUInfo(), name);
    QCOMPARE(machine.calls().size(), 1);
    // Half a minute is passed on to the command as its limit.
    QCOMPARE(machine.calls().at(0).timeoutMs, 30000);
    QVERIFY(log.contains("[Context] getCPUInfo output: "));
    // The line with the name is logged when there is a second part to read, even if it is empty as
    // in "one line". The line logged before has "output" in it, so this search text does not match
    // that one.
    QCOMPARE(log.contains("[Context] getCPUInfo: "), output.contains('\n') && finished);
}

void TestContext::autoStartEntries()
{
    Os::registry().setValue(kRunKey, "Beta", QStringLiteral("/opt/beta"));
    Os::registry().setValue(kRunKey, "Alpha", QStringLiteral("/opt/alpha --hidden"));
    LogCapture log;
    Context::printAutoStartReg();
    QStringList lines;
    for (const QString &text : log.texts()) {
        if (text.startsWith("[DEBUG]"))
            lines.append(text);
    }
    QStringList expected{"[DEBUG] printAutoStartReg"};
    // The expected lines are built in the order the registry returns, since Beta was written
    // before Alpha and the test does not want to fix which comes first.
    for (const QString &name : Os::registry().valueNames(kRunKey))
        expected.append(QStringLiteral("[DEBUG] auto start entry: \"%1\" \"%2\"")
                            .arg(name, Os::registry().value(kRunKey, name).toString()));
    QCOMPARE(lines, expected);
    // One heading and two entries. Without this check two lists that both lacked the entries would
    // still compare equal.
    QCOMPARE(lines.size(), 3);
}

void TestContext::exportLog()
{
    SKIP_CHILD_UNDER_TSAN();
    const QString logFolder = XEnvironment::homePath() + "/log";
    QVERIFY(TestFiles::write(logFolder + "/20260101.log", "a line of the log\n"));
    QTemporaryDir out;
    const QString zip = out.filePath("export.zip");
    // The export ends later, on the event loop, so the spy has to exist before the call or the
    // signal could be missed.
    QSignalSpy finished(m_context, &Context::exportLogFinished);
    LogCapture log;
    m_context->exportLog(zip);
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(finished.at(0).at(0).toString(), zip);
    QVERIFY(log.contains("[Context] exportLog:  \"" + zip + "\""));
    QVERIFY(log.contains("[Context] exportLogFinished:  \"" + zip + "\""));

    // The archive is read by Python's zipfile and not by the program's own code, so a mistake made
    // alike in writing and reading cannot hide. testzip() returns None when the checksum of each
    // member is right.
    const ChildProcess::Result python =
        ChildProcess::python("import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "for i in z.infolist():\n"
                             "    if i.filename.endswith('20260101.log'):\n"
                             "        sys.stdout.write(z.read(i).decode())\n",
                             {zip});
    QVERIFY2(python.ok(), python.err.constData());
    QCOMPARE(python.out, QByteArray("a line of the log\n"));
}

void TestContext::exportLogFailure()
{
    QTemporaryDir out;
    // The folders in between do not exist, so the archive cannot be created.
    const QString zip = out.filePath("missing/folder/export.zip");
    QSignalSpy finished(m_context, &Context::exportLogFinished);
    LogCapture log;
    m_context->exportLog(zip);
    QVERIFY(log.waitFor("Export log file fail", kTimeout));
    // A wrongly sent signal could still be queued when the log line appears. Taking the events
    // first makes the zero below mean something.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 0);
}

// A button needs both its text and a link that may be opened. An invalid link, an empty one or a
// file URL drops the whole actions part, and the message is still shown.
void TestContext::toastXml_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QUrl>("link");
    QTest::addColumn<bool>("autoDismiss");
    QTest::addColumn<QString>("xml");
    const QString head = "<toast><visual><binding template=\"ToastText01\"><text id=\"1\">";
    const QString tail = "</text></binding></visual>";
    QTest::newRow("message only") << "Mode : FPS1"
                                  << "" << QUrl() << true
                                  << head + "Mode : FPS1" + tail + "</toast>";
    QTest::newRow("button without valid link")
        << "m"
        << "Open" << QUrl("http://[bad") << true << head + "m" + tail + "</toast>";
    QTest::newRow("button with empty link")
        << "m"
        << "Open" << QUrl() << true << head + "m" + tail + "</toast>";
    QTest::newRow("long") << "m"
                          << "" << QUrl() << false
                          << "<toast duration=\"long\"><visual><binding template=\"ToastText01\">"
                             "<text id=\"1\">m" +
                                 tail + "</toast>";
    // The "&" of the link is written as "&amp;amp;" inside the attribute, else the XML would be
    // malformed and the notifier could not read the link back.
    QTest::newRow("button")
        << "New files"
        << "Open" << QUrl("https://example.invalid/new?a=1&b=2") << true
        << head + "New files" + tail +
               "<actions><action content=\"Open\" arguments=\"https://example.invalid/new?a=1&amp;"
               "b=2\" activationType=\"protocol\"/></actions></toast>";
    QTest::newRow("no button for other schemes")
        << "m"
        << "Run" << QUrl("file:///usr/bin/x") << true << head + "m" + tail + "</toast>";
    // Angle brackets, quotes and "&" are escaped, while the apostrophe stays as it is, because the
    // attributes are enclosed in double quotes.
    QTest::newRow("escaped") << "<b>\"a\" & 'b'</b>"
                             << "" << QUrl() << true
                             << head + "&lt;b&gt;&quot;a&quot; &amp; 'b'&lt;/b&gt;" + tail +
                                    "</toast>";
}

void TestContext::toastXml()
{
    QFETCH(QString, message);
    QFETCH(QString, buttonText);
    QFETCH(QUrl, link);
    QFETCH(bool, autoDismiss);
    QFETCH(QString, xml);
    const QString built = Context::toastXml(message, buttonText, link, autoDismiss);
    QCOMPARE(built, xml);
    // What the notifier reads back is what was asked for.
    const OsNotifier::Toast toast = OsNotifier::parse(built);
    QCOMPARE(toast.text, message);
    QCOMPARE(toast.longDuration, !autoDismiss);
    // The notifier's own rule for links decides what to expect, so building and reading have to
    // agree on which links may be opened.
    QCOMPARE(toast.link, OsNotifier::isOpenableLink(link) ? link : QUrl());
}

// The four forms of showToast, from C++ and from QML.
void TestContext::toastForms()
{
    SimNotifier &notifier = m_app.os.world->notifier();
    const QUrl link("https://example.invalid/files");
    m_context->showToast("one");
    m_context->showToast("two", false);
    m_context->showToast("three", "Open", link);
    m_context->showToast("four", "Open", link, false);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    QQmlComponent component(&engine);
    // The links are passed as strings here and have to be converted to URLs, and the calls differ
    // just in the number and types of their arguments, so the right form has to be picked each
    // time.
    component.setData(
        "import QtQuick\nimport Mccs\nQtObject {\n"
        "    Component.onCompleted: {\n"
        "        Context.showToast('q1')\n"
        "        Context.showToast('q2', false)\n"
        "        Context.showToast('q3', 'Open', 'https://example.invalid/files')\n"
        "        Context.showToast('q4', 'Open', 'https://example.invalid/files', false)\n"
        "    }\n}\n",
        QUrl());
    QSignalSpy frameworkToast(m_context, &XCoreContext::toast);
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));

    const QList<SimNotifier::Shown> shown = notifier.shown();
    QCOMPARE(shown.size(), 8);
    const QStringList texts{"one", "two", "three", "four", "q1", "q2", "q3", "q4"};
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown.at(i).appId, QStringLiteral("Prismlane"));
        QCOMPARE(shown.at(i).toast.text, texts.at(i));
        // The forms repeat in the same order for C++ and QML. For "q2", i is 5 and the form 1:
        // long, without a button. For "q4", i is 7 and the form 3: long, with the button and the
        // link.
        const int form = i % 4;
        QCOMPARE(shown.at(i).toast.longDuration, form == 1 || form == 3);
        QCOMPARE(shown.at(i).toast.link, form >= 2 ? link : QUrl());
        QCOMPARE(shown.at(i).toast.buttonText, form >= 2 ? QStringLiteral("Open") : QString());
    }
    // The framework's own queue is not used.
    QCoreApplication::processEvents();
    QCOMPARE(frameworkToast.size(), 0);
}

// QML reaches the context as the singleton "Context", and each form of an overloaded
// invokable as written.
void TestContext::qmlFacade()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Mccs\nQtObject {\n"
        "    property QtObject context: Context\n"
        "    property string emptyJson: Context.toJsonString()\n"
        "    property string json: Context.toJsonString({a: 1})\n"
        "    property url selected: Context.urlSelect('qrc:/eula/eula.html', ['de'])\n"
        "    property url plain: Context.urlSelect('qrc:/eula/eula.html')\n"
        "    property int games: Context.gameAppSettings.length\n"
        "    property int mode: Context.desktopColorMode\n"
        "    property bool rtl: Context.isRTLLayout\n"
        "    function add() { Context.addNewAppSetting({executable: 'c:/q.exe',"
        " appType: 'game'}); Context.addNewAppSetting() }\n"
        "    function edit() { Context.editAppSetting() }\n"
        "}\n",
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // The pointer has to be the fixture's own: a module that built its own Context would pass many
    // of the other checks and still show other data.
    QCOMPARE(object->property("context").value<QObject *>(), m_context);
    QCOMPARE(object->property("emptyJson").toString(), QString());
    QCOMPARE(object->property("json").toString(), QStringLiteral("{\"a\":\"1\"}"));
    QCOMPARE(object->property("selected").toUrl(), QUrl("qrc:/eula/+de/eula.html"));
    QCOMPARE(object->property("plain").toUrl(), QUrl("qrc:/eula/eula.html"));
    QCOMPARE(object->property("games").toInt(), 0);
    QCOMPARE(object->property("mode").toInt(), int(m_context->desktopColorMode()));
    // add() enters a game and then calls the same invokable without an argument. The second call
    // must be accepted, and its empty map makes an entry without a kind, filed with the tools.
    QVERIFY(QMetaObject::invokeMethod(object.get(), "add"));
    QCOMPARE(m_context->gameAppSettings().size(), 1);
    QCOMPARE(m_context->toolAppSettings().size(), 1); // the empty map: no app type
    // The binding on the length was 0 above and has followed the change signal to 1 without being
    // read again by hand.
    QCOMPARE(object->property("games").toInt(), 1);
    // Without an argument there is no entry to find, and the point is that the call can be made at
    // all.
    QVERIFY(QMetaObject::invokeMethod(object.get(), "edit"));
    // The engine did not take it.
    object.reset();
    QCOMPARE(Context::instance(), m_context);
}

// Creates the application object and runs the slots. The class is declared in a source file, so
// its generated meta-object code has to be included below, after the class is complete.
QTEST_MAIN(TestContext)
#include "tst_context.moc"
