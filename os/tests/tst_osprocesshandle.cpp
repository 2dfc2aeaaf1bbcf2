#include <native/nativeprocesscontrol.h>
#include <osfixture.h>
#include <sim/simprocesscontrol.h>

#include <QTest>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

// Ending a process through its handle, natively and in the simulated world.
class TestOsProcessHandle : public QObject
{
    Q_OBJECT

private slots:
    void nativeKill();
    void nativeKillOfAnEndedChild();
    void simulatedKill();
};

void TestOsProcessHandle::nativeKill()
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

void TestOsProcessHandle::nativeKillOfAnEndedChild()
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

void TestOsProcessHandle::simulatedKill()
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

QTEST_GUILESS_MAIN(TestOsProcessHandle)
#include "tst_osprocesshandle.moc"
