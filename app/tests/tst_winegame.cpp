#include <appfixture.h>
#include <logcapture.h>
#include <winecommands.h>

#include <context.h>
#include <native/nativedesktop.h>
#include <native/nativefolders.h>
#include <native/nativeprocesscontrol.h>
#include <native/nativeregistry.h>
#include <native/nativewineregistry.h>
#include <sim/simmonitorbus.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kTimeout = 60000;
constexpr int kPictureMode = 0xDC;
const QString kModel = QStringLiteral("KX271K");
const QString kUninstall =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

} // namespace

// Auto game mode with the real Wine of the machine (Debian's wine64): one prefix made for the
// run by wineboot in the private home's ~/.wine, Wine's own programs run in it on an X server
// with a window manager (openbox), the native desktop and processes, one simulated monitor.
// Run where Wine is installed (scripts/deps.sh), which it must be: nothing here is skipped.
class TestWineGame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // The prefix's registry as wineboot and "wine reg" write it.
    void prefixRegistry();
    // A program a launcher starts (cmd.exe starts it as launchers do, by a bare name from its
    // own folder): the file Wine mapped.
    void launcherStartedProgram();
    // Wine's own notepad as a game: its window in front, and its end.
    void notepadInFront();

private:
    // Runs a Wine command in the prefix to its end; false when it fails.
    bool wine(const QString &program, const QStringList &arguments, bool onDisplay = false,
              int timeoutMs = 120000)
    {
        return WineCommands::run(m_prefix, program, arguments, onDisplay ? m_display : QString(),
                                 timeoutMs);
    }
    QProcessEnvironment wineEnvironment(bool onDisplay) const
    {
        return WineCommands::environment(m_prefix, onDisplay ? m_display : QString());
    }

    QString m_prefix;
    QString m_display;
    std::shared_ptr<NativeDesktop> m_desktop;
    AppFixture m_app;
};

void TestWineGame::initTestCase()
{
    const QStringList missing = WineCommands::missing();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    m_display = qEnvironmentVariable("DISPLAY");
    QVERIFY2(!m_display.isEmpty(), "runs on an X server with a window manager (xvfbrun.sh --wm)");
    // The default prefix of the private home, as a user's first Wine program makes it.
    m_prefix = QDir::homePath() + "/.wine";
    QVERIFY(!QFileInfo::exists(m_prefix));
    QVERIFY(WineCommands::boot(m_prefix));
    QVERIFY(QFileInfo(m_prefix + "/system.reg").isFile());

    QVERIFY(m_app.start());
    m_desktop = std::make_shared<NativeDesktop>();
    QTRY_VERIFY(m_desktop->seesActivations());
}

void TestWineGame::cleanupTestCase()
{
    if (m_prefix.isEmpty())
        return;
    // The prefix goes with the run.
    WineCommands::removePrefix(m_prefix);
}

void TestWineGame::prefixRegistry()
{
    // Every file wineboot wrote reads whole.
    for (const char *name : {"system.reg", "user.reg"}) {
        NativeWineRegistry file(m_prefix + '/' + name, {});
        QVERIFY(file.isWineRegistry());
        QCOMPARE(file.damagedLine(), 0);
    }
    LogCapture log;
    NativeRegistry registry(QDir::homePath() + "/registry.json", QDir::homePath() + "/nodmi",
                            QDir::homePath() + "/autostart");
    QCOMPARE(registry.sourceFolders(), QStringList{m_prefix});
    QCOMPARE(registry.value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir")
                 .toString(),
             QStringLiteral("C:\\Program Files"));
    QVERIFY(registry.keyExists(kUninstall));
    QVERIFY(registry.keyExists("@HKCU\\Software\\Wine"));

    // A launcher's record, and text with control characters, as "wine reg" writes them; the
    // server saves by renaming a new file over the old one, which a refresh takes in.
    const QString game = kUninstall + "\\Harbor Lights Example";
    const QString text = QStringLiteral(u"a\u0007b\u0008c\u001bd\u000ce\u000bf");
    QVERIFY(wine("wine",
                 {"reg", "add", game, "/v", "DisplayName", "/d", "Harbor Lights Example", "/f"}));
    QVERIFY(wine("wine", {"reg", "add", game, "/v", "Comments", "/d", text, "/f"}));
    QVERIFY(wine("wine", {"reg", "add", game, "/reg:32", "/v", "Publisher", "/d",
                          "Blizzard Entertainment", "/f"}));
    QVERIFY(wine("wineserver", {"-w"}));
    QVERIFY(!registry.keyExists(game));
    registry.refresh();
    QCOMPARE(registry.value(game, "DisplayName").toString(),
             QStringLiteral("Harbor Lights Example"));
    QCOMPARE(registry.value(game, "Comments").toString(), text);
    QCOMPARE(registry
                 .value("HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\"
                        "Uninstall\\Harbor Lights Example",
                        "Publisher")
                 .toString(),
             QStringLiteral("Blizzard Entertainment"));
    QVERIFY2(!log.contains("[FAIL]"), qPrintable(log.texts().join('\n')));

    // The reader's fuzzing harness, which checks what it reads, takes these valid files.
    QProcess harness;
    harness.setProcessChannelMode(QProcess::MergedChannels);
    harness.start(qEnvironmentVariable("PRISMLANE_WINE_REGISTRY_HARNESS"),
                  {m_prefix + "/system.reg", m_prefix + "/user.reg"});
    QVERIFY(harness.waitForFinished(kTimeout));
    const QByteArray output = harness.readAll();
    QVERIFY2(harness.exitStatus() == QProcess::NormalExit && harness.exitCode() == 0,
             output.constData());
    QVERIFY2(output.contains("2 inputs replayed"), output.constData());
}

