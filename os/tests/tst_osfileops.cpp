// The file steps: failures the simulated seam schedules, and reading files that other programs
// or users put there (only regular files, at most what the caller allows, never waiting on the
// open).
#include <logcapture.h>
#include <native/nativefileops.h>
#include <osfixture.h>
#include <sim/simfileops.h>
#include <testfiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Status = OsFileOps::ReadStatus;

// The tests work on real files in a temporary folder. Os::fileOps() leads to the simulated seam
// that the fixture installs, which lets a call through to the disk unless a failure is scheduled
// for it; the static functions of OsFileOps are called directly. Steps that report a status or a
// reason get variables preset to a value the test does not expect, so that one left unset shows.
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
    // Appending to a file the program writes on.
    void appendsToARegularFile();
    void refusesToAppendToWhatIsNoRegularFile_data();
    void refusesToAppendToWhatIsNoRegularFile();
    // Taking turns on a folder.
    void folderLockTakesTurns();
    // The entries of the program's own folders, never followed.
    void entriesOfOwnFolder_data();
    void entriesOfOwnFolder();
    void readsNoEntryThroughALink_data();
    void readsNoEntryThroughALink();
    void ownPrivateFolder_data();
    void ownPrivateFolder();

private:
    // An existing file is emptied before the data goes in, so writing the same name again resets
    // it. plant() relies on this for the user's files.
    QString write(const QString &name, const QByteArray &data);
    // Puts kind at path: "link to a file" (user.txt of the temporary folder), "link to a
    // folder" (userdir, which holds user.txt), "foreign file", "foreign folder" (another
    // user's, with a file in it), "FIFO", "own file", "own folder" or "missing".
    bool plant(const QString &kind, const QString &path);

    // Holds the simulated world, where failures are scheduled, and the sleeper, which adds up the
    // waiting asked for.
    OsFixture m_os;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest calls this before each test function and again for each data row, so a scheduled failure,
// a counted wait or a planted file does not reach the next row. Replacing m_dir deletes the folder
// used before.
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

// The bound is inclusive: 10 bytes pass a bound of 10 and 11 do not. The large rows use 307200
// bytes, which is below 1048576 and above 204800.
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
    // A file past the bound yields no data at all, not its first part, so a caller cannot mistake
    // a cut file for a whole one.
    QCOMPARE(read.data, read.ok() ? data : QByteArray());
    // TooLarge is the one refusal among these rows, so the line naming the bound must be in the
    // log exactly when the read did not succeed.
    QCOMPARE(log.contains("[FAIL] file not read: " + path + " (larger than " +
                          QString::number(bound) + " bytes)"),
             !read.ok());
}

