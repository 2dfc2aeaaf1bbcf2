#include <childprocess.h>
#include <native/nativekernelfile.h>
#include <native/nativeprocesscontrol.h>
#include <osfixture.h>
#include <osprocesscontrol.h>
#include <sim/simprocesscontrol.h>
#include <testfiles.h>
#include <testgame.h>
#include <wineprefixhome.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The user and group "nobody" of Debian.
constexpr uid_t kNobody = 65534;

// A home folder with Wine's default prefix (~/.wine) and a Steam library with a Proton game
// and its prefix, as Wine and Proton lay them out: each prefix's dosdevices has c: (its
// drive_c) and z: (the root), the default one also d: (a folder of its own). Names that differ from
// what the games are started with only in case are on purpose.
struct WineWorld
{
    // Absolute, canonical and without a slash at the end: paths starting with a slash are appended
    // to it, and the results are compared with paths whose links are resolved. Set it before
    // make().
    QString top;

    // Stops at the first step that fails and returns false. The order matters where a link is
    // made: QFile::link makes no folders, so the prefix with its dosdevices has to come before the
    // d: link.
    bool make()
    {
        // Makes the folders on the way and writes the two letters a Windows program file starts
        // with. These files are only looked up by name; what runs is the TestGame program.
        const auto file = [&](const QString &path) {
            QDir().mkpath(QFileInfo(top + path).absolutePath());
            QFile f(top + path);
            return f.open(QIODevice::WriteOnly) && f.write("MZ") == 2;
        };
        // The c: link is relative and resolves from within dosdevices, as in a prefix made by
        // Wine. With z: on the root, any file of the system has a Windows path.
        const auto prefix = [&](const QString &path) {
            const QString devices = top + path + "/dosdevices";
            return QDir().mkpath(devices) && QDir().mkpath(top + path + "/drive_c") &&
                   QFile::link("../drive_c", devices + "/c:") && QFile::link("/", devices + "/z:");
        };
        // TestGame is installed under the names of Wine's loaders and once as plain Game, so rows
        // can differ in the program's name alone.
        return prefix("/home/.wine") && file("/home/.wine/drive_c/Games/Game.exe") &&
               QFile::link(top + "/disk", top + "/home/.wine/dosdevices/d:") &&
               file("/disk/Games/Racer.exe") &&
               file("/home/.wine/drive_c/Games/Shooter/Shooter.exe") &&
               file("/home/.wine/drive_c/Launcher/Launcher.exe") &&
               prefix("/steamapps/compatdata/4711/pfx") &&
               file("/steamapps/compatdata/4711/pfx/drive_c/windows/system32/steam.exe") &&
               file("/steamapps/common/Shooter/Shooter.exe") &&
               TestGame::install(top + "/wine64") &&
               TestGame::install(top + "/proton/files/bin/wine64-preloader") &&
               TestGame::install(top + "/proton/dist/bin/wine64") &&
               TestGame::install(top + "/bin/Game");
    }
    // "<top>" in text stands for top, "<TOP>" for top with Windows separators.
    QString expand(QString text) const
    {
        // With top /tmp/x, "Z:<TOP>\home" becomes Z:\tmp\x\home, and "<top>/wine64" becomes
        // /tmp/x/wine64. Text without a mark comes back as it is.
        return text.replace("<top>", top).replace("<TOP>", QString(top).replace('/', '\\'));
    }
    QStringList expand(const QStringList &list) const
    {
        QStringList out;
        for (const QString &s : list)
            out.append(expand(s));
        return out;
    }
};

// Takes the path from the list of processes, so a test can hold it against what imagePath says for
// the same id; both ways have to agree.
QString snapshotImage(qint64 pid)
{
    const QList<OsProcessControl::ProcessEntry> list = NativeProcessControl().processes();
    for (const OsProcessControl::ProcessEntry &e : list) {
        if (e.pid == pid)
            return e.imagePath;
    }
    // Differs from an empty path, which would mean that the process was listed but its program
    // couldn't be told.
    return QStringLiteral("<not in the snapshot>");
}

// Tries it for real by running true in a new mount namespace. Having the unshare tool is not
// enough, as the system may refuse the namespace to this user.
bool canMakeSandboxes()
{
    const QString unshare = QStandardPaths::findExecutable("unshare");
    return !unshare.isEmpty() &&
           ChildProcess::run(unshare, {"--mount", "--propagation", "private", "true"}).ok();
}

} // namespace