void TestWineGame::launcherStartedProgram()
{
    // cmd.exe calls CreateProcess with the file it found on the search path and the command
    // line as given: "notepad.exe", from the current folder C:\users.
    QProcess launcher;
    launcher.setProcessEnvironment(wineEnvironment(true));
    launcher.start(QStandardPaths::findExecutable("wine"),
                   {"cmd", "/c", "cd /d C:\\users && notepad.exe"});
    QVERIFY(launcher.waitForStarted());
    qint64 pid = 0;
    QString image;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const OsProcessControl::ProcessEntry &p : NativeProcessControl().processes()) {
                QFile cmdline(QString("/proc/%1/cmdline").arg(p.pid));
                if (cmdline.open(QIODevice::ReadOnly) &&
                    cmdline.readAll().startsWith(QByteArray("notepad.exe\0", 12))) {
                    pid = p.pid;
                    image = p.imagePath;
                    return true;
                }
            }
            return false;
        }(),
        kTimeout);
    QCOMPARE(QFileInfo(QString("/proc/%1/cwd").arg(pid)).canonicalFilePath(),
             QFileInfo(m_prefix + "/drive_c/users").canonicalFilePath());
    // A built-in program: the file Wine mapped is its own copy.
    QVERIFY2(image.endsWith("/notepad.exe") && QFileInfo(image).isFile() &&
                 !image.startsWith(m_prefix),
             qPrintable(image));
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(launcher.waitForFinished(kTimeout));
}

void TestWineGame::notepadInFront()
{
    // Native windows, processes, registry and folders; the monitor simulated.
    m_app.reset();
    Os::setDesktop(m_desktop);
    Os::setProcessControl(std::make_shared<NativeProcessControl>());
    Os::setFolders(std::make_shared<NativeFolders>());
    QVERIFY(m_app.connectKX271K());

    WatchingContext watching;
    Context *context = watching.context.get();
    ContextRecorder &recorder = *watching.recorder;
    // The program as the prefix has it, by its Windows path.
    context->addNewAppSetting({{"modelName", kModel},
                               {"colorMode", "FPS2"},
                               {"executable", "C:/windows/system32/notepad.exe"},
                               {"appType", "game"},
                               {"ignoreExeFullPath", false}});
    context->syncColorMode(kModel);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.completions() >= 1, kTimeout);
    QCOMPARE(recorder.colours(), QStringList{"KX271K:Standard"});

    // Started as a user starts it; the window manager puts its window in front.
    QProcess notepad;
    notepad.setProcessEnvironment(wineEnvironment(true));
    notepad.start(QStandardPaths::findExecutable("wine"), {"notepad"});
    QVERIFY(notepad.waitForStarted());
    const QStringList start{"start FPS2 notepad.exe 0"};
    QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses(), start, kTimeout);
    QCOMPARE(recorder.colours(), (QStringList{"KX271K:Standard", "KX271K:FPS2"}));
    QTRY_VERIFY_WITH_TIMEOUT(context->isGameRunning(), kTimeout);

    // It ends: its end is seen, and the desktop's mode comes back.
    const qint64 pid = WineCommands::processOf(m_prefix + "/drive_c/windows/system32/notepad.exe");
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses(), (start + QStringList{"stop FPS2 notepad.exe 0"}),
                              kTimeout);
    QVERIFY(!context->isGameRunning());
    QTRY_VERIFY_WITH_TIMEOUT((m_app.os.advance(500), recorder.colours().size() >= 3), kTimeout);
    QCOMPARE(recorder.colours(),
             (QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}));
    QCOMPARE(m_app.os.world->monitorBus().monitor(0).value(kPictureMode), 0x00u);
    // What started it (Wine's start.exe) is left to the server's end.
}

QTEST_MAIN(TestWineGame)
#include "tst_winegame.moc"