// An empty why marks the rows that count as missing, for which no failure may be logged. A link is
// judged by what it leads to, so a link to a FIFO is refused like the FIFO itself.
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
    // Declared outside the branch because the server removes its socket when it is destroyed; it
    // has to last until both opens below were tried.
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
        // The parent of this path is a plain file, so the system answers ENOTDIR rather than
        // ENOENT; both mean that nothing is there. The kind "missing" has no branch, as its path
        // is simply not made.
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
        // The count is taken before openRegularFile() is tried below, so it covers the one read
        // alone.
        QCOMPARE(log.count("[FAIL] file not read: " + path + " (" + why + ")"), 1);
    }
    QFile file;
    // Read is a status no row expects. The null passed for the reason shows that a caller may
    // leave it out.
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
    // Goes through the file itself and through a link to it: a link to a regular file is accepted
    // here, unlike in readEntryQuietly().
    for (const QString &name : {path, m_dir->filePath("link")}) {
        QFile file;
        Status status = Status::Failed;
        QString error = "unset";
        // Uses the native class directly, so the result does not depend on the simulated seam.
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
    // The pattern matches the whole path and the count of 1 spends itself on the first open, which
    // is why the second read of the same file succeeds at the end.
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
    // For a status taken without opening, Read means that the file could be read as far as its
    // kind and size tell.
    QCOMPARE(int(OsFileOps::regularFileStatus(file)), int(Status::Read));
    QCOMPARE(int(OsFileOps::regularFileStatus(m_dir->filePath("none"))), int(Status::Missing));
    QString why;
    QCOMPARE(int(OsFileOps::regularFileStatus(m_dir->path(), &why)), int(Status::NotRegular));
    QCOMPARE(why, "not a regular file: a folder");
    const QString fifo = m_dir->filePath("pipe");
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang here; the status
    // has to come from looking at the path.
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QCOMPARE(int(OsFileOps::regularFileStatus(fifo, &why)), int(Status::NotRegular));
    QCOMPARE(why, "not a regular file: a FIFO");
    // With a bound, a larger file is told apart without being read.
    const QString sparse = m_dir->filePath("sparse");
    QFile large(sparse);
    // qint64(2) << 30 is 2147483648 bytes. The file is only resized, so on file systems with
    // sparse files it takes up next to no space, and a test that read it whole would be noticeably
    // slow.
    QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(qint64(2) << 30));
    QCOMPARE(int(OsFileOps::regularFileStatus(sparse, &why, 1 << 20)), int(Status::TooLarge));
    QCOMPARE(why, "larger than 1048576 bytes");
    // The file holds one byte, so it fits a bound of 1 and exceeds a bound of 0. Zero is therefore
    // a real bound and does not stand for no bound; leaving the argument out does, as the sparse
    // file shows next.
    QCOMPARE(int(OsFileOps::regularFileStatus(file, &why, 1)), int(Status::Read));
    QCOMPARE(int(OsFileOps::regularFileStatus(file, &why, 0)), int(Status::TooLarge));
    QCOMPARE(int(OsFileOps::regularFileStatus(sparse)), int(Status::Read));
}

// A missing file is made with the permissions asked for; an existing one (or the file a link
// names) is written at its end.
void TestOsFileOps::appendsToARegularFile()
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString path = m_dir->filePath("queue.log");
    // The link is made while its target does not exist yet. The first round creates the file under
    // its own name, the second finds it there, and the third reaches it through the link.
    QVERIFY(QFile::link(path, m_dir->filePath("link")));
    const QByteArray lines[] = {"one\n", "two\n", "three\n"};
    const QString names[] = {path, path, m_dir->filePath("link")};
    for (int i = 0; i < 3; ++i) {
        // The file object lives for one round, so its destructor flushes and closes it before the
        // next one opens the same file. This keeps the three lines in order.
        QFile file;
        Status status = Status::Failed;
        QString error = "unset";
        QVERIFY(Os::fileOps().openRegularFileForAppend(file, names[i], ownerOnly, &status, &error));
        QCOMPARE(int(status), int(Status::Read));
        QVERIFY(error.isEmpty());
        QCOMPARE(file.write(lines[i]), lines[i].size());
    }
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("one\ntwo\nthree\n"));
    // QFile::permissions() also reports what the current user may do, in bits of its own. The mask
    // keeps the owner's bits and the read bits of group and others, so the comparison shows that
    // those two cannot read.
    QCOMPARE(QFile::permissions(path) &
                 (ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther),
             ownerOnly);
}

// Unlike in the reading rows, each refusal has a reason, also the missing one: appending would
// create a file, so the caller has to learn why that was not possible.
void TestOsFileOps::refusesToAppendToWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("why");
    QTest::newRow("FIFO") << "fifo" << int(Status::NotRegular) << "not a regular file: a FIFO";
    QTest::newRow("FIFO somebody reads")
        << "read fifo" << int(Status::NotRegular) << "not a regular file: a FIFO";
    QTest::newRow("link to /dev/zero")
        << "zero" << int(Status::NotRegular) << "not a regular file: a device";
    QTest::newRow("folder") << "folder" << int(Status::NotRegular)
                            << "not a regular file: a folder";
    QTest::newRow("below a file") << "below a file" << int(Status::Missing)
                                  << qt_error_string(ENOTDIR);
    QTest::newRow("link loop") << "loop" << int(Status::Failed) << qt_error_string(ELOOP);
    QTest::newRow("denied") << "denied" << int(Status::Failed) << qt_error_string(EACCES);
}

