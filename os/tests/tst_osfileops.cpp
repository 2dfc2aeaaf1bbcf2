// The file steps: failures the simulated seam schedules, and reading files that other programs
// or users put there (only regular files, at most what the caller allows, never waiting on the
// open).
#include <logcapture.h>
#include <native/nativefileops.h>
#include <osfixture.h>
#include <sim/simfileops.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Status = OsFileOps::ReadStatus;

class TestOsFileOps : public QObject
{
    Q_OBJECT

private slots:
    void simFileOpsFailOnSchedule();
    // Reading a file other programs may have put there.
    void init();
    void readsWhatIsThere_data();
    void readsWhatIsThere();
    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
    void openedFileIsReadable();
    void failedOpenThroughTheSeam();
    void statusWithoutOpening();

private:
    QString write(const QString &name, const QByteArray &data);

    OsFixture m_os;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOsFileOps::init()
{
    m_os = OsFixture::install();
    m_dir = std::make_unique<QTemporaryDir>();
}

QString TestOsFileOps::write(const QString &name, const QByteArray &data)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

void TestOsFileOps::readsWhatIsThere_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<int>("status");
    QTest::newRow("small") << QByteArray("abc") << qint64(10) << int(Status::Read);
    QTest::newRow("empty") << QByteArray() << qint64(10) << int(Status::Read);
    QTest::newRow("exactly the bound") << QByteArray(10, 'x') << qint64(10) << int(Status::Read);
    QTest::newRow("one past the bound")
        << QByteArray(11, 'x') << qint64(10) << int(Status::TooLarge);
    // More than one read step.
    QTest::newRow("large") << QByteArray(300 * 1024, 'y') << qint64(1 << 20) << int(Status::Read);
    QTest::newRow("large, past the bound")
        << QByteArray(300 * 1024, 'y') << qint64(200 * 1024) << int(Status::TooLarge);
}

void TestOsFileOps::readsWhatIsThere()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, bound);
    QFETCH(int, status);
    const QString path = write("file.txt", data);
    LogCapture log;
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(path, bound);
    QCOMPARE(int(read.status), status);
    QCOMPARE(read.ok(), status == int(Status::Read));
    QCOMPARE(read.data, read.ok() ? data : QByteArray());
    QCOMPARE(log.contains("[FAIL] file not read: " + path + " (larger than " +
                          QString::number(bound) + " bytes)"),
             !read.ok());
}

void TestOsFileOps::refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("why");
    QTest::newRow("FIFO") << "fifo" << int(Status::NotRegular) << "not a regular file: a FIFO";
    QTest::newRow("link to a FIFO")
        << "fifo link" << int(Status::NotRegular) << "not a regular file: a FIFO";
    QTest::newRow("link to /dev/zero")
        << "zero" << int(Status::NotRegular) << "not a regular file: a device";
    QTest::newRow("folder") << "folder" << int(Status::NotRegular)
                            << "not a regular file: a folder";
    QTest::newRow("socket") << "socket" << int(Status::NotRegular)
                            << "not a regular file: a socket";
    QTest::newRow("missing") << "missing" << int(Status::Missing) << "";
    QTest::newRow("link to nothing") << "dangling" << int(Status::Missing) << "";
    QTest::newRow("below a file") << "below a file" << int(Status::Missing) << "";
}

