/*
 * Checks that the entries kept by Context and the programs listed by VmProgramContext agree, both
 * while running and after a restart. The first scan covers a simulated drive and registry, and
 * adding or deleting entries must then switch the selected mark of the program they name. The
 * other two tests put native services in place of simulated ones, add entries through the shared
 * Context, and load them into a second Context that plays the restarted program. The tests share
 * one fixture and one catalogue; cleanup brings the simulated services back after each of them.
 */
#include <appfixture.h>
#include <childprocess.h>
#include <linuxhome.h>
#include <programicons.h>
#include <testfiles.h>

#include <context.h>
#include <native/nativefolders.h>
#include <native/nativeprocesscontrol.h>
#include <native/nativeshelllinks.h>
#include <osfolders.h>
#include <osregistry.h>
#include <process.h>
#include <programinfo.h>
#include <sim/simfolders.h>
#include <vmappsetting.h>
#include <vmprogramcontext.h>
#include <vmprogramiconprovider.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// Returns the first app with exactly this display name, or nullptr when there is none, so callers
// check before use. The pointer is borrowed from the list.
const ProgramInfo *programNamed(const QList<ProgramInfo *> &apps, const QString &name)
{
    for (const ProgramInfo *app : apps) {
        if (app->displayName() == name)
            return app;
    }
    return nullptr;
}

} // namespace

// The context tells the program catalogue which installed games and tools have entries.
class TestContextCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    // Qt Test runs the slots in the order declared. This one reads the catalogue scanned in
    // initTestCase, so it has to stay ahead of nativeScanSurvivesRestart, which destroys that
    // catalogue.
    void entriesMarkInstalledPrograms();
    void mixedCaseEntrySurvivesRestart();
    void nativeScanSurvivesRestart();

private:
    AppFixture m_app;
    QTemporaryDir m_drive;
};

void TestContextCatalogue::initTestCase()
{
    m_app.install();
    m_app.os.world->folders().setDriveRoot(m_drive.path());
    QVERIFY(m_app.start());

    // One installed tool in the start menu, one game of the Battle.net uninstall entries.
    QVERIFY(
        TestFiles::write(m_drive.filePath("C/Apps/Chrome/chrome.exe"), {}, TestFiles::kExecutable));
    // The Exec path C:/Apps/Chrome/chrome.exe stands for C/Apps/Chrome/chrome.exe below the drive
    // root, the file written just before.
    QVERIFY(TestFiles::write(
        m_drive.filePath("C/ProgramData/Microsoft/Windows/Start Menu/Programs/Chrome.desktop"),
        "[Desktop Entry]\nName=Chrome\nExec=C:/Apps/Chrome/chrome.exe\n"));
    // The game exists only as registry values: no Overwatch.exe is written to the drive, yet the
    // scan must list it.
    const QString uninstall = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\"
                              "CurrentVersion\\Uninstall\\Overwatch";
    Os::registry().setValue(uninstall, "Publisher", "Blizzard Entertainment");
    Os::registry().setValue(uninstall, "DisplayName", "Overwatch");
    Os::registry().setValue(uninstall, "DisplayIcon", "C:\\Games\\Overwatch\\Overwatch.exe");

    VmProgramContext *catalogue = VmProgramContext::instance();
    // The spy is set up before the scan, which must announce the finished list once, not once for
    // each program.
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    QVERIFY(m_app.scan());
    QCOMPARE(published.count(), 1);
    // Exactly one program of each kind lets entriesMarkInstalledPrograms take them with at(0).
    QCOMPARE(catalogue->gameApps().size(), 1);
    QCOMPARE(catalogue->toolApps().size(), 1);
}

void TestContextCatalogue::cleanupTestCase()
{
    VmProgramContext::destroyInstance();
}

void TestContextCatalogue::cleanup()
{
    // Back to the simulated computer of the scan.
    m_app.reset();
    // Set again after the reset, as in initTestCase, so that the next test finds the same drive.
    m_app.os.world->folders().setDriveRoot(m_drive.path());
}

