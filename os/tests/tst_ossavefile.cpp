// Files written whole or not at all: on a real file system, a full one among them (a tmpfs of
// the test's own), with the links a user keeps and the ones somebody plants; saves killed
// half-way (and Qt's own, of the settings store); folders where no new file may be made.
#include <childprocess.h>
#include <fulldisk.h>
#include <os.h>
#include <ossavefile.h>
#include <ossettingsformat.h>
#include <sim/manualclock.h>
#include <sim/simfileops.h>
#include <testfiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

ino_t inodeOf(const QString &path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The content of the n-th save of the children below, larger than a write the kernel takes at
// once.
QByteArray version(int n)
{
    QByteArray data = "version " + QByteArray::number(n) + '\n';
    data.append(256 * 1024 - data.size(), char('a' + n % 26));
    return data;
}

// What this test's children are told, through the environment.
const char *const kTargetVariable = "PRISMLANE_TEST_SAVE_TARGET";
const char *const kNamedVariable = "PRISMLANE_TEST_SAVE_NAMED";
const char *const kStopVariable = "PRISMLANE_TEST_SAVE_STOP"; // "<save>:<step>"

// The file steps of a child that stops in the given save at the given step ("made": its new
// file made; "written": half of it written; "commit": all written, before the commit), says
// "stopped" and waits there to be killed.
class StoppingFileOps : public SimFileOps
{
public:
    StoppingFileOps(int save, const QString &step) : m_save(save), m_step(step) {}

    bool createUnnamedBeside(SaveFile &file, int *error) override
    {
        ++m_saves;
        return SimFileOps::createUnnamedBeside(file, error) && stopAt("made");
    }
    bool createNamedBeside(SaveFile &file, int *error) override
    {
        return SimFileOps::createNamedBeside(file, error) && stopAt("made");
    }
    bool writeBeside(SaveFile &file, const char *data, qint64 size, int *error) override
    {
        return SimFileOps::writeBeside(file, data, size / 2, error) && stopAt("written") &&
               SimFileOps::writeBeside(file, data + size / 2, size - size / 2, error);
    }
    bool commitBeside(SaveFile &file, int *error) override
    {
        return stopAt("commit") && SimFileOps::commitBeside(file, error);
    }

private:
    bool stopAt(const char *step)
    {
        if (m_saves != m_save || m_step != QLatin1String(step))
            return true;
        std::printf("stopped\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }

    const int m_save;
    const QString m_step;
    int m_saves = 0;
};

// A child mode: saves in a loop, and stops inside one save as kStopVariable says. With
// kNamedVariable set the new files are named from the start, as on a file system without
// unnamed ones.
int saveLoop(const QString &target)
{
    const QStringList stop = qEnvironmentVariable(kStopVariable).split(':');
    if (stop.size() != 2)
        return 3;
    auto files = std::make_shared<StoppingFileOps>(stop[0].toInt(), stop[1]);
    if (qEnvironmentVariableIsSet(kNamedVariable))
        files->fail(SimFileOps::CreateUnnamed, "*");
    Os::setFileOps(files);
    for (int n = 1;; ++n) {
        if (!OsSaveFile::write(target, version(n)))
            return 2;
    }
}

int childMain(const char *mode, int, char **)
{
    const QString target = qEnvironmentVariable(kTargetVariable);
    if (qstrcmp(mode, "--save-loop-child") == 0)
        return saveLoop(target);
    if (qstrcmp(mode, "--save-once-child") == 0)
        return OsSaveFile::write(target, version(2)) ? 0 : 2;
    if (qstrcmp(mode, "--store-child") == 0) {
        // As the program writes its settings store: through QSettings, in the store's format.
        QSettings store(target, OsSettingsFormat::format());
        store.setValue("second", 2);
        return OsSettingsFormat::sync(store) ? 0 : 2;
    }
    return 1;
}

// Runs this executable in mode under strace, which kills it as it enters its first rename: the
// moment a save has given its new file a name and not yet put it in place. False with *why
// when it did not end so.
bool killedAtTheRename(const QString &mode, const QString &target, QString *why)
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) {
        *why = "no strace (scripts/deps.sh installs it)";
        return false;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kTargetVariable, target);
    child.setProcessEnvironment(environment);
    child.start(strace, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                         "-e", "inject=rename,renameat,renameat2:signal=KILL",
                         QCoreApplication::applicationFilePath(), mode});
    if (!child.waitForFinished(60000)) {
        *why = "did not end: " + child.errorString();
        return false;
    }
    // strace ends as its child did: killed.
    if (child.exitStatus() != QProcess::CrashExit || child.exitCode() != SIGKILL) {
        *why = QString("ended with %1: %2").arg(child.exitCode()).arg(child.readAllStandardError());
        return false;
    }
    return true;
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
    void newFileHasNoNameUntilInPlace_data();
    void newFileHasNoNameUntilInPlace();
    void killedSavesLeaveNothingBehind_data();
    void killedSavesLeaveNothingBehind();
    void killedAtTheRenameIsRemovedLater_data();
    void killedAtTheRenameIsRemovedLater();
    void removesOnlyOldLeftoversOfThisUser_data();
    void removesOnlyOldLeftoversOfThisUser();
    void writesInPlaceWhereNoFileMayBeMade_data();
    void writesInPlaceWhereNoFileMayBeMade();
    void inPlaceOnAFullDisk_data();
    void inPlaceOnAFullDisk();
    void inPlaceOnlyOverAFileThere();
    void init();

private:
    std::shared_ptr<SimFileOps> m_files;
    std::shared_ptr<ManualClock> m_clock;
};

