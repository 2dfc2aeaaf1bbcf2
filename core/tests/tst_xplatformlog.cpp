#include <childprocess.h>
#include <fulldisk.h>
#include <logcapture.h>
#include <osfixture.h>

#include <karchivedirectory.h>
#include <karchivefile.h>
#include <kzip.h>
#include <sim/simfileops.h>
#include <testfiles.h>
#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xlogger.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

// ThreadSanitizer cannot follow the start of child processes in a program with threads:
// there the zip files are read back with the program's own reader instead of Python's.
#if defined(__SANITIZE_THREAD__)
constexpr bool kChildProcesses = false;
#else
constexpr bool kChildProcesses = true;
#endif

namespace {

// Before main: every thread of the test (the pool's that packs the log among them) sees what
// FullDisk mounts.
const bool g_privateMounts = FullDisk::enterPrivateMounts();

struct ZipEntry
{
    QByteArray content;
    bool utf8Flag = false;
};

void readWithKZip(const KArchiveDirectory *dir, const QString &prefix,
                  QMap<QString, ZipEntry> &entries)
{
    for (const QString &name : dir->entries()) {
        const KArchiveEntry *entry = dir->entry(name);
        if (entry->isDirectory()) {
            readWithKZip(static_cast<const KArchiveDirectory *>(entry), prefix + name + '/',
                         entries);
            continue;
        }
        std::unique_ptr<QIODevice> device(static_cast<const KArchiveFile *>(entry)->createDevice());
        entries.insert(prefix + name, {device ? device->readAll() : QByteArray(), false});
    }
}

// The entries of a zip file as Python's zipfile reads them, by name.
QMap<QString, ZipEntry> readZip(const QString &path)
{
    if (!kChildProcesses) {
        QMap<QString, ZipEntry> entries;
        KZip zip(path);
        if (zip.open(QIODevice::ReadOnly))
            readWithKZip(zip.directory(), QString(), entries);
        return entries;
    }
    const ChildProcess::Result python =
        ChildProcess::python("import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "for i in z.infolist():\n"
                             "    print(i.filename.encode('utf-8').hex(), i.flag_bits & 0x800,"
                             " '=' + z.read(i).hex())\n",
                             {path});
    QMap<QString, ZipEntry> entries;
    if (!python.ok())
        return entries;
    for (const QByteArray &line : python.out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3)
            entries.insert(QString::fromUtf8(QByteArray::fromHex(f.at(0))),
                           {QByteArray::fromHex(f.at(2).mid(1)), f.at(1) != "0"});
    }
    return entries;
}

// The outcome of one packing, handed over from the pool thread.
struct Outcome
{
    std::mutex mutex;
    bool called = false;
    bool ok = false;
    bool onMainThread = true;

    std::function<void(bool)> callback()
    {
        return [this](bool result) {
            std::lock_guard lock(mutex);
            ok = result;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            called = true;
        };
    }
    bool done()
    {
        std::lock_guard lock(mutex);
        return called;
    }
};

} // namespace

class TestXPlatformLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void packsTheLogFolder();
    void packsWhileTheLoggerWrites();
    void unwritableZipFails();
    void linkAtTheZipIsReplaced();
    void linksInTheLogFolderAreLeftOut();
    void fullDiskLeavesNoHalfZip_data();
    void fullDiskLeavesNoHalfZip();
    void unreadableLogFails();
    void noCallbackIsFine();

private:
    QString logFolder() const { return XEnvironment::homePath() + "/log"; }
    OsFixture m_os;
    QTemporaryDir m_out;
};

void TestXPlatformLog::initTestCase()
{
    XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                             QStringLiteral("1.0.39.0"));
}

void TestXPlatformLog::cleanupTestCase()
{
    XEnvironmentPrivate::destroy();
}

void TestXPlatformLog::init()
{
    m_os = OsFixture::install();
    QDir(logFolder() + "/sub").removeRecursively();
}