// Tests that need root, mount namespaces or a second run of this binary skip themselves where
// these aren't to be had; a passing run doesn't mean that they ran.
class TestOsProcessControl : public QObject
{
    Q_OBJECT

private slots:
    void nativeStartDetached();
    void nativeStartDetachedGivesPidAndEnvironment();
    void nativeStartInItsWinePrefix();
    void nativeProcessSnapshot();
    // A Wine or Proton process: its program file is the Windows program, as a Linux file.
    void nativeWineProcess_data();
    void nativeWineProcess();
    void nativeWineProcessInASandbox();
    void nativeWineProcessOfAnotherUser();
    // A process in a Flatpak sandbox runs as the application its sandbox names.
    void flatpakInfo_data();
    void flatpakInfo();
    void nativeSandboxApplication();
    void kernelFileBound();
    void nativeExitWatch();
    void simProcesses();
    void breakpointGuardResumes();
    // Ending a process through its handle.
    void nativeKill();
    void nativeKillOfAnEndedChild();
    void simulatedKill();
};

void TestOsProcessControl::nativeStartDetached()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    // Handles of this process are not handed on: only the standard three are open there.
    QFile kept(dir.filePath("kept.txt"));
    // Held open across the start. A further descriptor handed on to the shell would raise the
    // count of 4 below.
    QVERIFY(kept.open(QIODevice::WriteOnly));
    NativeProcessControl control;
    QVERIFY(control.startDetached(
        "/bin/sh", {"-c", "pwd > out.tmp; ls /proc/self/fd | wc -l >> out.tmp; mv out.tmp out.txt"},
        dir.path()));
    // The output gets its final name only after both lines are in it, so a file that exists can be
    // read at once.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 30000);
    const QList<QByteArray> lines = TestFiles::read(out).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QString::fromLocal8Bit(lines.at(0)), QDir(dir.path()).canonicalPath());
    // 0, 1, 2 and the folder ls reads.
    QCOMPARE(lines.at(1).trimmed().toInt(), 4);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] can't start"));
    // The error arises only when the new process tries to run the program, yet the caller has to
    // get it as the result of this call.
    QVERIFY(!control.startDetached(dir.filePath("missing"), {}, dir.path()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] can't start"));
    QVERIFY(!control.startDetached("/bin/sh", {}, dir.filePath("no-such-folder")));
}

void TestOsProcessControl::nativeStartDetachedGivesPidAndEnvironment()
{
    QTemporaryDir dir;
    // Both outputs start at -1, a value that neither a good nor a failed start gives back here, so
    // a value that isn't written shows.
    NativeProcessControl control;
    qint64 pid = -1;
    int error = -1;
    // The started program is the one with the reported id: it writes its own id.
    QVERIFY(control.startDetached(
        "/bin/sh", {"-c", "echo $$ > id.tmp; env > env.tmp; mv id.tmp id.txt"}, dir.path(), &pid,
        QStringList{"ONLY_ME=1", "PATH=/usr/bin:/bin"}, &error));
    QCOMPARE(error, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("id.txt")), 30000);
    // The shell's $$ is its own process id. A helper process in between whose id was reported
    // instead would be found out here.
    QCOMPARE(TestFiles::read(dir.filePath("id.txt")).trimmed().toLongLong(), pid);
    const QList<QByteArray> env = TestFiles::read(dir.filePath("env.tmp")).split('\n');
    QVERIFY(env.contains("ONLY_ME=1"));
    QVERIFY(!env.contains("HOME=" + qgetenv("HOME")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] can't start"));
    QVERIFY(!control.startDetached(dir.filePath("missing"), {}, {}, &pid, std::nullopt, &error));
    QCOMPARE(pid, 0);
    // The system's own error number, so a caller can tell a missing program from other reasons.
    QCOMPARE(error, ENOENT);
}

// A Windows program of a prefix other than the default one starts in its prefix. (With
// binfmt_misc Wine runs a .exe started by itself; here the "program" is a script that says
// which prefix it got.)
void TestOsProcessControl::nativeStartInItsWinePrefix()
{
    QTemporaryDir dir;
    // Stands for a home folder with several prefixes, laid out inside the temporary folder.
    WinePrefixHome home(dir.path());
    const QString prefix = home.lutris("battlenet");
    QVERIFY(home.makePrefix(prefix));
    // The script gets the answer file as its first argument, writes the prefix to a temporary name
    // and renames it, so a waiting reader never sees an unfinished answer.
    const QByteArray script =
        "#!/bin/sh\necho \"$WINEPREFIX\" > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n";
    const QString inPrefix = prefix + "/drive_c/Program Files (x86)/Game/Game.exe";
    const QString outside = dir.filePath("bin/game");
    QVERIFY(TestFiles::write(inPrefix, script, TestFiles::kExecutable));
    QVERIFY(TestFiles::write(outside, script, TestFiles::kExecutable));
    // This process itself names the default prefix, so an inherited WINEPREFIX can be told from
    // one that the start worked out.
    qputenv("WINEPREFIX", QFile::encodeName(home.defaultPrefix()));
    const auto prefixOf = [&](const QString &program, const std::optional<QStringList> &env) {
        const QString out = dir.filePath("out");
        // Without this the answer of the call before would be taken for the new one.
        QFile::remove(out);
        NativeProcessControl control;
        if (!control.startDetached(program, {out}, dir.path(), nullptr, env))
            return QStringLiteral("(not started)");
        // The texts in brackets can't be a prefix, so a failed comparison shows at which step it
        // went wrong.
        if (!QTest::qWaitFor([&] { return QFile::exists(out); }, 30000))
            return QStringLiteral("(no answer)");
        return QString::fromLocal8Bit(TestFiles::read(out).trimmed());
    };
    QCOMPARE(prefixOf(inPrefix, std::nullopt), prefix);
    // The prefix the program lies in wins over the inherited value and also over one given by the
    // caller.
    QCOMPARE(prefixOf(inPrefix, QStringList{"PATH=/usr/bin:/bin", "WINEPREFIX=/elsewhere"}),
             prefix);
    QCOMPARE(prefixOf(outside, std::nullopt), home.defaultPrefix());
    // For a program outside any prefix nothing is added: the given environment has no WINEPREFIX
    // and the one of this process doesn't come through. The script then prints an empty line,
    // which is trimmed to nothing.
    QCOMPARE(prefixOf(outside, QStringList{"PATH=/usr/bin:/bin"}), QString());
}