void TestOsSaveFile::init()
{
    // The real files, with faults where a test asks for them, and a clock that moves when told.
    m_files = std::make_shared<SimFileOps>();
    Os::setFileOps(m_files);
    m_clock = std::make_shared<ManualClock>();
    Os::setClock(m_clock);
}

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

void TestOsSaveFile::newFileHasNoNameUntilInPlace_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("unnamed, a new target") << true << false;
    QTest::newRow("unnamed, over an old file") << true << true;
    // A file system without unnamed files (in the seam): the new file is named at once.
    QTest::newRow("named, a new target") << false << false;
    QTest::newRow("named, over an old file") << false << true;
}

void TestOsSaveFile::newFileHasNoNameUntilInPlace()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, oldFile);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    if (oldFile)
        QVERIFY(TestFiles::write(path, "old"));
    if (!unnamed)
        m_files->fail(SimFileOps::CreateUnnamed, "*");
    const QStringList target = oldFile ? QStringList{"data.json"} : QStringList{};

    OsSaveFile file(path);
    QVERIFY(file.open());
    QVERIFY(file.write("new"));
    const QStringList during = leftOver(dir.path(), target);
    if (unnamed) {
        QCOMPARE(during, QStringList());
    } else {
        QCOMPARE(during.size(), 1);
        QVERIFY2(
            QRegularExpression("^\\.data\\.json\\.[A-Za-z0-9]{6}$").match(during[0]).hasMatch(),
            qPrintable(during[0]));
    }
    QVERIFY(file.commit());
    QCOMPARE(TestFiles::read(path), QByteArray("new"));
    QCOMPARE(leftOver(dir.path(), {"data.json"}), QStringList());
}

void TestOsSaveFile::killedSavesLeaveNothingBehind_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("unnamed new files") << false;
    QTest::newRow("named new files (no unnamed ones on the file system)") << true;
}

// A child saves in a loop and is killed inside a save, again and again, at each of its steps
// (its moment between the name and the rename below): the file is the last whole save, and
// unnamed new files leave nothing. Named ones leave a file each time, which the next save
// removes once it is a minute old.
void TestOsSaveFile::killedSavesLeaveNothingBehind()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(bool, named);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    QByteArray last = version(0);
    QVERIFY(OsSaveFile::write(path, last));
    const QStringList steps = {"made", "written", "commit"};
    constexpr int kKills = 12;
    for (int kill = 0; kill < kKills; ++kill) {
        const int save = 1 + kill % 4;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kTargetVariable, path);
        environment.insert(kStopVariable, QString("%1:%2").arg(save).arg(steps[kill % 3]));
        if (named)
            environment.insert(kNamedVariable, "1");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--save-loop-child"});
        while (!child.canReadLine())
            QVERIFY2(child.waitForReadyRead(30000), child.readAllStandardError().constData());
        QCOMPARE(child.readLine(), QByteArray("stopped\n"));
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        // Each child counts its saves from 1.
        if (save > 1)
            last = version(save - 1);
        QCOMPARE(TestFiles::read(path), last);
    }
    const QStringList left = leftOver(dir.path(), {"data.json"});
    QCOMPARE(left.size(), named ? kKills : 0);

    // The next save keeps what may still be another process's, and removes the rest.
    m_clock->setWallMs(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(OsSaveFile::write(path, version(1)));
    QCOMPARE(leftOver(dir.path(), {"data.json"}), left);
    m_clock->advance(OsSaveFile::kLeftoverAgeMs + 1000);
    QVERIFY(OsSaveFile::write(path, version(2)));
    QCOMPARE(leftOver(dir.path(), {"data.json"}), QStringList());
    QCOMPARE(TestFiles::read(path), version(2));
}

