#include <appfixture.h>
#include <winecommands.h>

#include <context.h>
#include <native/nativedesktop.h>
#include <native/nativefolders.h>
#include <native/nativeprocesscontrol.h>
#include <native/nativewineprogram.h>
#include <sim/simmonitorbus.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kTimeout = 60000;
constexpr int kPictureMode = 0xDC;
const QString kModel = QStringLiteral("KX271K");
const QString kDesktop = QStringLiteral("/desktop=Harbor,800x600");

} // namespace

// Auto game mode for a game inside Wine's virtual desktop, with the machine's real Wine
// (Debian's wine64, scripts/deps.sh): a prefix made for the run by wineboot in the private
// home's ~/.wine, Wine's explorer showing a desktop on an X server with a window manager
// (openbox), Wine's own programs run inside it, the native desktop and processes, one
// simulated monitor. Nothing here is skipped: Wine must be installed.
class TestWineDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Wine's notepad as a game inside the desktop: in front, and its end with the desktop
    // still there.
    void gameInVirtualDesktop();

private:
    // Starts "wine explorer /desktop=... program" on the display.
    void startInDesktop(QProcess &process, const QString &program);

    QString m_prefix;
    AppFixture m_app;
};

void TestWineDesktop::startInDesktop(QProcess &process, const QString &program)
{
    process.setProcessEnvironment(
        WineCommands::environment(m_prefix, qEnvironmentVariable("DISPLAY")));
    process.start(QStandardPaths::findExecutable("wine"), {"explorer", kDesktop, program});
    QVERIFY(process.waitForStarted());
}

void TestWineDesktop::initTestCase()
{
    const QStringList missing = WineCommands::missing();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "runs on an X server with a window manager (xvfbrun.sh --wm)");
    m_prefix = QDir::homePath() + "/.wine";
    QVERIFY(!QFileInfo::exists(m_prefix));
    QVERIFY(WineCommands::boot(m_prefix));
    QVERIFY(m_app.start());
}

void TestWineDesktop::cleanupTestCase()
{
    if (m_prefix.isEmpty())
        return;
    // The prefix goes with the run.
    WineCommands::removePrefix(m_prefix);
}

void TestWineDesktop::gameInVirtualDesktop()
{
    // Native windows, processes and folders; the monitor simulated.
    m_app.reset();
    auto desktop = std::make_shared<NativeDesktop>();
    QTRY_VERIFY(desktop->seesActivations());
    Os::setDesktop(desktop);
    Os::setProcessControl(std::make_shared<NativeProcessControl>());
    Os::setFolders(std::make_shared<NativeFolders>());
    QVERIFY(m_app.connectKX271K());

    WatchingContext watching;
    Context *context = watching.context.get();
    ContextRecorder &recorder = *watching.recorder;
    context->addNewAppSetting({{"modelName", kModel},
                               {"colorMode", "FPS2"},
                               {"executable", "C:/windows/system32/notepad.exe"},
                               {"appType", "game"},
                               {"ignoreExeFullPath", false}});
    context->syncColorMode(kModel);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.completions() >= 1, kTimeout);
    QCOMPARE(recorder.colours(), QStringList{"KX271K:Standard"});

    // The desktop, with a program that is no game inside it (Wine's winver); then the game,
    // started into the same desktop by its path, as a game manager starts it there.
    const QString system32 = m_prefix + "/drive_c/windows/system32/";
    QProcess keeper;
    startInDesktop(keeper, "C:\\windows\\system32\\winver.exe");
    QTRY_VERIFY_WITH_TIMEOUT(WineCommands::processOf(system32 + "winver.exe") > 0, kTimeout);
    const qint64 explorer = WineCommands::processOf(system32 + "explorer.exe", kDesktop.toUtf8());
    QVERIFY(explorer > 0);
    QVERIFY(NativeWineProgram::runsVirtualDesktop(explorer));
    // The window manager has the desktop's window in front, and that is all it has of Wine.
    QTRY_COMPARE_WITH_TIMEOUT(
        NativeProcessControl().imagePath(desktop->windowProcessId(desktop->foregroundWindow())),
        QFileInfo(system32 + "winver.exe").canonicalFilePath(), kTimeout);
    QProcess starter;
    startInDesktop(starter, "C:\\windows\\system32\\notepad.exe");
    const QStringList start{"start FPS2 notepad.exe 0"};
    QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses(), start, kTimeout);
    QCOMPARE(recorder.colours(), (QStringList{"KX271K:Standard", "KX271K:FPS2"}));
    QTRY_VERIFY_WITH_TIMEOUT(context->isGameRunning(), kTimeout);

    // It ends; the desktop stays in front, and its mode comes back.
    const qint64 notepad = WineCommands::processOf(system32 + "notepad.exe");
    QVERIFY(notepad > 0);
    QCOMPARE(::kill(pid_t(notepad), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses(), (start + QStringList{"stop FPS2 notepad.exe 0"}),
                              kTimeout);
    QVERIFY(!context->isGameRunning());
    QTRY_VERIFY_WITH_TIMEOUT((m_app.os.advance(500), recorder.colours().size() >= 3), kTimeout);
    QCOMPARE(recorder.colours(),
             (QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}));
    QCOMPARE(m_app.os.world->monitorBus().monitor(0).value(kPictureMode), 0x00u);
    QVERIFY(WineCommands::processOf(system32 + "explorer.exe", kDesktop.toUtf8()) > 0);
}

QTEST_MAIN(TestWineDesktop)
#include "tst_winedesktop.moc"