void TestOsProcessControl::nativeProcessSnapshot()
{
    NativeProcessControl control;
    const QList<OsProcessControl::ProcessEntry> list = control.processes();
    const qint64 self = QCoreApplication::applicationPid();
    // The test looks for itself in the list, the one process whose id, parent and program it knows
    // without asking the class under test.
    const auto it =
        std::find_if(list.begin(), list.end(),
                     [&](const OsProcessControl::ProcessEntry &e) { return e.pid == self; });
    QVERIFY(it != list.end());
    QCOMPARE(it->parentPid, qint64(getppid()));
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QCOMPARE(it->imagePath, exe);
    QCOMPARE(control.imagePath(self), exe);
    // Ascending by id, so callers may rely on the order.
    QVERIFY(std::is_sorted(list.begin(), list.end(),
                           [](const auto &a, const auto &b) { return a.pid < b.pid; }));
    QCOMPARE(control.imagePath(0), QString());
    QVERIFY(!control.openProcess(0));
    QVERIFY(!control.openProcess(-5));
}

void TestOsProcessControl::nativeWineProcess_data()
{
    QTest::addColumn<QString>("program");       // under <top>
    QTest::addColumn<QStringList>("arguments"); // the whole command line
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("folder");   // its current folder, under <top>
    QTest::addColumn<bool>("shift");       // its arguments moved over the loader's name
    QTest::addColumn<QString>("expected"); // under <top>
    QTest::addColumn<QString>("mapped");   // a file it maps, under <top>

    // The file as it is spelled on disk. Rows that write it in another case still expect this
    // spelling.
    const QString game = "/home/.wine/drive_c/Games/Game.exe";
    const QStringList wine{"WINEPREFIX=<top>/home/.wine"};
    // The prefix ends in a slash here, which must not end up doubled in the result. The second
    // variable names the folder above the prefix; pfx has to be added to it.
    const QStringList proton{"WINEPREFIX=<top>/steamapps/compatdata/4711/pfx/",
                             "STEAM_COMPAT_DATA_PATH=<top>/steamapps/compatdata/4711"};
    // Drive z: is the root, so what follows the drive is the Linux path with its separators
    // turned.
    QTest::newRow("full path through z:")
        << "/wine64"
        << QStringList{"<top>/wine64", "Z:<TOP>\\home\\.wine\\drive_c\\Games\\Game.exe"} << wine
        << "" << false << game << "";
    // Windows names ignore case and Linux names don't, so each part is looked up in its folder:
    // GAMES finds Games and game.EXE finds Game.exe. The option after the program plays no part.
    QTest::newRow("drive C, in another case")
        << "/wine64" << QStringList{"<top>/wine64", "C:\\GAMES\\game.EXE", "-windowed"} << wine
        << "" << false << game << "";
    // The drive leads outside the prefix. The expected path names the folder the link points to,
    // not the link in dosdevices.
    QTest::newRow("drive D, a link to another folder")
        << "/wine64" << QStringList{"<top>/wine64", "D:\\games\\racer.exe"} << wine << "" << false
        << "/disk/Games/Racer.exe"
        << "";
    QTest::newRow("the long-path form")
        << "/wine64" << QStringList{"<top>/wine64", "\\\\?\\C:\\Games\\Game.exe"} << wine << ""
        << false << game << "";
    // The dots are worked out on the text: Saves doesn't exist, but ".." takes it away again, the
    // next ".." takes away Games, and Games/Game.exe is left. Leaving it to the file system would
    // fail at Saves.
    QTest::newRow("forward slashes and dots")
        << "/wine64" << QStringList{"<top>/wine64", "c:/Games/./Saves/../../Games/Game.exe"} << wine
        << "" << false << game << "";
    // No drive and no folder in the name: the process's current folder comes before it.
    QTest::newRow("relative to its current folder")
        << "/wine64" << QStringList{"<top>/wine64", "game.exe"} << wine
        << "/home/.wine/drive_c/Games" << false << game << "";
    QTest::newRow("relative, through folders")
        << "/wine64" << QStringList{"<top>/wine64", "games\\Game.exe"} << wine
        << "/home/.wine/drive_c" << false << game << "";
    QTest::newRow("a Unix path") << "/wine64" << QStringList{"<top>/wine64", "<top>" + game} << wine
                                 << "" << false << game << "";
    // The loader's own name is gone from the command line, so the program is now the first item.
    // The zero bytes left at the end must not be read as arguments.
    QTest::newRow("arguments moved over the loader, zeros after")
        << "/wine64" << QStringList{"<top>/wine64", "C:\\Games\\Game.exe", "-windowed", "-fps"}
        << wine << "" << true << game << "";
    // No prefix is given, WINEPREFIX standing there without a value, so it is found from HOME with
    // /.wine added. The loader's name has no path here either.
    QTest::newRow("the default prefix ~/.wine")
        << "/wine64" << QStringList{"wine64", "C:\\Games\\Game.exe"}
        << QStringList{"WINEPREFIX", "HOME=<top>/home"} << "" << false << game << "";
    // Two loader names stand before the game. The move removes the first of them, and the second
    // still has to be passed over to get to the game.
    QTest::newRow("Proton: preloader, loader, game")
        << "/proton/files/bin/wine64-preloader"
        << QStringList{"<top>/proton/files/bin/wine64-preloader", "<top>/proton/files/bin/wine64",
                       "Z:<TOP>\\steamapps\\common\\Shooter\\Shooter.exe"}
        << proton << "" << true << "/steamapps/common/Shooter/Shooter.exe"
        << "";
    // The program is steam.exe, the first item after the loader. Shooter.exe is merely its
    // argument and must not be taken for the program.
    QTest::newRow("Proton: its data folder alone names the prefix")
        << "/proton/dist/bin/wine64"
        << QStringList{"<top>/proton/dist/bin/wine64", "C:\\windows\\system32\\steam.exe",
                       "Shooter.exe"}
        << QStringList{"WINEPREFIX", "STEAM_COMPAT_DATA_PATH=<top>/steamapps/compatdata/4711"} << ""
        << false << "/steamapps/compatdata/4711/pfx/drive_c/windows/system32/steam.exe"
        << "";
    // C:\games exists and gets its spelling from disk, Games. From Missing on there is nothing to
    // look up, so the rest stays as it was written.
    QTest::newRow("not there: found as far as it goes, the rest as written")
        << "/wine64" << QStringList{"<top>/wine64", "C:\\games\\Missing\\New.exe"} << wine << ""
        << false << "/home/.wine/drive_c/Games/Missing/New.exe"
        << "";
    // Without a link for Q: there is no way to a Linux file, so the answer is the file the process
    // really runs, the loader.
    QTest::newRow("a drive without a link: the loader")
        << "/wine64" << QStringList{"<top>/wine64", "Q:\\Games\\Game.exe"} << wine << "" << false
        << "/wine64"
        << "";
    QTest::newRow("a network path: the loader")
        << "/wine64" << QStringList{"<top>/wine64", "\\\\server\\share\\Game.exe"} << wine << ""
        << false << "/wine64"
        << "";
    QTest::newRow("no program: the loader")
        << "/wine64" << QStringList{"<top>/wine64"} << wine << "" << false << "/wine64"
        << "";
    // The same kind of command line as for Wine, but the program isn't named like a loader, so its
    // argument is left alone.
    QTest::newRow("no Wine loader: the program itself")
        << "/bin/Game" << QStringList{"<top>/bin/Game", "C:\\Games\\Game.exe"} << wine << ""
        << false << "/bin/Game"
        << "";
    // A launcher's CreateProcess("C:\\Games\\Shooter\\Shooter.exe", "shooter.exe 120"):
    // Wine shows the command line as given and the launcher's folder.
    const QString shooter = "/home/.wine/drive_c/Games/Shooter/Shooter.exe";
    // The launcher's folder holds no shooter.exe, so the name leads nowhere by itself. Among the
    // files the process has mapped, one bears that name apart from case, and that is the program.
    QTest::newRow("a launcher's start: the mapped file of the command line's name")
        << "/wine64" << QStringList{"<top>/wine64", "shooter.exe", "120"} << wine
        << "/home/.wine/drive_c/Launcher" << true << shooter << shooter;
    // Only the last part of the written path is compared with the mapped files.
    QTest::newRow("a launcher's start by a path that names nothing")
        << "/wine64" << QStringList{"<top>/wine64", "bin\\SHOOTER.EXE"} << wine
        << "/home/.wine/drive_c/Launcher" << false << shooter << shooter;
    // game.exe is found in the current folder, so the mapped files aren't asked; another program's
    // file among them changes nothing.
    QTest::newRow("the command line first, though another file is mapped")
        << "/wine64" << QStringList{"<top>/wine64", "game.exe"} << wine
        << "/home/.wine/drive_c/Games" << false << game << shooter;
    // The mapped file has a different name and so is no candidate. What remains is the current
    // folder with the name as written.
    QTest::newRow("nothing of the name mapped: found as far as it goes")
        << "/wine64" << QStringList{"<top>/wine64", "other.exe"} << wine
        << "/home/.wine/drive_c/Launcher" << false << "/home/.wine/drive_c/Launcher/other.exe"
        << shooter;
    QTest::newRow("Wine's long form of a Unix path")
        << "/wine64"
        << QStringList{"<top>/wine64", "\\\\?\\unix<TOP>\\home\\.wine\\drive_c\\Games\\Game.exe"}
        << wine << "" << false << game << "";
}