// Refused at once, the open never waiting (a FIFO nobody reads fails the open, one that is
// read is opened and let go), and nothing made or changed.
void TestOsFileOps::refusesToAppendToWhatIsNoRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, why);
    QString path = m_dir->filePath("thing");
    const QByteArray name = QFile::encodeName(path);
    // Stays -1 unless the row wants a reader on the FIFO, and so tells below whether there is a
    // descriptor to check and close.
    int reader = -1;
    if (kind == "fifo" || kind == "read fifo") {
        QVERIFY(mkfifo(name.constData(), 0600) == 0);
        // O_NONBLOCK lets this open return at once although nobody writes yet. With a reader
        // there, an open for writing succeeds, so the FIFO has to be recognised after the open and
        // not by its failure.
        if (kind == "read fifo")
            QVERIFY((reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "below a file") {
        path = write("plain", "x") + "/thing";
    } else if (kind == "loop") {
        // The link names itself, so following it ends in ELOOP. That is Failed and not Missing,
        // because something does exist at the path.
        QVERIFY(QFile::link(path, path));
    } else if (kind == "denied") {
        write("thing", "x");
        // The file exists with one byte before its open is denied; the size check at the end shows
        // that the refused append left it alone.
        m_os.world->fileOps().fail(SimFileOps::Open, path, 1);
    }
    LogCapture log;
    QFile file;
    Status got = Status::Read;
    QString error;
    QVERIFY(!Os::fileOps().openRegularFileForAppend(
        file, path, QFileDevice::ReadOwner | QFileDevice::WriteOwner, &got, &error));
    QCOMPARE(int(got), status);
    QCOMPARE(error, why);
    QVERIFY(!file.isOpen());
    // Appending hands its reason to the caller and logs no failure itself, unlike
    // readRegularFile().
    QVERIFY(!log.contains("[FAIL]"));
    if (reader >= 0) {
        // Nothing was written into the FIFO.
        char byte = 0;
        // An empty FIFO read without waiting gives 0 when no writer has it open and -1 while one
        // does. The 0 thus shows both that nothing was written and that the refused descriptor was
        // closed.
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0));
        ::close(reader);
    }
    if (kind == "folder")
        QVERIFY(QDir(path).isEmpty());
    if (kind == "denied")
        QCOMPARE(QFileInfo(path).size(), 1);
}

// A second holder (another descriptor, as another process has) waits its turn for a bounded
// time and is told why it got none; once the first goes, the turn is free. A folder that is not
// there gives no turn.
void TestOsFileOps::folderLockTakesTurns()
{
    {
        const OsFileOps::FolderLock first(m_dir->path());
        QVERIFY2(first.isHeld(), qPrintable(first.why()));
        // Taken in the same process, yet it has to wait: the turn belongs to the opened descriptor
        // and not to the process.
        const OsFileOps::FolderLock second(m_dir->path());
        QVERIFY(!second.isHeld());
        QVERIFY2(second.why().startsWith("held by another process"), qPrintable(second.why()));
        // The wait goes to the fixture's sleeper, which adds it up, so the limit can be checked as
        // the exact sum of 10000.
        QCOMPARE(m_os.sleeper->total(), 10000);
    }
    // The block has ended and released the first lock. The count is cleared so that the 0 below
    // belongs to the new lock, which has to succeed at its first try.
    m_os.sleeper->clear();
    const OsFileOps::FolderLock again(m_dir->path());
    QVERIFY(again.isHeld());
    QCOMPARE(m_os.sleeper->total(), 0);
    const OsFileOps::FolderLock missing(m_dir->filePath("missing"));
    QVERIFY(!missing.isHeld());
    QVERIFY(!missing.why().isEmpty());
}

namespace {
// The user "nobody", whose files tests plant.
constexpr uid_t kOtherUser = 65534;

// The bytes the system calls expect for a path. Callers take constData() of the temporary within
// one call, because the pointer is gone when the full expression ends.
QByteArray nameOf(const QString &path)
{
    return QFile::encodeName(path);
}
} // namespace