void TestOsSaveFile::killedAtTheRenameIsRemovedLater_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("leftover");
    QTest::newRow("OsSaveFile") << "--save-once-child"
                                << "^\\.Arcwell\\.conf\\.[A-Za-z0-9]{6}$";
    // The settings store as QSettings writes it: Qt's QSaveFile names its new file so.
    QTest::newRow("QSettings") << "--store-child"
                               << "^Arcwell\\.conf\\.[A-Za-z]{6}$";
}

// Killed at the one moment a new file has a name (the rename): what is left has the name the
// writer gives it, and the store's next write, or the file's next save, removes it once it is
// a minute old.
void TestOsSaveFile::killedAtTheRenameIsRemovedLater()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(QString, mode);
    QFETCH(QString, leftover);
    const bool store = mode == "--store-child";
    QTemporaryDir dir;
    const QString path = dir.filePath("Arcwell.conf");
    {
        QSettings settings(path, OsSettingsFormat::format());
        settings.setValue("first", 1);
        QVERIFY(OsSettingsFormat::sync(settings));
    }
    const QByteArray old = TestFiles::read(path);
    QString why;
    QVERIFY2(killedAtTheRename(mode, path, &why), qPrintable(why));
    QCOMPARE(TestFiles::read(path), old);
    // QSettings' lock file stays too; its next write takes it over (its holder is gone).
    const QStringList left = leftOver(dir.path(), {"Arcwell.conf", "Arcwell.conf.lock"});
    QCOMPARE(left.size(), 1);
    QVERIFY2(QRegularExpression(leftover).match(left[0]).hasMatch(), qPrintable(left[0]));

    const auto writeAgain = [&] {
        if (!store)
            return OsSaveFile::write(path, version(3));
        QSettings settings(path, OsSettingsFormat::format());
        settings.setValue("third", 3);
        return OsSettingsFormat::sync(settings);
    };
    m_clock->setWallMs(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(writeAgain());
    QCOMPARE(leftOver(dir.path(), {"Arcwell.conf"}), left);
    m_clock->advance(OsSaveFile::kLeftoverAgeMs + 1000);
    QVERIFY(writeAgain());
    // One in 32 of Qt's names has letters of one case, which a user's copy may have too: left.
    const QString end = left[0].right(6);
    const bool bothCases = end != end.toLower() && end != end.toUpper();
    QCOMPARE(leftOver(dir.path(), {"Arcwell.conf"}), store && !bothCases ? left : QStringList());
}

void TestOsSaveFile::removesOnlyOldLeftoversOfThisUser_data()
{
    QTest::addColumn<bool>("qtStore"); // the store's sweep, else a save's
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "file", "link" or "folder"
    QTest::addColumn<uint>("owner");   // 0: this user (the tests run as root)
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");
    const uint self = ::geteuid();
    const uint other = self == 4242 ? 4243 : 4242;
    QTest::newRow("a save's, older than a minute") << false << ".data.json.Ab3dE9"
                                                   << "file" << self << 61 << true;
    QTest::newRow("a save's, a day old") << false << ".data.json.zzzzzz"
                                         << "file" << self << 86400 << true;
    QTest::newRow("a save's, under a minute: one under way") << false << ".data.json.Ab3dE9"
                                                             << "file" << self << 59 << false;
    QTest::newRow("changed after the clock's now") << false << ".data.json.Ab3dE9"
                                                   << "file" << self << -600 << false;
    QTest::newRow("another user's") << false << ".data.json.Ab3dE9"
                                    << "file" << other << 3600 << false;
    QTest::newRow("a link by that name") << false << ".data.json.Ab3dE9"
                                         << "link" << self << 3600 << false;
    QTest::newRow("a folder by that name") << false << ".data.json.Ab3dE9"
                                           << "folder" << self << 3600 << false;
    QTest::newRow("five characters") << false << ".data.json.Ab3dE"
                                     << "file" << self << 3600 << false;
    QTest::newRow("seven characters") << false << ".data.json.Ab3dE9x"
                                      << "file" << self << 3600 << false;
    QTest::newRow("not a letter or digit") << false << ".data.json.Ab3-E9"
                                           << "file" << self << 3600 << false;
    QTest::newRow("another file's") << false << ".other.json.Ab3dE9"
                                    << "file" << self << 3600 << false;
    QTest::newRow("Qt's name, at a save") << false << "data.json.AbcdEf"
                                          << "file" << self << 3600 << false;
    QTest::newRow("a copy the user made") << false << "data.json.backup"
                                          << "file" << self << 3600 << false;
    QTest::newRow("Qt's, at the store's write") << true << "data.json.AbcdEf"
                                                << "file" << self << 61 << true;
    QTest::newRow("Qt's, under a minute") << true << "data.json.AbcdEf"
                                          << "file" << self << 59 << false;
    QTest::newRow("Qt's, another user's") << true << "data.json.AbcdEf"
                                          << "file" << other << 3600 << false;
    QTest::newRow("QSettings' lock file") << true << "data.json.lock"
                                          << "file" << self << 3600 << false;
    QTest::newRow("a save's, at the store's write") << true << ".data.json.Ab3dE9"
                                                    << "file" << self << 3600 << false;
    // Qt's end has six letters of both cases (in 31 of 32 names); a user's copy does not.
    QTest::newRow("a copy the user made, at the store's write") << true << "data.json.backup"
                                                                << "file" << self << 3600 << false;
    QTest::newRow("upper case only, at the store's write") << true << "data.json.BACKUP"
                                                           << "file" << self << 3600 << false;
    QTest::newRow("a digit, at the store's write") << true << "data.json.Abc1Ef"
                                                   << "file" << self << 3600 << false;
}

