// The native registry's own file when it is not what the registry wrote: the user's values
// are never lost to the next write.
#include <logcapture.h>
#include <native/nativeregistry.h>
#include <osfixture.h>
#include <sim/simfileops.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Velmar\\Arcwell");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

class TestNativeRegistryFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void damagedFileKeptAside_data();
    void damagedFileKeptAside();
    void unreadableFileNeverWrittenOver_data();
    void unreadableFileNeverWrittenOver();
    void goodFileRead();

private:
    std::unique_ptr<NativeRegistry> open();

    OsFixture m_os;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void TestNativeRegistryFile::init()
{
    m_os = OsFixture::install();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_dir->filePath("Velmar")));
    m_file = m_dir->filePath("Velmar/registry.json");
}

std::unique_ptr<NativeRegistry> TestNativeRegistryFile::open()
{
    return std::make_unique<NativeRegistry>(m_file, m_dir->filePath("nodmi"),
                                            m_dir->filePath("autostart"));
}

void TestNativeRegistryFile::damagedFileKeptAside_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<bool>("olderAside"); // an older damaged file is there already
    QTest::newRow("cut short") << QByteArray(R"({"keys":{"HKEY_CURRENT_USER":)") << false;
    QTest::newRow("cut short, older one aside")
        << QByteArray(R"({"keys":{"HKEY_CURRENT_USER":)") << true;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << false;
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe", 4) << false;
    QTest::newRow("too large") << QByteArray(NativeRegistry::kMaxFileSize + 1, ' ') << false;
}

// The damaged file goes aside as "registry.json.bad" (the newest such) before the first
// write, which then starts a new file.
void TestNativeRegistryFile::damagedFileKeptAside()
{
    QFETCH(QByteArray, damaged);
    QFETCH(bool, olderAside);
    QVERIFY(writeFile(m_file, damaged));
    if (olderAside)
        QVERIFY(writeFile(m_file + ".bad", "older"));
    LogCapture log;
    auto registry = open();
    QVERIFY(log.contains("[FAIL] damaged registry file kept aside: \"" + m_file + ".bad\""));
    QCOMPARE(readFile(m_file + ".bad"), damaged);
    QVERIFY(registry->setValue(kKey, "analytics", "id-1"));
    QCOMPARE(readFile(m_file + ".bad"), damaged);
    QCOMPARE(open()->value(kKey, "analytics").toString(), "id-1");
}

void TestNativeRegistryFile::unreadableFileNeverWrittenOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("permission denied") << "denied";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("damaged, cannot be moved aside") << "stuck";
}

// A file that cannot be read now may hold the user's values: it stays as it is, writes fail
// and the program goes on with what it has in memory.
void TestNativeRegistryFile::unreadableFileNeverWrittenOver()
{
    QFETCH(QString, kind);
    const QByteArray kept =
        kind == "stuck" ? QByteArray("{damaged") : QByteArray(R"({"keys":{},"values":{}})");
    if (kind == "fifo")
        QVERIFY(mkfifo(QFile::encodeName(m_file).constData(), 0600) == 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(m_file));
    else
        QVERIFY(writeFile(m_file, kept));
    // Tests run as root: the seam denies the permission or the rename.
    if (kind == "denied")
        m_os.world->fileOps().fail(SimFileOps::Open, "*/registry.json");
    if (kind == "stuck")
        m_os.world->fileOps().fail(SimFileOps::Rename, "*/registry.json");

    LogCapture log;
    auto registry = open();
    QVERIFY(log.contains("changes are not saved"));
    QVERIFY(!registry->setValue(kKey, "analytics", "id-1"));
    QVERIFY(!QFileInfo::exists(m_file + ".bad"));
    const QFileInfo info(m_file);
    if (kind == "fifo")
        QVERIFY(info.exists() && !info.isFile() && !info.isDir());
    else if (kind == "folder")
        QVERIFY(info.isDir() && QDir(m_file).isEmpty());
    else
        QCOMPARE(readFile(m_file), kept);
    QCOMPARE(QDir(m_dir->filePath("Velmar")).entryList(QDir::Files).size(),
             kind == "fifo" || kind == "folder" ? 0 : 1);
}

void TestNativeRegistryFile::goodFileRead()
{
    QVERIFY(open()->setValue(kKey, "analytics", "id-2"));
    LogCapture log;
    auto registry = open();
    QCOMPARE(registry->value(kKey, "analytics").toString(), "id-2");
    QVERIFY(!log.contains("[FAIL]"));
    QVERIFY(!QFileInfo::exists(m_file + ".bad"));
}

QTEST_GUILESS_MAIN(TestNativeRegistryFile)
#include "tst_nativeregistryfile.moc"