// Returns whether the planting worked. Each call writes the user's files afresh, so a test has to
// check them before it plants again, or damage done by the step before would be covered up.
bool TestOsFileOps::plant(const QString &kind, const QString &path)
{
    write("user.txt", "the user's own");
    QDir().mkpath(m_dir->filePath("userdir"));
    write("userdir/user.txt", "the user's own");
    if (kind == "link to a file")
        return QFile::link(m_dir->filePath("user.txt"), path);
    if (kind == "link to a folder")
        return QFile::link(m_dir->filePath("userdir"), path);
    if (kind == "foreign file" || kind == "own file") {
        QFile f(path);
        // The content is three bytes long; later checks expect the size 3 and the text "old".
        if (!f.open(QIODevice::WriteOnly) || f.write("old") != 3)
            return false;
        f.close();
        // An own file is done once it is closed. For a foreign one, chown gives it to the other
        // user, which takes root.
        return kind == "own file" || ::chown(nameOf(path).constData(), kOtherUser, kOtherUser) == 0;
    }
    if (kind == "foreign folder") {
        // The inner folder with a file in it makes the removal recursive: taking away the outer
        // folder alone would fail because it is not empty.
        QDir().mkpath(path + "/inner");
        QFile f(path + "/inner/theirs.txt");
        return f.open(QIODevice::WriteOnly) &&
               ::chown(nameOf(path + "/inner/theirs.txt").constData(), kOtherUser, kOtherUser) ==
                   0 &&
               ::chown(nameOf(path + "/inner").constData(), kOtherUser, kOtherUser) == 0 &&
               ::chown(nameOf(path).constData(), kOtherUser, kOtherUser) == 0;
    }
    if (kind == "FIFO")
        return ::mkfifo(nameOf(path).constData(), 0600) == 0;
    // The inner folder serves as a marker: if it is still there after a step, the folder was kept
    // and not made anew.
    if (kind == "own folder")
        return QDir().mkpath(path + "/inner");
    // Nothing is to be made for "missing". Any other kind that got this far is unknown and returns
    // false, so a misspelt row fails.
    return kind == "missing";
}

// clearEntryAt() keeps a file or folder of the user's own and removes whatever else has the name,
// which is why links, FIFOs and foreign entries end as Missing.
void TestOsFileOps::entriesOfOwnFolder_data()
{
    using Kind = OsFileOps::EntryKind;
    QTest::addColumn<QString>("planted");
    QTest::addColumn<int>("cleared"); // what clearEntryAt leaves
    QTest::newRow("link to a file") << "link to a file" << int(Kind::Missing);
    QTest::newRow("link to a folder") << "link to a folder" << int(Kind::Missing);
    QTest::newRow("another user's file") << "foreign file" << int(Kind::Missing);
    QTest::newRow("another user's folder") << "foreign folder" << int(Kind::Missing);
    QTest::newRow("FIFO") << "FIFO" << int(Kind::Missing);
    QTest::newRow("own file") << "own file" << int(Kind::File);
    QTest::newRow("own folder") << "own folder" << int(Kind::Folder);
    QTest::newRow("missing") << "missing" << int(Kind::Missing);
}

