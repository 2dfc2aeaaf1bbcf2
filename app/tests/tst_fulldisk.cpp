// Every file the program writes, written when the disk is full: the old file stays whole, and
// the failure is told (to the caller where it asks, and in the log). The program's folders
// (application, configuration, data) lie on one small file system of the test's own.
#include <appfixture.h>
#include <fulldisk.h>
#include <logcapture.h>
#include <monitorworld.h>
#include <testfiles.h>

#include <context.h>
#include <mccsmonitormanager.h>
#include <native/nativeregistry.h>
#include <os.h>
#include <ossettingsformat.h>
#include <xanalyticsqueue.h>
#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xlogger.h>
#include <xplatform.h>
#include <xs.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

using MonitorWorld::kx;

namespace {

constexpr qint64 kDiskSize = 4 * 1024 * 1024;
constexpr int kTimeout = 10000;

FullDisk &disk()
{
    static FullDisk fileSystem(kDiskSize);
    return fileSystem;
}

// Before main, before any thread: the mounts of the test's own, the disk, and the user's
// folders on it (Qt reads them once, at the first use).
const bool g_folders = [] {
    if (!FullDisk::enterPrivateMounts() || !disk().isValid())
        return false;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk().path("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk().path("data")));
    return true;
}();

// A line longer than a page: the room a file has left in its last page does not take it.
QString longText()
{
    return QString(8192, QLatin1Char('x'));
}

// The files below folder, hidden ones too; the disk's filler left out.
QStringList filesIn(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() != QLatin1String(".filler"))
            files.append(QDir(folder).relativeFilePath(path));
    }
    files.sort();
    return files;
}

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

public:
    // One writer of the program: what it writes with room (the old file), then again on the
    // full disk.
    struct Writer
    {
        // With room: writes the old file; its path.
        std::function<QString(TestFullDisk &)> prepare;
        // On the full disk: writes again; whether the caller was told it failed (true where
        // the writer has no caller to tell but the log).
        std::function<bool(TestFullDisk &)> write;
        // The line in the log.
        QString line;
    };

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writerKeepsItsOldFile_data();
    void writerKeepsItsOldFile();
    void settingChangedOnAFullDiskIsKept_data();
    void settingChangedOnAFullDiskIsKept();

private:
    QString registryFile() const { return disk().path("config/Velmar/registry.json"); }
    XLogger *logger() const { return XEnvironmentPrivate::instance()->logger.get(); }
    // The program's daily log of today.
    QString logFile() const
    {
        return XEnvironment::homePath() + "/log/Arcwell-" +
               Os::clock().wallTime().date().toString("yyyy-MM-dd") + ".log";
    }

    AppFixture m_app;
    // Everything logged from the start on, what the logger says of itself among it: the
    // logger sends that to the handler before it, this one. It outlives the logger (which
    // lives to the end of the process), so it is never deleted; and being the one capture
    // (they do not nest), no test makes another.
    LogCapture *m_wholeLog = nullptr;
    std::unique_ptr<NativeRegistry> m_registry;
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<XAnalyticsQueue> m_queue;
};

Q_DECLARE_METATYPE(TestFullDisk::Writer)

void TestFullDisk::initTestCase()
{
    if (!g_folders)
        QSKIP(qPrintable(disk().skipReason()));
    m_wholeLog = new LogCapture;
    m_app.install();
    QVERIFY(QDir().mkpath(disk().path("app")));
    XPlatform::setApplicationPath(disk().path("app"));
    QVERIFY(m_app.start());
    QVERIFY(XEnvironment::homePath().startsWith(disk().path()));
    QVERIFY(QSettings().fileName().startsWith(disk().path()));
}

void TestFullDisk::init()
{
    m_app.reset();
}

void TestFullDisk::cleanup()
{
    disk().makeRoom();
    m_queue.reset();
    m_owner.reset();
    m_registry.reset();
    XEnvironment::envRef("app.auto_start.arg") = QString();
    // The lines the log kept for later reach it now: the next test starts with a log that
    // takes lines.
    logger()->flush();
}