void TestOsProcessControl::nativeWineProcess()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, folder);
    QFETCH(bool, shift);
    QFETCH(QString, expected);
    QFETCH(QString, mapped);

    QTemporaryDir dir;
    // Canonical, because the kernel shows paths with their links resolved and the results are
    // compared with this one.
    WineWorld world{QDir(dir.path()).canonicalPath()};
    QVERIFY(world.make());
    TestGame game;
    TestGame::Start start;
    start.program = world.expand("<top>" + program);
    start.arguments = world.expand(arguments);
    start.environment = world.expand(environment);
    // Tells the test program which file to map; for rows without one the variable is left out.
    if (!mapped.isEmpty())
        start.environment.append("PRISMLANE_TESTGAME_MAP=" + world.top + mapped);
    start.workingDirectory = folder.isEmpty() ? QString() : world.top + folder;
    start.shiftArguments = shift;
    QVERIFY(game.start(start));
    if (shift) {
        // As the kernel shows a Wine process that runs its program.
        const QByteArray line =
            NativeKernelFile::read(QString("/proc/%1/cmdline").arg(game.pid())).value();
        // An argument area "ab", zero, "c", zero is five bytes long. With c moved to the front it
        // is c and four zeros: the length stays, and what the loader's name took up turns into
        // zeros at the end. These two checks make sure that the process shows this form before the
        // result is tested.
        QVERIFY(line.startsWith(start.arguments.at(1).toUtf8() + '\0'));
        QVERIFY(line.endsWith(QByteArray(4, '\0')));
    }

    NativeProcessControl control;
    QCOMPARE(control.imagePath(game.pid()), world.top + expected);
    // The list and the single query have to name the same program.
    QCOMPARE(snapshotImage(game.pid()), world.top + expected);
}