void TestContextCatalogue::entriesMarkInstalledPrograms()
{
    Context *context = Context::instance();
    VmAppSetting *game = VmProgramContext::instance()->gameApps().at(0);
    VmAppSetting *tool = VmProgramContext::instance()->toolApps().at(0);
    QSignalSpy gameMarked(game, &VmAppSetting::hasSelectedChanged);

    // The entry writes its path with forward slashes, the registry value with backslashes; both
    // must lead to the same program.
    context->addNewAppSetting({{"modelName", "KX271K"},
                               {"colorMode", "FPS1"},
                               {"executable", "C:/Games/Overwatch/Overwatch.exe"},
                               {"appType", "game"}});
    QVERIFY(game->hasSelected());
    QVERIFY(!tool->hasSelected());
    context->addNewAppSetting({{"modelName", "KX271K"},
                               {"colorMode", "Movie"},
                               {"executable", "C:/Apps/Chrome/chrome.exe"},
                               {"appType", "tool"}});
    QVERIFY(tool->hasSelected());

    // Deleting by the lower-case path must find the entry that was added with capitals.
    context->deleteAppSetting("c:/games/overwatch/overwatch.exe", "KX271K");
    QVERIFY(!game->hasSelected());
    QVERIFY(tool->hasSelected());
    // One change to selected and one back make two; adding the tool entry must not signal on the
    // game.
    QCOMPARE(gameMarked.count(), 2);
    context->deleteAppSetting("c:/apps/chrome/chrome.exe", "KX271K");
    QVERIFY(!tool->hasSelected());
    context->clearSettings();
}

// A game whose path has capitals, on a disk that minds letter case: the entry keeps the path
// in lower case, as Windows lets it, yet after a restart the program is there, shows its icon
// and starts.
void TestContextCatalogue::mixedCaseEntrySurvivesRestart()
{
    SKIP_CHILD_UNDER_TSAN();
    QTemporaryDir dir;
    LinuxHome machine(dir.filePath("machine"));
    QVERIFY(machine.ready());
    Os::setFolders(std::make_shared<NativeFolders>());
    Os::setProcessControl(std::make_shared<NativeProcessControl>());
    const QString game = machine.home + "/Steam Library/steamapps/common/Game/Game.x86_64";
    const QString marker = dir.filePath("started");
    // The script writes its own path, $0, to a .tmp file and then renames it. The marker thus
    // appears only when complete; written directly, it could be seen and read while still empty.
    QVERIFY(TestFiles::write(game,
                             ("#!/bin/sh\necho \"$0\" > '" + marker + ".tmp' && mv '" + marker +
                              ".tmp' '" + marker + "'\n")
                                 .toUtf8(),
                             TestFiles::kExecutable));

    // As the colour-mode dialog adds the program picked in the file dialog.
    Context *context = Context::instance();
    context->addNewAppSetting({{"modelName", "KX271K"},
                               {"colorMode", "FPS1"},
                               {"appType", "game"},
                               {"executable", game},
                               {"ignoreExeFullPath", false}});
    QCOMPARE(context->gameAppSettings().size(), 1);
    QCOMPARE(context->gameAppSettings().at(0)->executable(), game.toLower());

    // This Context is separate from the shared one and owned by the test, so the entries reach it
    // only through loadAppSettings, from what the first one saved.
    std::unique_ptr<Context> restarted(Context::createContext());
    restarted->loadAppSettings();
    QCOMPARE(restarted->gameAppSettings().size(), 1);
    const VmAppSetting *entry = restarted->gameAppSettings().at(0);
    QCOMPARE(entry->executable(), game.toLower());
    QVERIFY(entry->appExist());
    VmProgramIconProvider provider;
    // An icon address alone proves little, so it is put through the provider and the resulting
    // picture is checked.
    QVERIFY(ProgramIcons::isVisible(ProgramIcons::iconOf(provider, QUrl(entry->icon()))));

    // What starts is the file on disk.
    QCOMPARE(Os::folders().onDisk(entry->executable()), game);
    QVERIFY(Process::startProgramAsUser(Os::folders().onDisk(entry->executable()), {}));
    // The program runs as a separate process, so its marker is polled for, up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    // The script reports the path it was started by, which must have its capitals; trimmed drops
    // the newline that echo adds.
    QCOMPARE(TestFiles::read(marker).trimmed(), game.toUtf8());
}