// Refused at once (a FIFO nobody writes to is not waited on), logged unless missing.
void TestOsFileOps::refusesWhatIsNoRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, why);
    QString path = m_dir->filePath("thing");
    QLocalServer server;
    if (kind == "fifo") {
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == "fifo link") {
        QVERIFY(mkfifo(QFile::encodeName(m_dir->filePath("pipe")).constData(), 0600) == 0);
        QVERIFY(QFile::link(m_dir->filePath("pipe"), path));
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "socket") {
        QVERIFY(server.listen(path));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(m_dir->filePath("gone"), path));
    } else if (kind == "below a file") {
        path = write("plain", "x") + "/thing";
    }
    LogCapture log;
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(path, 1 << 20);
    QCOMPARE(int(read.status), status);
    QVERIFY(read.data.isEmpty());
    if (why.isEmpty()) {
        QVERIFY(!log.contains("[FAIL]"));
    } else {
        QCOMPARE(read.error, why);
        QCOMPARE(log.count("[FAIL] file not read: " + path + " (" + why + ")"), 1);
    }
    QFile file;
    Status openStatus = Status::Read;
    QVERIFY(!Os::fileOps().openRegularFile(file, path, &openStatus, nullptr));
    QCOMPARE(int(openStatus), status);
    QVERIFY(!file.isOpen());
}

// The opened file is the caller's to read.
void TestOsFileOps::openedFileIsReadable()
{
    const QString path = write("file.txt", "hello");
    QVERIFY(QFile::link(path, m_dir->filePath("link")));
    for (const QString &name : {path, m_dir->filePath("link")}) {
        QFile file;
        Status status = Status::Failed;
        QString error = "unset";
        QVERIFY(NativeFileOps().openRegularFile(file, name, &status, &error));
        QCOMPARE(int(status), int(Status::Read));
        QVERIFY(error.isEmpty());
        QCOMPARE(file.readAll(), QByteArray("hello"));
    }
}

// Tests run as root: a denied permission is made through the seam.
void TestOsFileOps::failedOpenThroughTheSeam()
{
    const QString path = write("secret.json", "{}");
    m_os.world->fileOps().fail(SimFileOps::Open, "*/secret.json", 1);
    LogCapture log;
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(path, 100);
    QCOMPARE(int(read.status), int(Status::Failed));
    QCOMPARE(read.error, qt_error_string(EACCES));
    QVERIFY(log.contains("[FAIL] file not read: " + path + " (" + qt_error_string(EACCES) + ")"));
    QVERIFY(Os::fileOps().readRegularFile(path, 100).ok());
}

void TestOsFileOps::statusWithoutOpening()
{
    const QString file = write("file.txt", "x");
    QCOMPARE(int(OsFileOps::regularFileStatus(file)), int(Status::Read));
    QCOMPARE(int(OsFileOps::regularFileStatus(m_dir->filePath("none"))), int(Status::Missing));
    QString why;
    QCOMPARE(int(OsFileOps::regularFileStatus(m_dir->path(), &why)), int(Status::NotRegular));
    QCOMPARE(why, "not a regular file: a folder");
    const QString fifo = m_dir->filePath("pipe");
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QCOMPARE(int(OsFileOps::regularFileStatus(fifo, &why)), int(Status::NotRegular));
    QCOMPARE(why, "not a regular file: a FIFO");
}

void TestOsFileOps::simFileOpsFailOnSchedule()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt");
    auto touch = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    SimFileOps ops;
    ops.fail(SimFileOps::Remove, "*/a.txt", 2);
    QVERIFY(touch(a));
    QVERIFY(!ops.removeFile(a));
    QVERIFY(!ops.removeFile(a));
    QVERIFY(ops.removeFile(a)); // the schedule is spent
    QCOMPARE(ops.attempts(SimFileOps::Remove), 3);

    ops.fail(SimFileOps::Rename, dir.path() + "/*");
    QVERIFY(touch(a));
    QVERIFY(!ops.renameFile(a, dir.filePath("b.txt")));
    QVERIFY(!ops.renameFile(a, dir.filePath("b.txt")));
    ops.clear();
    QVERIFY(ops.renameFile(a, dir.filePath("b.txt")));

    ops.fail(SimFileOps::Open, "*.txt", 1);
    QFile f(dir.filePath("b.txt"));
    QVERIFY(!ops.openFile(f, QIODevice::ReadOnly));
    QVERIFY(ops.openFile(f, QIODevice::ReadOnly));
}

QTEST_GUILESS_MAIN(TestOsFileOps)
#include "tst_osfileops.moc"
