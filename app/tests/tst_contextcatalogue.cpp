#include <osfixture.h>

#include <context.h>
#include <osregistry.h>
#include <sim/simfolders.h>
#include <vmappsetting.h>
#include <vmprogramcontext.h>
#include <xenvironment.h>
#include <xplatform.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The context tells the program catalogue which installed games and tools have entries.
class TestContextCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void entriesMarkInstalledPrograms();

private:
    QTemporaryDir m_appFolder;
    QTemporaryDir m_drive;
    OsFixture m_os;
};

void TestContextCatalogue::initTestCase()
{
    XPlatform::setApplicationPath(m_appFolder.path());
    m_os = OsFixture::install();
    m_os.world->folders().setDriveRoot(m_drive.path());
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");

    // One installed tool in the start menu, one game of the Battle.net uninstall entries.
    const QString chrome = m_drive.filePath("C/Apps/Chrome/chrome.exe");
    QDir().mkpath(QFileInfo(chrome).absolutePath());
    QFile exe(chrome);
    QVERIFY(exe.open(QIODevice::WriteOnly));
    exe.close();
    QVERIFY(exe.setPermissions(exe.permissions() | QFile::ExeOwner | QFile::ExeUser));
    const QString menu =
        m_drive.filePath("C/ProgramData/Microsoft/Windows/Start Menu/Programs/Chrome.desktop");
    QFile link(menu);
    QVERIFY(QDir().mkpath(QFileInfo(menu).absolutePath()));
    QVERIFY(link.open(QIODevice::WriteOnly));
    link.write("[Desktop Entry]\nName=Chrome\nExec=C:/Apps/Chrome/chrome.exe\n");
    link.close();
    const QString uninstall = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\"
                              "CurrentVersion\\Uninstall\\Overwatch";
    Os::registry().setValue(uninstall, "Publisher", "Blizzard Entertainment");
    Os::registry().setValue(uninstall, "DisplayName", "Overwatch");
    Os::registry().setValue(uninstall, "DisplayIcon", "C:\\Games\\Overwatch\\Overwatch.exe");

    VmProgramContext *catalogue = VmProgramContext::instance();
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    catalogue->startScan();
    // The loaders run on real threads; the merge and completion delays pass on the clock.
    QVERIFY(m_os.advanceUntil([&] { return !published.isEmpty(); }, 100, 60000));
    QCOMPARE(published.count(), 1);
    QCOMPARE(catalogue->gameApps().size(), 1);
    QCOMPARE(catalogue->toolApps().size(), 1);
}

void TestContextCatalogue::cleanupTestCase()
{
    VmProgramContext::destroyInstance();
}

void TestContextCatalogue::entriesMarkInstalledPrograms()
{
    Context *context = Context::instance();
    VmAppSetting *game = VmProgramContext::instance()->gameApps().at(0);
    VmAppSetting *tool = VmProgramContext::instance()->toolApps().at(0);
    QSignalSpy gameMarked(game, &VmAppSetting::hasSelectedChanged);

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

    context->deleteAppSetting("c:/games/overwatch/overwatch.exe", "KX271K");
    QVERIFY(!game->hasSelected());
    QVERIFY(tool->hasSelected());
    QCOMPARE(gameMarked.count(), 2);
    context->deleteAppSetting("c:/apps/chrome/chrome.exe", "KX271K");
    QVERIFY(!tool->hasSelected());
    context->clearSettings();
}

QTEST_MAIN(TestContextCatalogue)
#include "tst_contextcatalogue.moc"
