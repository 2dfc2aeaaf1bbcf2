#include <native/nativeprocesscontrol.h>
#include <osfixture.h>
#include <osprocesscontrol.h>
#include <sim/simprocesscontrol.h>
#include <testfiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

class TestOsProcessControl : public QObject
{
    Q_OBJECT

private slots:
    void nativeStartDetached();
    void nativeStartDetachedGivesPidAndEnvironment();
    void nativeProcessSnapshot();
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
    QVERIFY(kept.open(QIODevice::WriteOnly));
    NativeProcessControl control;
    QVERIFY(control.startDetached(
        "/bin/sh", {"-c", "pwd > out.tmp; ls /proc/self/fd | wc -l >> out.tmp; mv out.tmp out.txt"},
        dir.path()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 30000);
    const QList<QByteArray> lines = TestFiles::read(out).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QString::fromLocal8Bit(lines.at(0)), QDir(dir.path()).canonicalPath());
    // 0, 1, 2 and the folder ls reads.
    QCOMPARE(lines.at(1).trimmed().toInt(), 4);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] can't start"));
    QVERIFY(!control.startDetached(dir.filePath("missing"), {}, dir.path()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] can't start"));
    QVERIFY(!control.startDetached("/bin/sh", {}, dir.filePath("no-such-folder")));
}

void TestOsProcessControl::nativeStartDetachedGivesPidAndEnvironment()
{
    QTemporaryDir dir;
    NativeProcessControl control;
    qint64 pid = -1;
    int error = -1;
    // The started program is the one with the reported id: it writes its own id.
    QVERIFY(control.startDetached(
        "/bin/sh", {"-c", "echo $$ > id.tmp; env > env.tmp; mv id.tmp id.txt"}, dir.path(), &pid,
        QStringList{"ONLY_ME=1", "PATH=/usr/bin:/bin"}, &error));
    QCOMPARE(error, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("id.txt")), 30000);
    QCOMPARE(TestFiles::read(dir.filePath("id.txt")).trimmed().toLongLong(), pid);
    const QList<QByteArray> env = TestFiles::read(dir.filePath("env.tmp")).split('\n');
    QVERIFY(env.contains("ONLY_ME=1"));
    QVERIFY(!env.contains("HOME=" + qgetenv("HOME")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] can't start"));
    QVERIFY(!control.startDetached(dir.filePath("missing"), {}, {}, &pid, std::nullopt, &error));
    QCOMPARE(pid, 0);
    QCOMPARE(error, ENOENT);
}

void TestOsProcessControl::nativeProcessSnapshot()
{
    NativeProcessControl control;
    const QList<OsProcessControl::ProcessEntry> list = control.processes();
    const qint64 self = QCoreApplication::applicationPid();
    const auto it =
        std::find_if(list.begin(), list.end(),
                     [&](const OsProcessControl::ProcessEntry &e) { return e.pid == self; });
    QVERIFY(it != list.end());
    QCOMPARE(it->parentPid, qint64(getppid()));
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QCOMPARE(it->imagePath, exe);
    QCOMPARE(control.imagePath(self), exe);
    QVERIFY(std::is_sorted(list.begin(), list.end(),
                           [](const auto &a, const auto &b) { return a.pid < b.pid; }));
    QCOMPARE(control.imagePath(0), QString());
    QVERIFY(!control.openProcess(0));
    QVERIFY(!control.openProcess(-5));
}

void TestOsProcessControl::nativeExitWatch()
{
    NativeProcessControl control;
    qint64 pid = 0;
    QVERIFY(control.startDetached("/bin/sleep", {"30"}, {}, &pid));
    std::unique_ptr<OsProcessHandle> handle = control.openProcess(pid);
    QVERIFY(handle);
    QVERIFY(!handle->hasEnded());
    QCOMPARE(handle->exitCode(), -1);
    int calls = 0;
    QVERIFY(handle->watch([&] { ++calls; }));
    QVERIFY(!handle->watch([] {})); // one watch per handle
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QVERIFY(control.kill(pid));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    QVERIFY(handle->hasEnded());
    // The handle keeps naming the ended process; a new one cannot open it once it is gone.
    QCOMPARE(handle->pid(), pid);
    QTRY_VERIFY_WITH_TIMEOUT(!control.openProcess(pid), 20000);

    // A cancelled watch is never called.
    QVERIFY(control.startDetached("/bin/sleep", {"30"}, {}, &pid));
    handle = control.openProcess(pid);
    QVERIFY(handle->watch([&] { ++calls; }));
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
    QCOMPARE(seen, 12);
    QVERIFY(!sim.endProcess(child, 13)); // ended once
    QCOMPARE(sim.processes().size(), 1);
    QVERIFY(sim.openProcess(child)); // still openable until removed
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
    QVERIFY(!handle->kill());
}

void TestOsProcessControl::nativeKillOfAnEndedChild()
{
    // A child of this process that ended stays until it is reaped, and would still take a
    // signal: the handle knows it has ended.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        pause();
        _exit(0);
    }
    std::unique_ptr<OsProcessHandle> handle = NativeProcessControl().openProcess(child);
    QVERIFY(handle);
    QVERIFY(handle->kill());
    QTRY_VERIFY_WITH_TIMEOUT(handle->hasEnded(), 20000);
    QVERIFY(!handle->kill());
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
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
    QCOMPARE(calls, 1);
    QVERIFY(handle->hasEnded());
    QCOMPARE(handle->exitCode(), -1);
    QVERIFY(!handle->kill());
    QCOMPARE(control.kills(), QList<qint64>{pid});

    // The id of an ended process that went to another: the handle still names the first.
    control.removeProcess(pid);
    QCOMPARE(control.addProcess("/opt/b", 0, pid), pid);
    QVERIFY(!handle->kill());
    QVERIFY(!control.openProcess(pid)->hasEnded());

    // One that may not be ended.
    const qint64 guarded = control.addProcess("/opt/c");
    control.setKillable(guarded, false);
    QVERIFY(!control.openProcess(guarded)->kill());
    QCOMPARE(control.kills(), QList<qint64>{pid});
}

QTEST_GUILESS_MAIN(TestOsProcessControl)
#include "tst_osprocesscontrol.moc"