void TestOsSaveFile::removesOnlyOldLeftoversOfThisUser()
{
    QFETCH(bool, qtStore);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(uint, owner);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    QVERIFY(TestFiles::write(path, "old"));
    // An hour ago on the manual clock, which the writer goes by.
    const QDateTime now = QDateTime::currentDateTime().addSecs(-3600);
    m_clock->setWallTime(now);
    const QString entry = dir.filePath(name);
    const QByteArray encoded = QFile::encodeName(entry);
    if (kind == "file")
        QVERIFY(TestFiles::write(entry, "left", {}, now.addSecs(-ageSeconds)));
    else if (kind == "link")
        QVERIFY(QFile::link("data.json", entry));
    else
        QVERIFY(QDir(dir.path()).mkdir(name));
    const timespec times[2] = {{now.toSecsSinceEpoch() - ageSeconds, 0},
                               {now.toSecsSinceEpoch() - ageSeconds, 0}};
    QVERIFY(::utimensat(AT_FDCWD, encoded.constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
    QVERIFY(::lchown(encoded.constData(), owner, owner) == 0);

    if (qtStore)
        OsSaveFile::removeQSaveFileLeftovers(path);
    else
        QVERIFY(OsSaveFile::write(path, "new"));
    QCOMPARE(QFileInfo::exists(entry) || QFileInfo(entry).isSymLink(), !removed);
    QCOMPARE(TestFiles::read(path), QByteArray(qtStore ? "old" : "new"));
}

void TestOsSaveFile::writesInPlaceWhereNoFileMayBeMade_data()
{
    QTest::addColumn<int>("refusal"); // why the folder takes no new file
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("no permission") << EACCES << true << true;
    QTest::newRow("not permitted") << EPERM << true << true;
    QTest::newRow("no permission, no fallback asked") << EACCES << false << false;
    // A full disk is no reason: the old content stays.
    QTest::newRow("no room") << ENOSPC << true << false;
    QTest::newRow("over the quota") << EDQUOT << true << false;
}

// A shared folder with a file this user may write, where no new file may be made (the seam
// refuses them: the tests run as root): the file itself is written, the same file.
void TestOsSaveFile::writesInPlaceWhereNoFileMayBeMade()
{
    QFETCH(int, refusal);
    QFETCH(bool, fallback);
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.json");
    QVERIFY(TestFiles::write(path, "the old content, longer than the new",
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                 QFile::WriteGroup));
    const ino_t inode = inodeOf(path);
    m_files->fail(SimFileOps::Create, dir.path() + "/*", -1, refusal);

    OsSaveFile file(path);
    file.setDirectWriteFallback(fallback);
    QCOMPARE(file.open(), inPlace);
    if (!inPlace) {
        QCOMPARE(file.errorString(), qt_error_string(refusal));
        QVERIFY(!file.write("new"));
        QVERIFY(!file.commit());
        QCOMPARE(TestFiles::read(path), QByteArray("the old content, longer than the new"));
        return;
    }
    QVERIFY(file.write("the "));
    QVERIFY(file.write(QByteArray("new")));
    // Nothing changes before the commit.
    QCOMPARE(TestFiles::read(path), QByteArray("the old content, longer than the new"));
    QVERIFY(file.commit());
    QCOMPARE(TestFiles::read(path), QByteArray("the new"));
    QCOMPARE(inodeOf(path), inode);
    QCOMPARE(modeOf(path), mode_t(0660));
    QCOMPARE(leftOver(dir.path(), {"shared.json"}), QStringList());

    // Cancelled, or failing as it writes: said, and the content as it was.
    {
        OsSaveFile cancelled(path);
        cancelled.setDirectWriteFallback(true);
        QVERIFY(cancelled.open());
        QVERIFY(cancelled.write("cancelled"));
    }
    m_files->fail(SimFileOps::Write, path, 1);
    OsSaveFile failing(path);
    failing.setDirectWriteFallback(true);
    QVERIFY(failing.open());
    QVERIFY(failing.write("failing"));
    QVERIFY(!failing.commit());
    QCOMPARE(failing.errorString(), qt_error_string(ENOSPC));
    QCOMPARE(TestFiles::read(path), QByteArray("the new"));
}

void TestOsSaveFile::inPlaceOnAFullDisk_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("written");
    QTest::newRow("smaller: fits where the old was") << 1000 << true;
    QTest::newRow("as large") << 9000 << true;
    QTest::newRow("larger: no room, the old content stays") << 64 * 1024 << false;
}

// In place on a full disk (a real tmpfs): the room is taken before anything is written.
void TestOsSaveFile::inPlaceOnAFullDisk()
{
    QFETCH(int, size);
    QFETCH(bool, written);
    FullDisk disk;
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = disk.path("shared.json");
    const QByteArray old(9000, 'o');
    QVERIFY(TestFiles::write(path, old));
    QVERIFY(disk.fill());
    m_files->fail(SimFileOps::Create, disk.path("*"), -1, EACCES);

    const QByteArray data(size, 'n');
    OsSaveFile file(path);
    file.setDirectWriteFallback(true);
    QVERIFY(file.open());
    QVERIFY(file.write(data));
    QCOMPARE(file.commit(), written);
    QCOMPARE(TestFiles::read(path), written ? data : old);
    if (!written)
        QCOMPARE(file.errorString(), qt_error_string(ENOSPC));
    QCOMPARE(disk.files(), QStringList{"shared.json"});
}

// In place only over a regular file that is there: not a new one, not through a planted link.
void TestOsSaveFile::inPlaceOnlyOverAFileThere()
{
    QTemporaryDir dir;
    m_files->fail(SimFileOps::Create, dir.path() + "/*");
    OsSaveFile missing(dir.filePath("missing.json"));
    missing.setDirectWriteFallback(true);
    QVERIFY(!missing.open());
    QCOMPARE(missing.errorString(), qt_error_string(EACCES));
    QVERIFY(!QFileInfo::exists(dir.filePath("missing.json")));

    // A file there that this user may not write either.
    const QString fixed = dir.filePath("fixed.json");
    QVERIFY(TestFiles::write(fixed, "fixed"));
    m_files->fail(SimFileOps::Open, fixed);
    OsSaveFile readOnly(fixed);
    readOnly.setDirectWriteFallback(true);
    QVERIFY(!readOnly.open());
    QCOMPARE(readOnly.errorString(), qt_error_string(EACCES));
    QCOMPARE(TestFiles::read(fixed), QByteArray("fixed"));

    const QString target = dir.filePath("important.pdf");
    QVERIFY(TestFiles::write(target, "the user's own"));
    const QString path = dir.filePath("export.zip");
    QVERIFY(QFile::link("important.pdf", path));
    OsSaveFile planted(path, OsSaveFile::Target::ReplaceLink);
    planted.setDirectWriteFallback(true);
    QVERIFY(!planted.open());
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(TestFiles::read(target), QByteArray("the user's own"));

    // A link the program's own file is kept behind is followed.
    OsSaveFile followed(path);
    followed.setDirectWriteFallback(true);
    QVERIFY(followed.open());
    QVERIFY(followed.write("written"));
    QVERIFY(followed.commit());
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(TestFiles::read(target), QByteArray("written"));

    QVERIFY(QDir(dir.path()).mkdir("folder"));
    OsSaveFile folder(dir.filePath("folder"));
    folder.setDirectWriteFallback(true);
    QVERIFY(!folder.open());
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
}

PRISMLANE_TEST_MAIN_WITH_CHILD(TestOsSaveFile, childMain)

#include "tst_ossavefile.moc"
