/*
 * Compares the processor name NativeMachine reads from the running machine's /proc/cpuinfo with
 * the one a short Python script finds there, both directly and through its answer to a wmic
 * command.
 */
#include <childprocess.h>
#include <native/nativemachine.h>

#include <QFileInfo>
#include <QTest>

// The machine's identity natively, on the kernel's own files.
class TestNativeMachine : public QObject
{
    Q_OBJECT

private slots:
    void processorNameFromTheKernel();
};

void TestNativeMachine::processorNameFromTheKernel()
{
    // /proc/cpuinfo reports a size of 0 and holds the processor's name all the same.
    const QString cpuInfo = QStringLiteral("/proc/cpuinfo");
    // Pins down the trap: code that trusts the size or reads only up to it would get nothing from
    // this file.
    QCOMPARE(QFileInfo(cpuInfo).size(), 0);
    const ChildProcess::Result expected =
        ChildProcess::python("import sys\n"
                             "for line in open(sys.argv[1]):\n"
                             "    key, _, value = line.partition(':')\n"
                             "    if key.strip() == 'model name':\n"
                             "        print(' '.join(value.split()))\n"
                             "        break\n",
                             {cpuInfo});
    QVERIFY(expected.ok());
    if (expected.out.trimmed().isEmpty())
        QSKIP("this machine's processors have no model name");

    NativeMachine machine(QStringLiteral("/etc/machine-id"), QStringLiteral("/sys/class/dmi/id"),
                          cpuInfo);
    // The script joins runs of spaces into one, so the name must come out with its spacing
    // simplified too.
    QCOMPARE(machine.processorName().toUtf8(), expected.out.trimmed());
    const auto name = machine.runCommand("wmic", {"cpu", "get", "name"}, 30000);
    QVERIFY(name.finished);
    // The first line is the column heading, the name is on the second. value(1) gives an empty
    // array where that line is absent, so the comparison fails without a crash.
    QCOMPARE(name.output.split('\n').value(1).trimmed(), expected.out.trimmed());
}

QTEST_GUILESS_MAIN(TestNativeMachine)
#include "tst_nativemachine.moc"