// Whatever is at the name, what the program gets there is its own, and a file a link leads
// to keeps what it held.
void TestOsFileOps::entriesOfOwnFolder()
{
    QFETCH(QString, planted);
    QFETCH(int, cleared);
    if (::geteuid() != 0 && planted.startsWith("foreign"))
        QSKIP("another user's files are planted as root");
    const QString folder = m_dir->filePath("own");
    QVERIFY(QDir().mkpath(folder));
    const QString entry = folder + "/entry";
    // Compares both files a planted link can lead to, the linked one and the one in the linked
    // folder. A step that followed a link would have emptied, changed or removed one of them.
    const auto untouched = [this] {
        return TestFiles::read(m_dir->filePath("user.txt")) == "the user's own" &&
               TestFiles::read(m_dir->filePath("userdir/user.txt")) == "the user's own";
    };

    QVERIFY(plant(planted, entry));
    qint64 size = -1;
    // The first of four steps, each tried on a fresh planting: clear, make a folder, open a file,
    // remove. The size is checked for an own file, where it must be the 3 bytes planted.
    QCOMPARE(int(Os::fileOps().clearEntryAt(folder, "entry", &size)), cleared);
    QVERIFY(untouched());
    if (planted == "own file")
        QCOMPARE(size, 3);

    // The steps change the entry, so the folder is emptied and the kind planted again before the
    // next one. removeRecursively() removes a link itself and does not go into what it leads to.
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(plant(planted, entry));
    QString why;
    // Only a folder of the user's own is kept here; an own file gives way to a new folder just as
    // links and foreign entries do.
    QVERIFY2(Os::fileOps().makeFolderAt(folder, "entry", &why), qPrintable(why));
    QCOMPARE(OsFileOps::entryKind(entry), OsFileOps::EntryKind::Folder);
    struct stat st
    {};
    // lstat looks at the entry itself. With stat, a link left in place would show the owner of its
    // target and could pass.
    QVERIFY(::lstat(nameOf(entry).constData(), &st) == 0);
    QCOMPARE(st.st_uid, ::geteuid());
    // A foreign folder has an inner folder too, so finding none there shows that it was replaced
    // and not merely taken over.
    QCOMPARE(QFileInfo::exists(entry + "/inner"), planted == "own folder");
    QVERIFY(untouched());

    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(plant(planted, entry));
    QFile file;
    const bool opened = Os::fileOps().openFileAt(file, folder, "entry", &why);
    // An own folder is the one thing openFileAt() does not replace: the open fails, so that a
    // folder with content is not lost to a file.
    QCOMPARE(opened, planted != "own folder");
    if (opened) {
        // An own file is used as it is (a download goes on where it stopped); anything else
        // gave way to a new empty file.
        QCOMPARE(file.readAll(), planted == "own file" ? QByteArray("old") : QByteArray());
        // The read above ended at the end of the file, so for an own file this write follows
        // "old". It also shows that the file was opened for both reading and writing.
        QCOMPARE(file.write("new"), 3);
        file.close();
        QVERIFY(::lstat(nameOf(entry).constData(), &st) == 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
    }
    QVERIFY(untouched());

    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(plant(planted, entry));
    // Removal makes no exception: own files, own folders with content and links all go, and a name
    // with nothing at it counts as success.
    QVERIFY(Os::fileOps().removeEntryAt(folder, "entry"));
    QCOMPARE(OsFileOps::entryKind(entry), OsFileOps::EntryKind::Missing);
    QVERIFY(untouched());
}

// A link is refused wherever it stands, as the last part of the path or as a folder on the way.
// The same user.txt could be read through either, so data in those rows would mean that a link was
// followed.
void TestOsFileOps::readsNoEntryThroughALink_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("a file") << "log/a.log" << int(Status::Read) << QByteArray("log line");
    QTest::newRow("a file below") << "log/sub/b.log" << int(Status::Read) << QByteArray("below");
    QTest::newRow("a link to a file") << "log/key.log" << int(Status::NotRegular) << QByteArray();
    QTest::newRow("through a linked folder")
        << "log/keys/user.txt" << int(Status::NotRegular) << QByteArray();
    QTest::newRow("missing") << "log/gone.log" << int(Status::Missing) << QByteArray();
    QTest::newRow("a FIFO") << "log/pipe" << int(Status::NotRegular) << QByteArray();
}

void TestOsFileOps::readsNoEntryThroughALink()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, data);
    QVERIFY(QDir().mkpath(m_dir->filePath("log/sub")));
    write("log/a.log", "log line");
    write("log/sub/b.log", "below");
    QVERIFY(plant("link to a file", m_dir->filePath("log/key.log")));
    QVERIFY(plant("link to a folder", m_dir->filePath("log/keys")));
    QVERIFY(plant("FIFO", m_dir->filePath("log/pipe")));
    // Drops the leading "log/", since the path is given relative to the folder: "log/sub/b.log"
    // becomes "sub/b.log".
    const QString relative = path.mid(4);
    const OsFileOps::ReadResult read =
        Os::fileOps().readEntryQuietly(m_dir->filePath("log"), relative, 1 << 20);
    QCOMPARE(int(read.status), status);
    QCOMPARE(read.data, data);
}