// A sandboxed process (Flatpak's Steam) sees files of its own at its paths: its prefix is
// looked up in its own file system, not at the same path in this one.
void TestOsProcessControl::nativeWineProcessInASandbox()
{
    if (!canMakeSandboxes())
        QSKIP("no mount namespaces here (unshare --mount)");
    QTemporaryDir dir;
    WineWorld world{QDir(dir.path()).canonicalPath()};
    QVERIFY(world.make());
    // Inside, <top>/sandbox/home is the real home folder; outside it is empty.
    QVERIFY(QDir().mkpath(world.top + "/sandbox/home"));
    TestGame game;
    TestGame::Start start;
    start.program = QStandardPaths::findExecutable("unshare");
    // The shell mounts its first argument over its second, drops both and becomes the rest of the
    // line, wine64 with the game's path. The "sh" after the script is only its $0. Unshare and
    // exec replace the program but keep the process, so the id is that of the loader in the end.
    // Private propagation keeps the mount from showing outside.
    start.arguments = QStringList{"unshare",
                                  "--mount",
                                  "--propagation",
                                  "private",
                                  "sh",
                                  "-c",
                                  "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                                  "sh",
                                  world.top + "/home",
                                  world.top + "/sandbox/home",
                                  world.top + "/wine64",
                                  "C:\\GAMES\\game.exe"};
    start.environment = QStringList{"WINEPREFIX=" + world.top + "/sandbox/home/.wine"};
    QVERIFY(game.start(start));
    // The start wrote GAMES and game.exe, while disk spelling is expected. It can only come from a
    // lookup inside the process's own file system, as the folder seen from here is empty.
    QCOMPARE(NativeProcessControl().imagePath(game.pid()),
             world.top + "/sandbox/home/.wine/drive_c/Games/Game.exe");
}

