/*
 * Checks VmProcessSpy, which follows one process, bound by id, by program name or as a QProcess,
 * and reports its state changes and its end. Most tests use a simulated process list in which
 * processes start, end and pass on their ids on command; those named native, and the one with a
 * QProcess, run real programs. A Recorder writes the signals down as text such as "state 2" or
 * "exited 5 0", so a test compares their whole order at once. The end arrives in two steps, the
 * state at once and the exit report from the event loop, so tests let events run before they
 * expect the report or its absence.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <native/nativeprocesscontrol.h>
#include <osfixture.h>
#include <sim/simprocesscontrol.h>
#include <vmprocessspy.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Records the spy's signals in order, with the thread each came on.
struct Recorder
{
    // Both connections are direct, so the lambdas run on the thread that emits. A queued call
    // would run on the spy's own thread and record that one instead. In "state %1" 0 is not
    // running, 1 starting and 2 running; after the exit code, a 0 stands for a normal exit.
    explicit Recorder(VmProcessSpy &spy)
    {
        QObject::connect(
            &spy, &VmProcessSpy::stateChanged, &spy,
            [this](QProcess::ProcessState s) {
                std::lock_guard lock(mutex);
                events.append(QStringLiteral("state %1").arg(int(s)));
                threads.append(QThread::currentThread());
            },
            Qt::DirectConnection);
        QObject::connect(
            &spy, &VmProcessSpy::exited, &spy,
            [this](int code, QProcess::ExitStatus status) {
                std::lock_guard lock(mutex);
                events.append(QStringLiteral("exited %1 %2").arg(code).arg(int(status)));
                threads.append(QThread::currentThread());
            },
            Qt::DirectConnection);
    }
    // Leaves the list as it is, so QTRY_COMPARE can call it again and again until the expected
    // events have come.
    QStringList all()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    // Empties only the events. The threads go on growing, so an index into them counts from the
    // start of the recording.
    QStringList take()
    {
        std::lock_guard lock(mutex);
        QStringList e = events;
        events.clear();
        return e;
    }
    // Signals may arrive on another thread while the test reads the list.
    std::mutex mutex;
    QStringList events;
    QList<QThread *> threads;
};

} // namespace

class TestVmProcessSpy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runningProcessEnds();
    void endedProcessReportsAtOnce();
    void unknownIdBindsNothing();
    void rebindForgetsTheFirst();
    void killEndsWithoutExited();
    void killSparesTheNextProcessOfTheId();
    void destroyedSpyReportsNothing();
    void unreadableExitCode();
    void exitFromAnotherThread();
    void bindByProgram_data();
    void bindByProgram();
    void emptyProgramKeepsBinding();
    void isRunningById();
    void nativeDetachedSleep();
    void nativeKill();
    void nativeKillSparesTheNextProcessOfTheId();
    void nativeBindByProgramFile();
    void boundQProcess();

private:
    SimProcessControl &sim() { return m_os.world->processControl(); }
    OsFixture m_os;
};

// Runs before every test function and every data row, so each starts with a fresh simulated
// system.
void TestVmProcessSpy::init()
{
    m_os = OsFixture::install();
}

void TestVmProcessSpy::runningProcessEnds()
{
    const qint64 pid = sim().addProcess("C:/Games/Racer/racer.exe");
    VmProcessSpy spy;
    Recorder r(spy);
    // Binding to a running process announces the running state before bind() returns.
    QVERIFY(spy.bind(pid));
    QCOMPARE(spy.processId(), pid);
    QCOMPARE(spy.program(), QStringLiteral("C:/Games/Racer/racer.exe"));
    QVERIFY(spy.isRunning());
    QCOMPARE(r.take(), QStringList{"state 2"});

    QVERIFY(sim().endProcess(pid, 5));
    // The state follows at once, the report only from the event loop.
    QCOMPARE(r.take(), QStringList{"state 0"});
    QCOMPARE(spy.exitCode(), 5);
    QTRY_COMPARE(r.all(), QStringList{"exited 5 0"});
    // The binding stays until the next bind or unbind.
    QCOMPARE(spy.processId(), pid);
}

void TestVmProcessSpy::endedProcessReportsAtOnce()
{
    const qint64 pid = sim().addProcess("/opt/a");
    sim().endProcess(pid, 3);
    VmProcessSpy spy;
    Recorder r(spy);
    // An ended process can still be bound as long as its id can be opened. The spy was not running
    // before and is not now, so no state change is announced, only the exit. No watch is set, as
    // there is nothing left to wait for.
    QVERIFY(spy.bind(pid));
    QCOMPARE(spy.state(), QProcess::NotRunning);
    QCOMPARE(r.take(), QStringList());
    QTRY_COMPARE(r.all(), QStringList{"exited 3 0"});
    QCOMPARE(sim().watchCount(), 0);
}

void TestVmProcessSpy::unknownIdBindsNothing()
{
    // Adding a process and removing it again gives an id that is known to have no owner.
    const qint64 pid = sim().addProcess("/opt/a");
    sim().removeProcess(pid);
    VmProcessSpy spy;
    Recorder r(spy);
    QVERIFY(!spy.bind(pid));
    QVERIFY(!spy.bind(qint64(0)));
    QVERIFY(!spy.bind(qint64(-1)));
    // Gives a wrongly queued report the chance to arrive before the list is checked.
    QCoreApplication::processEvents();
    QCOMPARE(r.take(), QStringList());
    QCOMPARE(spy.processId(), 0);
}

void TestVmProcessSpy::rebindForgetsTheFirst()
{
    const qint64 first = sim().addProcess("/opt/first");
    const qint64 second = sim().addProcess("/opt/second");
    VmProcessSpy spy;
    Recorder r(spy);
    QVERIFY(spy.bind(first));
    QVERIFY(spy.bind(second));
    // The middle "state 0" is the spy letting go of the first process, which itself goes on
    // running. It is no exit, so no report follows.
    QCOMPARE(r.take(), (QStringList{"state 2", "state 0", "state 2"}));
    sim().endProcess(first, 1);
    QCoreApplication::processEvents();
    QCOMPARE(r.take(), QStringList());
    // One watch is left, for the second process. The first one's was removed by the new bind.
    QCOMPARE(sim().watchCount(), 1);
    sim().endProcess(second, 2);
    QTRY_COMPARE(r.all(), (QStringList{"state 0", "exited 2 0"}));
}

void TestVmProcessSpy::killEndsWithoutExited()
{
    const qint64 pid = sim().addProcess("/opt/a");
    VmProcessSpy spy;
    QVERIFY(!spy.kill()); // nothing bound
    Recorder r(spy);
    QVERIFY(spy.bind(pid));
    QVERIFY(spy.kill());
    QCOMPARE(sim().kills(), QList<qint64>{pid});
    std::unique_ptr<OsProcessHandle> h = sim().openProcess(pid);
    QVERIFY(h->hasEnded());
    // The process is ended with exit code -1. The spy does not report it, because a kill that was
    // asked for announces the state only and then drops the binding.
    QCOMPARE(h->exitCode(), -1);
    QCoreApplication::processEvents();
    QCOMPARE(r.take(), (QStringList{"state 2", "state 0"}));
    QCOMPARE(spy.processId(), 0);

    // A process that may not be ended.
    const qint64 guarded = sim().addProcess("/opt/b");
    sim().setKillable(guarded, false);
    QVERIFY(spy.bind(guarded));
    QVERIFY(!spy.kill());
}

void TestVmProcessSpy::killSparesTheNextProcessOfTheId()
{
    // The watched process ends and its id goes to a new process before the kill.
    const qint64 pid = sim().addProcess("/opt/a");
    VmProcessSpy spy;
    QVERIFY(spy.bind(pid));
    QVERIFY(sim().endProcess(pid, 0));
    sim().removeProcess(pid);
    // Starts a new process under the old id. The comparison makes sure the id really was reused,
    // or the test would prove nothing.
    QCOMPARE(sim().addProcess("/opt/b", 0, pid), pid);
    // The spy must act on the process it was bound to, not on whoever holds the number now. The
    // kill fails, nothing is ended, and the binding is dropped all the same.
    QVERIFY(!spy.kill());
    QCOMPARE(sim().kills(), QList<qint64>());
    std::unique_ptr<OsProcessHandle> next = sim().openProcess(pid);
    QVERIFY(!next->hasEnded());
    QCOMPARE(spy.processId(), 0);
}

void TestVmProcessSpy::destroyedSpyReportsNothing()
{
    const qint64 pid = sim().addProcess("/opt/a");
    bool reported = false;
    {
        VmProcessSpy spy;
        connect(&spy, &VmProcessSpy::exited, this, [&] { reported = true; });
        QVERIFY(spy.bind(pid));
        QCOMPARE(sim().watchCount(), 1);
    }
    // The spy takes its watch along when it is destroyed, so the end of the process has nobody
    // left to call.
    QCOMPARE(sim().watchCount(), 0);
    sim().endProcess(pid, 0);
    QCoreApplication::processEvents();
    QVERIFY(!reported);

    // An exit already seen but not yet reported goes with the spy too.
    const qint64 other = sim().addProcess("/opt/b");
    auto *spy = new VmProcessSpy;
    connect(spy, &VmProcessSpy::exited, this, [&] { reported = true; });
    QVERIFY(spy->bind(other));
    sim().endProcess(other, 0);
    // No event loop has run since the process ended, so the report is still waiting at this point.
    delete spy;
    QCoreApplication::processEvents();
    QVERIFY(!reported);
}

void TestVmProcessSpy::unreadableExitCode()
{
    const qint64 pid = sim().addProcess("/opt/a");
    sim().setExitCodeReadable(pid, false);
    VmProcessSpy spy;
    Recorder r(spy);
    QVERIFY(spy.bind(pid));
    // The process ends with 42, but since that cannot be read the report says -1 with a normal
    // exit status.
    sim().endProcess(pid, 42);
    QTRY_COMPARE(r.all(), (QStringList{"state 2", "state 0", "exited -1 0"}));
}

void TestVmProcessSpy::exitFromAnotherThread()
{
    const qint64 pid = sim().addProcess("/opt/a");
    VmProcessSpy spy;
    Recorder r(spy);
    QVERIFY(spy.bind(pid));
    QThread *ender = nullptr;
    std::thread t([&] {
        ender = QThread::currentThread();
        sim().endProcess(pid, 9);
    });
    // Once the thread is joined, "ender" can be read without a lock. It is only compared as an
    // address, never used as an object.
    t.join();
    QTRY_COMPARE(r.all(), (QStringList{"state 2", "state 0", "exited 9 0"}));
    // The state change comes from the thread that saw the end, the report from the spy's.
    QCOMPARE(r.threads.at(1), ender);
    // Entry 2 is the exit report, after "state 2" and "state 0". Receivers of exited() are thus
    // called on the spy's thread, while a direct receiver of stateChanged() may run on a foreign
    // one.
    QCOMPARE(r.threads.at(2), QThread::currentThread());
}

void TestVmProcessSpy::bindByProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("expected"); // index of the process bound, -1 for none
    // Three of the four processes match this name when case is ignored, numbers 1, 2 and 3, and
    // the first in the list is taken. An absolute path has to match completely, case included.
    QTest::newRow("bare name, other case") << "NOTEPAD.EXE" << 1;
    QTest::newRow("relative path: its file name counts") << "tools/notepad.exe" << 1;
    QTest::newRow("absolute path") << "/usr/games/notepad.exe" << 2;
    QTest::newRow("absolute path, other folder") << "/srv/notepad.exe" << -1;
    QTest::newRow("absolute path, other case") << "/usr/games/NOTEPAD.EXE" << -1;
    QTest::newRow("no such program") << "racer.exe" << -1;
}

void TestVmProcessSpy::bindByProgram()
{
    QFETCH(QString, program);
    QFETCH(int, expected);
    const QList<qint64> pids{
        sim().addProcess("/usr/bin/editor"), sim().addProcess("/opt/win/notepad.exe"),
        sim().addProcess("/usr/games/notepad.exe"), sim().addProcess("/opt/win/NotePad.exe")};
    VmProcessSpy spy;
    QCOMPARE(spy.bind(program), expected >= 0);
    // A search without a match leaves the id at 0.
    QCOMPARE(spy.processId(), expected >= 0 ? pids.at(expected) : 0);
}

void TestVmProcessSpy::emptyProgramKeepsBinding()
{
    const qint64 pid = sim().addProcess("/opt/a");
    VmProcessSpy spy;
    QVERIFY(spy.bind(pid));
    // Neither an empty name nor one without a match releases the process already bound.
    QVERIFY(!spy.bind(QString()));
    QVERIFY(!spy.bind(QStringLiteral("missing.exe")));
    QCOMPARE(spy.processId(), pid);
    QVERIFY(spy.isRunning());
}

void TestVmProcessSpy::isRunningById()
{
    const qint64 pid = sim().addProcess("/opt/a");
    QVERIFY(VmProcessSpy::isRunning(pid));
    sim().endProcess(pid, 0);
    QVERIFY(!VmProcessSpy::isRunning(pid));
    QVERIFY(!VmProcessSpy::isRunning(pid + 1));
}

void TestVmProcessSpy::nativeDetachedSleep()
{
    SKIP_CHILD_UNDER_TSAN();
    auto native = std::make_shared<NativeProcessControl>();
    Os::setProcessControl(native);
    qint64 pid = 0;
    // The program sleeps for 30 seconds but the wait below gives up after 20, so an end seen in
    // time comes from the kill and not from the sleep running out.
    QVERIFY(native->startDetached("/bin/sleep", {"30"}, {}, &pid));
    QVERIFY(pid > 0);
    VmProcessSpy spy;
    Recorder r(spy);
    QVERIFY(spy.bind(pid));
    QCOMPARE(QFileInfo(spy.program()).fileName(), QStringLiteral("sleep"));
    QVERIFY(VmProcessSpy::isRunning(pid));
    // Not ended through the spy: it sees the end through its watch. The process is not
    // this program's child, so its code cannot be read.
    QVERIFY(native->kill(pid));
    QTRY_COMPARE_WITH_TIMEOUT(r.all(), (QStringList{"state 2", "state 0", "exited -1 0"}), 20000);
    // The end of a real process is noticed on the thread of the test, unlike in the simulated case
    // with a second thread.
    QCOMPARE(r.threads.at(1), QThread::currentThread());
}

void TestVmProcessSpy::nativeKill()
{
    SKIP_CHILD_UNDER_TSAN();
    auto native = std::make_shared<NativeProcessControl>();
    Os::setProcessControl(native);
    qint64 pid = 0;
    QVERIFY(native->startDetached("/bin/sleep", {"30"}, {}, &pid));
    VmProcessSpy spy;
    Recorder r(spy);
    QVERIFY(spy.bind(pid));
    QVERIFY(spy.kill());
    // The signal takes effect some time after kill() returns, so the end has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!VmProcessSpy::isRunning(pid), 20000);
    QCoreApplication::processEvents();
    QCOMPARE(r.take(), (QStringList{"state 2", "state 0"}));
    // To the system call, 0 means the caller's own process group and -1 every process it may
    // signal, so both have to be refused before they get there.
    QVERIFY(!native->kill(0));
    QVERIFY(!native->kill(-1));
}

void TestVmProcessSpy::nativeKillSparesTheNextProcessOfTheId()
{
    SKIP_CHILD_UNDER_TSAN();
    // The watched process ends and the kernel hands its id to the next process: root picks
    // the next id through ns_last_pid, the way checkpointing tools do.
    QFile lastPid("/proc/sys/kernel/ns_last_pid");
    // Without the buffer, each write reaches the kernel at once, before the next fork. Opening
    // fails without the needed rights, and the test is then skipped.
    if (!lastPid.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("the next process id cannot be chosen here");
    Os::setProcessControl(std::make_shared<NativeProcessControl>());
    // The child waits until a signal ends it. It must not return into the test, and _exit() keeps
    // it from running the exit handlers it inherited from the parent.
    const auto waitingChild = [] {
        const pid_t child = fork();
        if (child == 0) {
            pause();
            _exit(0);
        }
        return child;
    };
    const pid_t watched = waitingChild();
    QVERIFY(watched > 0);
    VmProcessSpy spy;
    Recorder r(spy);
    QVERIFY(spy.bind(watched));
    QCOMPARE(::kill(watched, SIGKILL), 0);
    // A killed child keeps its id until its parent has waited for it, so reuse is possible only
    // after this call.
    QCOMPARE(waitpid(watched, nullptr, 0), watched); // the id is free again
    QTRY_COMPARE_WITH_TIMEOUT(r.all(), (QStringList{"state 2", "state 0", "exited -1 0"}), 20000);
    // Other processes of the machine may take the id first: a few tries.
    pid_t next = 0;
    for (int attempt = 0; attempt < 20 && next != watched; ++attempt) {
        if (next > 0) {
            ::kill(next, SIGKILL);
            waitpid(next, nullptr, 0);
        }
        // The kernel gives the next process the number after this one: for a watched id of 500,
        // 499 is written and the child should get 500. A child with any other id is killed and
        // waited for at the start of the next round.
        QVERIFY(lastPid.write(QByteArray::number(watched - 1)) > 0);
        next = waitingChild();
        QVERIFY(next > 0);
    }
    const bool reused = next == watched;
    const bool killed = reused && spy.kill();
    // With WNOHANG a result of 0 means the child is still alive. This must be asked before the
    // cleanup below kills it. The results are kept and checked only after that, because QVERIFY
    // and QSKIP leave the function and the child would stay behind.
    const bool running = waitpid(next, nullptr, WNOHANG) == 0;
    ::kill(next, SIGKILL);
    waitpid(next, nullptr, 0);
    if (!reused)
        QSKIP("the process id went to another process each time");
    QVERIFY(!killed);
    QVERIFY(running);
}

void TestVmProcessSpy::nativeBindByProgramFile()
{
    SKIP_CHILD_UNDER_TSAN();
    auto native = std::make_shared<NativeProcessControl>();
    Os::setProcessControl(native);
    // This test program is running: found by its file, absolute or bare.
    const QString self = QCoreApplication::applicationFilePath();
    VmProcessSpy spy;
    QVERIFY(spy.bind(self));
    QCOMPARE(spy.processId(), QCoreApplication::applicationPid());
    // The spy names the program by its real file, with symbolic links resolved.
    QCOMPARE(spy.program(), QFileInfo(self).canonicalFilePath());
    // A bare name is compared without regard to case, as in the simulated list.
    QVERIFY(spy.bind(QFileInfo(self).fileName().toUpper()));
    QCOMPARE(spy.processId(), QCoreApplication::applicationPid());
    spy.unbind();
    QCOMPARE(spy.program(), QString());
}

void TestVmProcessSpy::boundQProcess()
{
    SKIP_CHILD_UNDER_TSAN();
    // Declared before the spy, so it outlives the spy that is bound to it.
    QProcess process;
    VmProcessSpy spy;
    Recorder r(spy);
    QVERIFY(spy.bind(&process));
    QCOMPARE(r.take(), QStringList()); // NotRunning already
    process.start("/bin/sh", {"-c", "exit 3"});
    // A QProcess also passes through "state 1", starting, which never shows when a spy is bound by
    // id.
    QTRY_COMPARE_WITH_TIMEOUT(r.all().join(','),
                              QStringLiteral("state 1,state 2,state 0,exited 3 0"), 20000);
    QCOMPARE(spy.program(), QStringLiteral("/bin/sh"));
    QCOMPARE(spy.exitCode(), 3);
    QVERIFY(!spy.kill()); // not bound by id
    r.take();
    spy.unbind();
    process.start("/bin/sh", {"-c", "exit 4"});
    QVERIFY(process.waitForFinished(20000));
    // The second run has ended by now. Any report still coming from the released QProcess would
    // appear here.
    QCoreApplication::processEvents();
    QCOMPARE(r.take(), QStringList());
}

QTEST_GUILESS_MAIN(TestVmProcessSpy)
#include "tst_vmprocessspy.moc"
