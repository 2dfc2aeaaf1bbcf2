#include <sim/simfileops.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestOsFileOps : public QObject
{
    Q_OBJECT

private slots:
    void simFileOpsFailOnSchedule();
};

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