// Another user's process tells nothing more than before; this user's own Wine process is
// read as root reads it.
void TestOsProcessControl::nativeWineProcessOfAnotherUser()
{
    SKIP_CHILD_UNDER_TSAN();
    // Only root can change to another user, and the process to be looked at has to belong to root.
    if (geteuid() != 0)
        QSKIP("needs root, to become another user");
    // Readable by the other user too, and so in /tmp: the run's own temporary folder lies in the
    // build tree, which may sit in a folder only its owner can enter.
    QTemporaryDir dir(QStringLiteral("/tmp/tst_osprocesscontrol-XXXXXX"));
    QVERIFY(dir.isValid());
    // The hex digits stand for owner, user, group and others: 7 is full access, 5 is read and
    // enter. QTemporaryDir makes its folder for the owner alone, which would shut the other user
    // out.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7755)));
    WineWorld world{QDir(dir.path()).canonicalPath()};
    QVERIFY(world.make());
    TestGame root;
    QVERIFY(root.start({world.top + "/wine64",
                        {world.top + "/wine64", "C:\\Games\\Game.exe"},
                        {"WINEPREFIX=" + world.top + "/home/.wine"},
                        {},
                        false,
                        0,
                        false}));
    // The second run shares no variables in memory with this one, so the folder and the process id
    // travel in the environment.
    qputenv("PRISMLANE_TEST_TOP", world.top.toLocal8Bit());
    qputenv("PRISMLANE_TEST_OTHER_PID", QByteArray::number(root.pid()));
    const ChildProcess::Result result = ChildProcess::runSelf("--other-user-child");
    // Taken back before the result is checked, because a failed check leaves the slot at once.
    qunsetenv("PRISMLANE_TEST_TOP");
    qunsetenv("PRISMLANE_TEST_OTHER_PID");
    QVERIFY2(result.ok(), result.err.constData());
    const QList<QByteArray> lines = result.out.split('\n');
    // An empty path after the label: the other user learns nothing of root's process, not even the
    // loader. With value() a missing line gives an empty text instead of a bad index.
    QCOMPARE(lines.value(0), QByteArray("other: "));
    QCOMPARE(QString::fromLocal8Bit(lines.value(1)),
             "own: " + world.top + "/home/.wine/drive_c/Games/Game.exe");
}

void TestOsProcessControl::flatpakInfo_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QString>("application");
    QTest::newRow("as Flatpak writes it")
        << QByteArray("[Application]\nname=org.example.Sketchpad\n"
                      "runtime=runtime/org.example.Platform/x86_64/1\n\n[Instance]\n"
                      "instance-id=1234567890\napp-path=/var/lib/flatpak/app/org.example.Sketchpad/"
                      "x86_64/stable/0123/files\n")
        << "org.example.Sketchpad";
    // The key counts only inside the Application group, wherever that group stands in the file.
    QTest::newRow("a name of another group first")
        << QByteArray("[Instance]\nname=other\n[Application]\nname=org.example.Sketchpad\n")
        << "org.example.Sketchpad";
    // Blanks around key and value and the carriage return at the line's end don't belong to the
    // name.
    QTest::newRow("blanks, CR LF and comments")
        << QByteArray("# made by a tool\r\n[Application]\r\n  name = org.example.Sketchpad \r\n")
        << "org.example.Sketchpad";
    // The whole key has to match, so namespace is passed over and the search goes on.
    QTest::newRow("a key that only starts with name")
        << QByteArray("[Application]\nnamespace=x\nname=org.example.Sketchpad\n")
        << "org.example.Sketchpad";
    QTest::newRow("no application group")
        << QByteArray("[Runtime]\nname=org.example.Platform\n") << "";
    // The same goes for the group: the header is compared up to its closing bracket.
    QTest::newRow("a group that only starts like it")
        << QByteArray("[Application Extra]\nname=x\n") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestOsProcessControl::flatpakInfo()
{
    QFETCH(QByteArray, info);
    QFETCH(QString, application);
    // Works on bytes alone, so the format can be tested without a sandbox.
    QCOMPARE(NativeProcessControl::flatpakApplication(info), application);
}

// A Flatpak sandbox: a root of its own that holds the application's files in /app and
// /.flatpak-info. The program file the kernel shows is the sandbox's own.
void TestOsProcessControl::nativeSandboxApplication()
{
    SKIP_CHILD_UNDER_TSAN();
    if (!TestGame::canSandbox())
        QSKIP("no mount namespaces here (unshare --mount)");
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + "/sandbox";
    QVERIFY(TestGame::install(root + "/app/bin/sketchpad"));
    QFile info(root + "/.flatpak-info");
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write("[Application]\nname=org.example.Sketchpad\n\n[Instance]\ninstance-id=1\n");
    // Closed before the start so that the text is in the file when the process is asked about.
    info.close();
    TestGame::Start start;
    // The path as it is inside the sandbox, where root is the file system's top.
    start.program = "/app/bin/sketchpad";
    start.arguments = QStringList{"sketchpad"};
    TestGame game;
    QVERIFY(game.start(TestGame::inSandbox(root, start)));
    NativeProcessControl control;
    QCOMPARE(control.sandboxApplication(game.pid()), QStringLiteral("org.example.Sketchpad"));

    // Outside a sandbox, and for no process at all: nothing.
    TestGame plain;
    QVERIFY(TestGame::install(dir.filePath("bin/sketchpad")));
    // The same start as before but with a program outside, so the sandbox is the only difference
    // that matters.
    start.program = dir.filePath("bin/sketchpad");
    QVERIFY(plain.start(start));
    QCOMPARE(control.sandboxApplication(plain.pid()), QString());
    QCOMPARE(control.sandboxApplication(QCoreApplication::applicationPid()), QString());
    QCOMPARE(control.sandboxApplication(0), QString());
    QCOMPARE(SimProcessControl().sandboxApplication(plain.pid()), QString());
}