void TestXPlatformLog::packsTheLogFolder()
{
    const QString unicodeName = QString::fromUtf8("Prüfung-日志.log");
    QVERIFY(
        TestFiles::write(logFolder() + "/Arcwell-2026-12-14.log", "I 10:00:00.000 yesterday\n"));
    QVERIFY(TestFiles::write(logFolder() + "/" + unicodeName, "umlaut\n"));
    QVERIFY(TestFiles::write(logFolder() + "/sub/inner.log", "inner\n"));
    QVERIFY(TestFiles::write(logFolder() + "/sub/deeper/empty.txt", ""));
    qWarning() << "[FAIL] a line for today's file";
    QVERIFY(XEnvironmentPrivate::instance()->logger->dispatch()->flush());
    const QString today =
        "Arcwell-" + m_os.clock->wallTime().date().toString("yyyy-MM-dd") + ".log";
    QVERIFY(QFile::exists(logFolder() + "/" + today));

    const QString zip = m_out.filePath("logs.zip");
    Outcome outcome;
    LogCapture log;
    XPlatform::takeLog(zip, outcome.callback());
    QTRY_VERIFY(outcome.done());
    QVERIFY(outcome.ok);
    QVERIFY(!outcome.onMainThread);
    QVERIFY(log.contains("take log: \"" + zip + "\""));

    const QMap<QString, ZipEntry> entries = readZip(zip);
    QVERIFY2(entries.keys().contains(today), qPrintable(entries.keys().join(", ")));
    QCOMPARE(entries.value("Arcwell-2026-12-14.log").content,
             QByteArray("I 10:00:00.000 yesterday\n"));
    QCOMPARE(entries.value("sub/inner.log").content, QByteArray("inner\n"));
    QVERIFY(entries.contains("sub/deeper/empty.txt"));
    QVERIFY(entries.value(today).content.contains("a line for today's file"));
    // The name is stored as UTF-8; libzip marks such names with the UTF-8 flag.
    QVERIFY(entries.contains(unicodeName));
    QCOMPARE(entries.value(unicodeName).content, QByteArray("umlaut\n"));
    if (kChildProcesses)
        QVERIFY(entries.value(unicodeName).utf8Flag);
    // Files only: no entries for the folders.
    QVERIFY(!entries.contains("sub/"));

    if (!kChildProcesses)
        return;
    const ChildProcess::Result unzip = ChildProcess::run("unzip", {"-l", zip});
    QVERIFY(unzip.finished);
    QVERIFY(unzip.out.contains("sub/inner.log"));
}

void TestXPlatformLog::packsWhileTheLoggerWrites()
{
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            qInfo() << "busy line" << i;
            std::this_thread::yield();
        }
    });
    Outcome first;
    Outcome second;
    // Two exports at once, to different files.
    XPlatform::takeLog(m_out.filePath("a.zip"), first.callback());
    XPlatform::takeLog(m_out.filePath("b.zip"), second.callback());
    QTRY_VERIFY(first.done() && second.done());
    stop = true;
    writer.join();
    QVERIFY(first.ok && second.ok);
    QVERIFY(!readZip(m_out.filePath("a.zip")).isEmpty());
    QVERIFY(!readZip(m_out.filePath("b.zip")).isEmpty());
}

void TestXPlatformLog::unwritableZipFails()
{
    Outcome outcome;
    LogCapture log;
    const QString zip = m_out.filePath("missing/folder/logs.zip");
    XPlatform::takeLog(zip, outcome.callback());
    QTRY_VERIFY(outcome.done());
    QVERIFY(!outcome.ok);
    QVERIFY(log.contains("[FAIL] can't open log zip file \"" + zip + "\""));
    QVERIFY(!QFile::exists(zip));
}

// Somebody put a link where the user saves the export: the link is replaced by the zip, and
// the file it led to keeps what it held.
void TestXPlatformLog::linkAtTheZipIsReplaced()
{
    QVERIFY(
        TestFiles::write(logFolder() + "/Arcwell-2026-12-14.log", "I 10:00:00.000 yesterday\n"));
    const QString target = m_out.filePath("important.pdf");
    QVERIFY(TestFiles::write(target, "the user's own"));
    const QString zip = m_out.filePath("linked.zip");
    QFile::remove(zip);
    QVERIFY(QFile::link(target, zip));
    Outcome outcome;
    XPlatform::takeLog(zip, outcome.callback());
    QTRY_VERIFY(outcome.done());
    QVERIFY(outcome.ok);
    QCOMPARE(TestFiles::read(target), QByteArray("the user's own"));
    QVERIFY(!QFileInfo(zip).isSymLink());
    QCOMPARE(readZip(zip).value("Arcwell-2026-12-14.log").content,
             QByteArray("I 10:00:00.000 yesterday\n"));
}