// A scan of a home folder as Linux lays it out lists every program once; entries for two of
// them (a game in a folder with capitals, picked in the file dialog, and a Flatpak program, as
// the list offers it) are there after a restart, with their programs found and their icons.
void TestContextCatalogue::nativeScanSurvivesRestart()
{
    QTemporaryDir dir;
    LinuxHome machine(dir.filePath("machine"));
    QVERIFY(machine.ready());
    QVERIFY(machine.addPrograms());
    Os::setFolders(std::make_shared<NativeFolders>());
    Os::setShellLinks(std::make_shared<NativeShellLinks>());
    // The old catalogue holds the simulated programs. Dropping it makes the names compared below
    // come from this scan alone.
    VmProgramContext::destroyInstance();
    QVERIFY(m_app.scan());
    VmProgramContext *catalogue = VmProgramContext::instance();
    QStringList names;
    for (const ProgramInfo *app : catalogue->allApps())
        names.append(app->displayName());
    // List equality minds order and count, so a missing, repeated or misplaced program fails here.
    QCOMPARE(names, LinuxHome::programNames());

    const ProgramInfo *game = programNamed(catalogue->allApps(), "Star Hopper");
    const ProgramInfo *notes = programNamed(catalogue->allApps(), "Notes");
    QVERIFY(game && notes);
    QCOMPARE(game->desktopTarget(), machine.mixedCaseProgram());
    Context *context = Context::instance();
    context->addNewAppSetting({{"modelName", "KX271K"},
                               {"colorMode", "FPS1"},
                               {"appType", "game"},
                               {"executable", game->desktopTarget()},
                               {"ignoreExeFullPath", false}});
    // The tool entry takes its name and icon from the list and passes its target as a list of
    // executables, where the game entry gives a single path.
    context->addNewAppSetting({{"modelName", "KX271K"},
                               {"colorMode", "Movie"},
                               {"appType", "tool"},
                               {"displayName", notes->displayName()},
                               {"iconUrl", notes->iconUrl().toString()},
                               {"executableList", QStringList{notes->desktopTarget()}},
                               {"ignoreExeFullPath", false},
                               {"platform", 6}});

    std::unique_ptr<Context> restarted(Context::createContext());
    restarted->loadAppSettings();
    QCOMPARE(restarted->gameAppSettings().size(), 1);
    QCOMPARE(restarted->toolAppSettings().size(), 1);
    VmProgramIconProvider provider;
    // Both at(0) calls rely on the size checks above.
    for (const VmAppSetting *entry :
         {restarted->gameAppSettings().at(0), restarted->toolAppSettings().at(0)}) {
        QVERIFY2(entry->appExist(), qPrintable(entry->executable()));
        QVERIFY2(ProgramIcons::isVisible(ProgramIcons::iconOf(provider, QUrl(entry->icon()))),
                 qPrintable(entry->icon()));
    }
    QCOMPARE(restarted->toolAppSettings().at(0)->displayName(), QStringLiteral("Notes"));
    // The scan gave the path with capitals; the reloaded entry must still lead back to that very
    // file.
    QCOMPARE(Os::folders().onDisk(restarted->gameAppSettings().at(0)->executable()),
             machine.mixedCaseProgram());
    // Work still running on the global pool ends here, before the restarted Context and the
    // temporary home folder are destroyed.
    QThreadPool::globalInstance()->waitForDone();
}

QTEST_MAIN(TestContextCatalogue)
#include "tst_contextcatalogue.moc"