// Kernel files are read to their end, and no further than the caller allows.
void TestOsProcessControl::kernelFileBound()
{
    // Files in /proc give their size as 0, so the length is known only after reading to the end.
    const std::optional<QByteArray> whole = NativeKernelFile::read("/proc/self/cmdline");
    QVERIFY(whole && !whole->isEmpty());
    QCOMPARE(NativeKernelFile::read("/proc/self/cmdline", whole->size()), whole);
    // The limit is inclusive: a file of 40 bytes is read whole with 40 and not at all with 39.
    // Nothing is returned in place of a shortened text, which could be mistaken for a complete
    // command line.
    QCOMPARE(NativeKernelFile::read("/proc/self/cmdline", whole->size() - 1), std::nullopt);
    QCOMPARE(NativeKernelFile::read("/proc/self/no-such-file"), std::nullopt);
}

void TestOsProcessControl::nativeExitWatch()
{
    NativeProcessControl control;
    qint64 pid = 0;
    // Long enough to be still running at the checks below; it is killed long before the time is
    // up.
    QVERIFY(control.startDetached("/bin/sleep", {"30"}, {}, &pid));
    std::unique_ptr<OsProcessHandle> handle = control.openProcess(pid);
    QVERIFY(handle);
    QVERIFY(!handle->hasEnded());
    QCOMPARE(handle->exitCode(), -1);
    int calls = 0;
    QVERIFY(handle->watch([&] { ++calls; }));
    QVERIFY(!handle->watch([] {})); // one watch per handle
    // Lets a report come through if one were sent too early.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QVERIFY(control.kill(pid));
    // The call arrives by way of the event loop, which this wait keeps running.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    QVERIFY(handle->hasEnded());
    // The handle keeps naming the ended process; a new one cannot open it once it is gone.
    QCOMPARE(handle->pid(), pid);
    QTRY_VERIFY_WITH_TIMEOUT(!control.openProcess(pid), 20000);

    // A cancelled watch is never called.
    QVERIFY(control.startDetached("/bin/sleep", {"30"}, {}, &pid));
    handle = control.openProcess(pid);
    QVERIFY(handle->watch([&] { ++calls; }));
    // Has to come before the kill. The end is then still seen by hasEnded, but the counter stays
    // where it was.
    handle->cancelWatch();
    QVERIFY(control.kill(pid));
    QTRY_VERIFY_WITH_TIMEOUT(handle->hasEnded(), 20000);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

void TestOsProcessControl::simProcesses()
{
    SimProcessControl sim;
    qint64 pid = 0;
    QVERIFY(sim.startDetached("C:\\Games\\a.exe", {"-x"}, "C:/Games", &pid, QStringList{"A=1"}));
    QVERIFY(pid >= 1000);
    QCOMPARE(sim.imagePath(pid), QStringLiteral("C:/Games/a.exe"));
    QCOMPARE(sim.starts().at(0).environment, std::optional<QStringList>(QStringList{"A=1"}));
    sim.setStartError(740);
    int error = 0;
    QVERIFY(!sim.startDetached("/opt/b", {}, {}, &pid, std::nullopt, &error));
    // The id of the earlier start is overwritten, as the native class does on failure.
    QCOMPARE(pid, 0);
    QCOMPARE(error, 740);

    const qint64 child = sim.addProcess("/opt/child", 1000, 4242);
    QCOMPARE(child, 4242);
    QList<OsProcessControl::ProcessEntry> list = sim.processes();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(1).parentPid, 1000);
    QCOMPARE(list.at(1).imagePath, QStringLiteral("/opt/child"));
    std::unique_ptr<OsProcessHandle> h = sim.openProcess(child);
    int seen = 0;
    QVERIFY(h->watch([&] { seen = h->exitCode(); }));
    QVERIFY(sim.endProcess(child, 12));
    // Read without a wait: the simulated watch is called inside endProcess, when the code is
    // already set. The second end with 13 is refused.
    QCOMPARE(seen, 12);
    QVERIFY(!sim.endProcess(child, 13)); // ended once
    QCOMPARE(sim.processes().size(), 1);
    QVERIFY(sim.openProcess(child)); // still openable until removed
    // From here on the id names nothing: it can't be opened or killed any more.
    sim.removeProcess(child);
    QVERIFY(!sim.openProcess(child));
    QVERIFY(!sim.kill(child));
}