// Links put in the log folder (to a key file, to a folder of keys) are not followed: the zip
// the user sends holds the log files only, never what a link leads to.
void TestXPlatformLog::linksInTheLogFolderAreLeftOut()
{
    QVERIFY(
        TestFiles::write(logFolder() + "/Arcwell-2026-12-14.log", "I 10:00:00.000 yesterday\n"));
    QVERIFY(TestFiles::write(logFolder() + "/sub/inner.log", "inner\n"));
    const QString key = m_out.filePath("keys/id_ed25519");
    QVERIFY(TestFiles::write(key, "PRIVATE KEY"));
    QFile::remove(logFolder() + "/key.log");
    QFile::remove(logFolder() + "/sub/keys");
    QVERIFY(QFile::link(key, logFolder() + "/key.log"));
    QVERIFY(QFile::link(m_out.filePath("keys"), logFolder() + "/sub/keys"));

    const QString zip = m_out.filePath("links.zip");
    Outcome outcome;
    LogCapture log;
    XPlatform::takeLog(zip, outcome.callback());
    QTRY_VERIFY(outcome.done());
    QFile::remove(logFolder() + "/key.log");
    QVERIFY(outcome.ok);
    const QMap<QString, ZipEntry> entries = readZip(zip);
    QCOMPARE(entries.value("sub/inner.log").content, QByteArray("inner\n"));
    QVERIFY2(!entries.contains("key.log") && !entries.contains("sub/keys/id_ed25519"),
             qPrintable(entries.keys().join(", ")));
    for (const ZipEntry &entry : entries)
        QVERIFY(!entry.content.contains("PRIVATE KEY"));
    QCOMPARE(TestFiles::read(key), QByteArray("PRIVATE KEY"));
    // Said once, so that whoever reads the zip knows what is not in it.
    QCOMPARE(log.count("[FAIL] file not read: " + logFolder() + "/key.log (a link)"), 1);
}

void TestXPlatformLog::fullDiskLeavesNoHalfZip_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("a new file") << QByteArray();
    QTest::newRow("over an older export") << QByteArray("an older export");
}

// The export goes to a disk without room for it: the export fails, and there is no zip of
// part of the logs, nor anything else new, at the place; an older file there stays.
void TestXPlatformLog::fullDiskLeavesNoHalfZip()
{
    QFETCH(QByteArray, before);
    FullDisk disk;
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    // More than the disk can take once packed: random bytes do not compress.
    QByteArray noise(600 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    QVERIFY(TestFiles::write(logFolder() + "/sub/large.log", noise));
    const QString zip = disk.path("logs.zip");
    if (!before.isEmpty())
        QVERIFY(TestFiles::write(zip, before));
    QVERIFY(disk.fill());

    Outcome outcome;
    LogCapture log;
    XPlatform::takeLog(zip, outcome.callback());
    QTRY_VERIFY(outcome.done());
    QVERIFY(!outcome.ok);
    QVERIFY(log.contains("[FAIL] can't close log zip \"" + zip + "\""));
    QCOMPARE(QFileInfo::exists(zip), !before.isEmpty());
    QCOMPARE(TestFiles::read(zip), before);
    QCOMPARE(disk.files(), before.isEmpty() ? QStringList() : QStringList{"logs.zip"});
}

void TestXPlatformLog::unreadableLogFails()
{
    QVERIFY(TestFiles::write(logFolder() + "/sub/broken.log", "cannot be read\n"));
    m_os.world->fileOps().fail(SimFileOps::Open, "*/broken.log");
    Outcome outcome;
    LogCapture log;
    const QString zip = m_out.filePath("broken.zip");
    XPlatform::takeLog(zip, outcome.callback());
    QTRY_VERIFY(outcome.done());
    QVERIFY(!outcome.ok);
    QVERIFY(log.contains("[FAIL] can't add common logs to \"" + zip + "\""));
    // Not a zip of part of the logs.
    QVERIFY(!QFileInfo::exists(zip));
}

void TestXPlatformLog::noCallbackIsFine()
{
    const QString zip = m_out.filePath("quiet.zip");
    LogCapture log;
    XPlatform::takeLog(zip, {});
    QTRY_VERIFY(log.contains("take log: \"" + zip + "\""));
    // The archive is there once it is whole: wait for that, then read it once (each read
    // starts python, far too slow to poll under a sanitizer).
    QTRY_VERIFY(QFileInfo(zip).size() > 0);
    QVERIFY(!readZip(zip).isEmpty());
}

QTEST_GUILESS_MAIN(TestXPlatformLog)
#include "tst_xplatformlog.moc"
