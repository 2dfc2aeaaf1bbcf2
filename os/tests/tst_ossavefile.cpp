// Files written whole or not at all: on a real file system, a full one among them (a tmpfs of
// the test's own), with the links a user keeps and the ones somebody plants.
#include <fulldisk.h>
#include <ossavefile.h>
#include <testfiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Before main: every thread of the test sees what FullDisk mounts.
const bool g_privateMounts = FullDisk::enterPrivateMounts();

// What the folder holds besides the named files: what a write left behind.
QStringList leftOver(const QString &folder, const QStringList &expected)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    for (const QString &name : expected)
        names.removeOne(name);
    return names;
}

mode_t modeOf(const QString &path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestOsSaveFile : public QObject
{
    Q_OBJECT

private slots:
    void writesANewFileAndReplacesAnOldOne();
    void keepsThePermissionsOfTheOldFile();
    void linkAtThePath_data();
    void linkAtThePath();
    void failedStepsLeaveNothingBehind();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
};

void TestOsSaveFile::writesANewFileAndReplacesAnOldOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    QVERIFY(OsSaveFile::write(path, "first"));
    QCOMPARE(TestFiles::read(path), QByteArray("first"));
    // A new file gets what QFile would give it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(modeOf(path), mode_t(0666 & ~mask));

    OsSaveFile file(path);
    QVERIFY(file.open());
    QVERIFY(file.write("sec"));
    QVERIFY(file.write(QByteArray("ond")));
    // Nothing changes before the commit.
    QCOMPARE(TestFiles::read(path), QByteArray("first"));
    QVERIFY(file.commit());
    QCOMPARE(TestFiles::read(path), QByteArray("second"));
    QCOMPARE(leftOver(dir.path(), {"data.json"}), QStringList());
}

void TestOsSaveFile::keepsThePermissionsOfTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("queue.log");
    QVERIFY(TestFiles::write(path, "old", QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(OsSaveFile::write(path, "new"));
    QCOMPARE(modeOf(path), mode_t(0600));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
    QVERIFY(OsSaveFile::write(path, "newer"));
    QCOMPARE(modeOf(path), mode_t(0755));
}

void TestOsSaveFile::linkAtThePath_data()
{
    QTest::addColumn<bool>("follow");
    QTest::newRow("followed: the program's own file kept elsewhere") << true;
    QTest::newRow("replaced: a link planted where the user saves") << false;
}

void TestOsSaveFile::linkAtThePath()
{
    QFETCH(bool, follow);
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere/important.pdf");
    QVERIFY(TestFiles::write(target, "the user's own",
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString path = dir.filePath("export.zip");
    // Relative, as links often are.
    QVERIFY(QFile::link("elsewhere/important.pdf", path));

    QVERIFY(OsSaveFile::write(path, "written", nullptr,
                              follow ? OsSaveFile::Target::FollowLink
                                     : OsSaveFile::Target::ReplaceLink));
    QCOMPARE(TestFiles::read(path), QByteArray("written"));
    if (follow) {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(TestFiles::read(target), QByteArray("written"));
        QCOMPARE(modeOf(target), mode_t(0640));
    } else {
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(TestFiles::read(target), QByteArray("the user's own"));
        QVERIFY(modeOf(path) != 0640);
    }
    QCOMPARE(leftOver(dir.path(), {"elsewhere", "export.zip"}), QStringList());
    QCOMPARE(leftOver(dir.filePath("elsewhere"), {"important.pdf"}), QStringList());
}

void TestOsSaveFile::failedStepsLeaveNothingBehind()
{
    QTemporaryDir dir;
    // No such folder: the open fails and says why.
    OsSaveFile missing(dir.filePath("no/such/folder/file"));
    QVERIFY(!missing.open());
    QVERIFY(!missing.errorString().isEmpty());
    QVERIFY(!missing.write("x"));
    QVERIFY(!missing.commit());

    const QString path = dir.filePath("file");
    QVERIFY(TestFiles::write(path, "old"));
    {
        OsSaveFile cancelled(path);
        QVERIFY(cancelled.open());
        QVERIFY(cancelled.write("new"));
        cancelled.cancel();
        QVERIFY(!cancelled.commit());
    }
    {
        OsSaveFile dropped(path);
        QVERIFY(dropped.open());
        QVERIFY(dropped.write("new"));
    }
    // A folder at the path: the new file cannot take its place.
    QVERIFY(QDir(dir.path()).mkpath("folder/inside"));
    QString error;
    QVERIFY(!OsSaveFile::write(dir.filePath("folder"), "new", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(dir.filePath("folder/inside")).isDir());

    QCOMPARE(TestFiles::read(path), QByteArray("old"));
    QCOMPARE(leftOver(dir.path(), {"file", "folder"}), QStringList());
}

void TestOsSaveFile::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("parts");
    // Small writes are what a buffered file holds back until its flush.
    QTest::newRow("a few bytes") << 12 << 1;
    QTest::newRow("a page in parts") << 4096 << 16;
    QTest::newRow("more than the disk") << 512 * 1024 << 4;
}

void TestOsSaveFile::fullDiskKeepsTheOldFile()
{
    QFETCH(int, size);
    QFETCH(int, parts);
    FullDisk disk;
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = disk.path("registry.json");
    const QByteArray old(2010, 'o');
    QVERIFY(TestFiles::write(path, old));
    QVERIFY(disk.fill());

    const QByteArray data(size, 'n');
    OsSaveFile file(path);
    QVERIFY(file.open()); // a new file needs no block
    bool written = true;
    for (int i = 0; i < parts; ++i)
        written = file.write(data.mid(i * (size / parts), size / parts)) && written;
    QVERIFY(!written);
    QVERIFY(!file.commit());
    QCOMPARE(file.errorString(), qt_error_string(ENOSPC));
    QCOMPARE(TestFiles::read(path), old);
    QCOMPARE(disk.files(), QStringList{"registry.json"});

    // With room again, writes go through.
    disk.makeRoom();
    QVERIFY(OsSaveFile::write(path, "after"));
    QCOMPARE(TestFiles::read(path), QByteArray("after"));
}

QTEST_GUILESS_MAIN(TestOsSaveFile)

#include "tst_ossavefile.moc"