void TestOsProcessControl::breakpointGuardResumes()
{
    NativeProcessControl().guardBreakpoints();
    // Without the guard this ends the process.
    raise(SIGTRAP);
    struct sigaction action
    {};
    // A null new action only reads the current one. SA_SIGINFO shows that a handler of the long
    // form is set, which the default action put back below doesn't have.
    QCOMPARE(sigaction(SIGTRAP, nullptr, &action), 0);
    QVERIFY(action.sa_flags & SA_SIGINFO);
    signal(SIGTRAP, SIG_DFL);
}

void TestOsProcessControl::nativeKill()
{
    NativeProcessControl control;
    qint64 pid = 0;
    QVERIFY(control.startDetached("/bin/sleep", {"30"}, {}, &pid));
    std::unique_ptr<OsProcessHandle> handle = control.openProcess(pid);
    QVERIFY(handle);
    QVERIFY(handle->kill());
    QTRY_VERIFY_WITH_TIMEOUT(handle->hasEnded(), 20000);
    // Through a handle a process can be killed once; after its end the answer is false.
    QVERIFY(!handle->kill());
}

void TestOsProcessControl::nativeKillOfAnEndedChild()
{
    // A child of this process that ended stays until it is reaped, and would still take a
    // signal: the handle knows it has ended.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    // The child only waits for its signal. _exit leaves without running the exit handlers and
    // buffers copied from the test process.
    if (child == 0) {
        pause();
        _exit(0);
    }
    std::unique_ptr<OsProcessHandle> handle = NativeProcessControl().openProcess(child);
    QVERIFY(handle);
    QVERIFY(handle->kill());
    QTRY_VERIFY_WITH_TIMEOUT(handle->hasEnded(), 20000);
    // The child is not reaped yet, so its id is still taken and the system would accept a signal
    // for it. The handle goes by the end it has seen.
    QVERIFY(!handle->kill());
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    // The status proves that the handle's signal ended the child and not a return from pause.
    QCOMPARE(WTERMSIG(status), SIGKILL);
    // After the reaping the id is free and may go to another process, so the handle must still
    // refuse.
    QVERIFY(!handle->kill());
}

void TestOsProcessControl::simulatedKill()
{
    const OsFixture os = OsFixture::install();
    SimProcessControl &control = os.world->processControl();
    const qint64 pid = control.addProcess("/opt/a");
    std::unique_ptr<OsProcessHandle> handle = control.openProcess(pid);
    int calls = 0;
    QVERIFY(handle->watch([&] { ++calls; }));
    QVERIFY(handle->kill());
    // No event loop is needed; the simulated kill calls the watch before it returns.
    QCOMPARE(calls, 1);
    QVERIFY(handle->hasEnded());
    // A killed process has no exit code of its own, so -1 stays, the value a running native
    // process shows as well. Use hasEnded to tell them apart.
    QCOMPARE(handle->exitCode(), -1);
    QVERIFY(!handle->kill());
    QCOMPARE(control.kills(), QList<qint64>{pid});

    // The id of an ended process that went to another: the handle still names the first.
    control.removeProcess(pid);
    // Gives the same id to a new process on purpose. The old handle must not reach it, and a
    // handle opened now sees it running.
    QCOMPARE(control.addProcess("/opt/b", 0, pid), pid);
    QVERIFY(!handle->kill());
    QVERIFY(!control.openProcess(pid)->hasEnded());

    // One that may not be ended.
    const qint64 guarded = control.addProcess("/opt/c");
    control.setKillable(guarded, false);
    QVERIFY(!control.openProcess(guarded)->kill());
    // The refused kill isn't recorded, nor are the repeated ones on the ended process.
    QCOMPARE(control.kills(), QList<qint64>{pid});
}

// As the other user ("nobody"): what it can tell of root's Wine process, and of its own.
int childMain(const char *, int, char **)
{
    const QString top = qEnvironmentVariable("PRISMLANE_TEST_TOP");
    const qint64 other = qEnvironmentVariableIntValue("PRISMLANE_TEST_OTHER_PID");
    // The order matters: dropping the extra groups and changing the group both need root, which
    // setuid gives up. The distinct return codes tell the caller which step failed.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
        return 3;
    NativeProcessControl control;
    // The parent takes this as the first line of the output and the own process as the second, so
    // nothing else may be printed before them.
    std::printf("other: %s\n", qPrintable(control.imagePath(other)));
    // The snapshot goes over every process, readable or not.
    if (control.processes().isEmpty())
        return 4;
    // Started after the change of user, so it belongs to nobody and can be read by nobody.
    TestGame own;
    if (!own.start({top + "/wine64",
                    {top + "/wine64", "C:\\Games\\Game.exe"},
                    {"WINEPREFIX=" + top + "/home/.wine"},
                    {},
                    false,
                    0,
                    false}))
        return 5;
    std::printf("own: %s\n", qPrintable(control.imagePath(own.pid())));
    return 0;
}

// Also gives the binary its second way in: started with the child option by runSelf it goes to
// childMain and not through the tests.
PRISMLANE_TEST_MAIN_WITH_CHILD(TestOsProcessControl, childMain)
#include "tst_osprocesscontrol.moc"