void TestFullDisk::writerKeepsItsOldFile_data()
{
    QTest::addColumn<Writer>("writer");

    QTest::newRow("registry file") << Writer{
        [](TestFullDisk &t) {
            t.m_registry = std::make_unique<NativeRegistry>(t.registryFile(), disk().path("dmi"),
                                                            disk().path("config/autostart"));
            t.m_registry->setValue("HKCU\\Software\\Velmar\\Arcwell", "kept",
                                   QStringLiteral("old"));
            return t.registryFile();
        },
        [](TestFullDisk &t) {
            return !t.m_registry->setValue("HKCU\\Software\\Velmar\\Arcwell", "kept",
                                           QStringLiteral("new"));
        },
        "[FAIL] can't write registry file: \"" + disk().path("config/Velmar/registry.json")};

    QTest::newRow("settings store")
        << Writer{[](TestFullDisk &t) {
                      t.m_app.context->setSetting("fullDisk/kept", "old");
                      return QSettings().fileName();
                  },
                  [](TestFullDisk &t) {
                      t.m_app.context->setSetting("fullDisk/kept", "new");
                      // This run keeps the change.
                      return QSettings().value("fullDisk/kept").toString() == "new";
                  },
                  "[FAIL] can't write settings store:"};

    QTest::newRow("game entries") << Writer{
        [](TestFullDisk &t) {
            t.m_app.context->addNewAppSetting({{"modelName", "KX271K"},
                                               {"colorMode", "FPS1"},
                                               {"executable", "c:/a.exe"},
                                               {"appType", "game"}});
            return Context::settingFilesPath() + "/appSettings";
        },
        [](TestFullDisk &t) {
            t.m_app.context->addNewAppSetting({{"modelName", "KX271K"},
                                               {"colorMode", "FPS2"},
                                               {"executable", "c:/b.exe"},
                                               {"appType", "game"}});
            return true;
        },
        "[Context] saveAppSettings Error:  \"" + disk().path("app/SettingFiles/appSettings")};

    QTest::newRow("gamer-slot memory") << Writer{
        [](TestFullDisk &t) {
            if (t.m_app.connectMonitors({kx("KX271K", "4b11", "VLM0000001")}) != 1)
                return QString();
            t.m_app.context->saveImportSettings({{"24", "first.mccs"}});
            return Context::settingFilesPath() + "/importSettings";
        },
        [](TestFullDisk &t) {
            t.m_app.context->saveImportSettings({{"24", "second.mccs"}});
            return true;
        },
        "[Context] saveImportSettings Error:  \"" + disk().path("app/SettingFiles/importSettings")};

    QTest::newRow("exported setting file")
        << Writer{[](TestFullDisk &t) {
                      if (t.m_app.connectMonitors({kx("KX271K")}) != 1)
                          return QString();
                      MCCSMonitorManager::instance()->exportMCCS(disk().path("export/Custom"), 0);
                      return disk().path("export/Custom.mccs");
                  },
                  [](TestFullDisk &) {
                      MCCSMonitorManager *manager = MCCSMonitorManager::instance();
                      QSignalSpy failed(manager, &MCCSMonitorManager::exportFileFailed);
                      manager->exportMCCS(disk().path("export/Custom"), 0);
                      return failed.size() == 1 && manager->getExportedData().isEmpty();
                  },
                  "[FAIL] [MCCSMonitorManager] exportMCCS: file not written \"" +
                      disk().path("export/Custom.mccs")};

    QTest::newRow("analytics queue")
        << Writer{[](TestFullDisk &t) {
                      t.m_owner = std::make_unique<QObject>();
                      XAnalyticsQueue::Policy policy;
                      policy.fileName = "MatomoAnalytics.log";
                      policy.clientKey = "_id";
                      t.m_queue = std::make_unique<XAnalyticsQueue>(t.m_owner.get(), policy);
                      t.m_queue->running.set(true);
                      // Nobody listens; the upload waits on the clock, which stands.
                      t.m_queue->endpoint.set(QUrl("http://127.0.0.1:9/matomo.php"));
                      t.m_queue->token.set("token");
                      t.m_queue->updateActive();
                      t.m_queue->post({{"e_c", "before"}});
                      t.m_queue->dispatch()->flush();
                      return t.m_queue->filePath();
                  },
                  [](TestFullDisk &t) {
                      t.m_queue->post({{"e_c", longText()}});
                      t.m_queue->dispatch()->flush();
                      return true;
                  },
                  "[FAIL] can't write analytics file: \"" +
                      disk().path("data/Velmar/Arcwell/MatomoAnalytics.log")};

    QTest::newRow("autostart entry") << Writer{
        [](TestFullDisk &t) {
            auto registry = std::make_shared<NativeRegistry>(t.registryFile(), disk().path("dmi"),
                                                             disk().path("config/autostart"));
            Os::setRegistry(registry);
            XEnvironment::envRef("app.auto_start.arg") = QStringLiteral("--first");
            if (!XPlatform::setAutoStartEnabled(true))
                return QString();
            const QStringList entries =
                QDir(disk().path("config/autostart")).entryList(QDir::Files);
            return entries.size() == 1 ? disk().path("config/autostart/" + entries.first())
                                       : QString();
        },
        [](TestFullDisk &t) {
            XEnvironment::envRef("app.auto_start.arg") = QStringLiteral("--second");
            const int said = t.m_wholeLog->count("[FAIL] can't enable auto start:");
            return !XPlatform::setAutoStartEnabled(true) &&
                   t.m_wholeLog->count("[FAIL] can't enable auto start:") == said + 1;
        },
        "[FAIL] can't write autostart entry:"};

    QTest::newRow("log zip") << Writer{
        [](TestFullDisk &) {
            const QString zip = disk().path("export/logs.zip");
            return XS::saveData(zip, "an older export") ? zip : QString();
        },
        [](TestFullDisk &) {
            std::atomic<int> outcome{-1};
            XPlatform::takeLog(disk().path("export/logs.zip"),
                               [&outcome](bool ok) { outcome = ok ? 1 : 0; });
            return QTest::qWaitFor([&] { return outcome != -1; }, kTimeout) && outcome == 0;
        },
        "[FAIL] can't close log zip \"" + disk().path("export/logs.zip")};

    QTest::newRow("saved data") << Writer{
        [](TestFullDisk &) {
            const QString file = disk().path("data/Velmar/Arcwell/data/kept.json");
            return XS::saveData(file, "{\"kept\":\"old\"}") ? file : QString();
        },
        [](TestFullDisk &) {
            return !XS::saveData(disk().path("data/Velmar/Arcwell/data/kept.json"),
                                 "{\"kept\":\"new\"}");
        },
        "[FAIL] can't write to file: \"" + disk().path("data/Velmar/Arcwell/data/kept.json")};

    // Said once, on standard error: the log cannot say it itself.
    QTest::newRow("daily log") << Writer{
        [](TestFullDisk &t) {
            qWarning() << "[FAIL] a line written while there is room";
            t.logger()->flush();
            return t.logFile();
        },
        [](TestFullDisk &t) {
            qWarning().noquote() << "[FAIL] a line the disk has no room for:" << longText();
            t.logger()->flush();
            // Not said again.
            qWarning() << "[FAIL] a line after it";
            t.logger()->flush();
            return true;
        },
        "[FAIL] log file can't be written: " + disk().path("data/Velmar/Arcwell/log/Arcwell-")};
}