// A mode of 0 means that the planted entry keeps the mode it has. The other modes go from already
// private to open for everybody with the sticky bit set, and each has to end the same.
void TestOsFileOps::ownPrivateFolder_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("why"); // empty: made the user's alone
    QTest::newRow("missing") << "missing" << 0 << "";
    QTest::newRow("own, 0700") << "own folder" << 0700 << "";
    QTest::newRow("own, 0755") << "own folder" << 0755 << "";
    QTest::newRow("own, 0777") << "own folder" << 0777 << "";
    QTest::newRow("own, 01777") << "own folder" << 01777 << "";
    QTest::newRow("a link to a folder") << "link to a folder" << 0 << "a link";
    QTest::newRow("a file") << "own file" << 0 << "not a folder";
    QTest::newRow("another user's") << "foreign folder" << 0 << "owned by uid 65534";
}

// A folder of the user's own ends 0700 whatever its mode was; anything else is left as it is.
void TestOsFileOps::ownPrivateFolder()
{
    QFETCH(QString, planted);
    QFETCH(int, mode);
    QFETCH(QString, why);
    if (::geteuid() != 0 && planted.startsWith("foreign"))
        QSKIP("another user's files are planted as root");
    const QString path = m_dir->filePath("downloads");
    QVERIFY(plant(planted, path));
    struct stat st
    {};
    // Taken after plant(), which is what makes userdir. In the row with a link this folder is the
    // target, and a chmod through the link would change its mode.
    QVERIFY(::stat(nameOf(m_dir->filePath("userdir")).constData(), &st) == 0);
    const mode_t userMode = st.st_mode;
    // mkpath() makes folders with a mode that depends on the umask; chmod sets the exact bits the
    // row asks for.
    if (mode != 0)
        QVERIFY(::chmod(nameOf(path).constData(), mode_t(mode)) == 0);
    QString reason;
    QCOMPARE(OsFileOps::makeOwnPrivateFolder(path, &reason), why.isEmpty());
    // On success why is empty, so this also checks that no reason is given when the folder was
    // made private.
    QCOMPARE(reason, why);
    if (why.isEmpty())
        QVERIFY(OsFileOps::isPrivateFolder(path));
    QCOMPARE(TestFiles::read(m_dir->filePath("userdir/user.txt")), QByteArray("the user's own"));
    // A link's folder keeps its mode.
    QVERIFY(::stat(nameOf(m_dir->filePath("userdir")).constData(), &st) == 0);
    QCOMPARE(st.st_mode, userMode);
}

// Uses a SimFileOps and a folder of its own, apart from those of init(). A schedule with a count
// fails that many matching calls and then lets them through; one without a count goes on failing
// until clear().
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
    // Failed attempts are counted along with the one that worked: 2 + 1 = 3.
    QCOMPARE(ops.attempts(SimFileOps::Remove), 3);

    // The pattern covers anything in the folder, and without a count both renames fail. The file
    // stays at its old name, so the rename after clear() still finds it.
    ops.fail(SimFileOps::Rename, dir.path() + "/*");
    QVERIFY(touch(a));
    QVERIFY(!ops.renameFile(a, dir.filePath("b.txt")));
    QVERIFY(!ops.renameFile(a, dir.filePath("b.txt")));
    ops.clear();
    QVERIFY(ops.renameFile(a, dir.filePath("b.txt")));

    ops.fail(SimFileOps::Open, "*.txt", 1);
    QFile f(dir.filePath("b.txt"));
    // The failed open leaves the file object closed and usable, so the same object opens on the
    // second try. That b.txt is there to be opened shows the rename above was done on disk.
    QVERIFY(!ops.openFile(f, QIODevice::ReadOnly));
    QVERIFY(ops.openFile(f, QIODevice::ReadOnly));
}

// A QCoreApplication is enough, as nothing here shows a window.
QTEST_GUILESS_MAIN(TestOsFileOps)
#include "tst_osfileops.moc"