void TestFullDisk::writerKeepsItsOldFile()
{
    QFETCH(Writer, writer);
    const QString file = writer.prepare(*this);
    QVERIFY(!file.isEmpty());
    QVERIFY2(file.startsWith(disk().path()), qPrintable(file));
    const QByteArray old = TestFiles::read(file);
    QVERIFY2(!old.isEmpty(), qPrintable(file));
    const QStringList files = filesIn(disk().path());

    QVERIFY(disk().fill());
    const int said = m_wholeLog->count(writer.line);
    QVERIFY(writer.write(*this));
    QCOMPARE(m_wholeLog->count(writer.line), said + 1);
    QCOMPARE(TestFiles::read(file), old);
    // Nothing new beside it: no part of the new file, no lock file.
    QCOMPARE(filesIn(disk().path()), files);
}

// The disk fills while the program runs and the user turns "Run when my PC starts" off, then
// room comes back: the change holds all the while (reads answer with it), reaches the store by
// the retry 10 s on or at the program's exit, and the next start does not make the log-on
// entry again.
void TestFullDisk::settingChangedOnAFullDiskIsKept_data()
{
    QTest::addColumn<bool>("atExit");
    QTest::newRow("by the retry") << false;
    QTest::newRow("at exit") << true;
}

void TestFullDisk::settingChangedOnAFullDiskIsKept()
{
    QFETCH(bool, atExit);
    // No log-on entry yet (an earlier test's goes).
    QVERIFY(QDir(disk().path("config/autostart")).removeRecursively());
    auto registry = std::make_shared<NativeRegistry>(registryFile(), disk().path("dmi"),
                                                     disk().path("config/autostart"));
    Os::setRegistry(registry);
    const QString store = QSettings().fileName();
    m_app.context->setAutoLaunch(true);
    QVERIFY(TestFiles::read(store).contains("autoLaunch=true"));

    QVERIFY(disk().fill());
    const int said = m_wholeLog->count("[FAIL] can't write settings store:");
    m_app.context->setAutoLaunch(false);
    m_app.context->setSetting("fullDisk/second", 2);
    QCOMPARE(m_wholeLog->count("[FAIL] can't write settings store:"), said + 1);
    QVERIFY(TestFiles::read(store).contains("autoLaunch=true"));
    QCOMPARE(m_app.context->autoLaunch(), false);
    m_app.os.advance(OsSettingsFormat::kRetryDelayMs);
    QCOMPARE(m_app.context->autoLaunch(), false);

    disk().makeRoom();
    if (atExit) {
        QVERIFY(OsSettingsFormat::flush());
    } else {
        m_app.os.advance(OsSettingsFormat::kRetryDelayMs);
        QTRY_VERIFY(TestFiles::read(store).contains("autoLaunch=false"));
    }
    QVERIFY(!OsSettingsFormat::isWriteOwed());
    const QSettings::SettingsMap next = OsSettingsFormat::decode(TestFiles::read(store));
    QCOMPARE(next.value("autoLaunch"), QVariant("false"));
    QCOMPARE(next.value("fullDisk/second"), QVariant("2"));
    // What the next start does with it: no log-on entry.
    m_app.context->applyAutoLaunch();
    QCOMPARE(QDir(disk().path("config/autostart")).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
