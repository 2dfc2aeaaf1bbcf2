/*
 * Checks how NativeMachine answers Windows-style queries such as wmic and PowerShell command lines
 * from Linux sources: a machine id file, a folder of board data and a cpuinfo file. Most tests
 * write made-up sources into a temporary folder and pass their paths to the constructor, so the
 * expected answers are fixed; the processor id and the last test depend on the real machine.
 * Answers are read as tool output, with a heading on the first line and the value on the second,
 * trimmed before they are compared. Each test builds its own machine, so they share no state and
 * need no order.
 */
#include <childprocess.h>
#include <native/nativemachine.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestOsMachine : public QObject
{
    Q_OBJECT

private slots:
    void nativeMachineAnswersInToolShape();
    void nativeMachineNamesTheProcessor();
    void nativeMachineHidesUnreadableBoardSerial();
    void processorNameFromTheKernel();
};

void TestOsMachine::nativeMachineAnswersInToolShape()
{
    QTemporaryDir dir;
    QFile id(dir.filePath("machine-id"));
    QVERIFY(id.open(QIODevice::WriteOnly));
    // The 32 digits come back in upper case, grouped 8-4-4-4-12, and the line end is no part of
    // them: 01234567 89ab cdef becomes 01234567-89AB-CDEF and so on.
    id.write("0123456789abcdef0123456789abcdef\n");
    // Closing flushes the buffered write; until then a reader opening the path could find the file
    // empty.
    id.close();
    NativeMachine machine(id.fileName(), dir.filePath("dmi"));

    const auto uuid = machine.runCommand("wmic", {"csproduct", "get", "UUID"}, 3500);
    QVERIFY(uuid.finished);
    const QList<QByteArray> lines = uuid.output.split('\n');
    // QVERIFY leaves the test when it fails, so the at() calls below never index past the end of
    // the list.
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(0).trimmed(), QByteArray("UUID"));
    QCOMPARE(lines.at(1).trimmed(), QByteArray("01234567-89AB-CDEF-0123-456789ABCDEF"));

    // The PowerShell form has no heading: the whole trimmed output is the UUID.
    const auto ps = machine.runCommand(
        "powershell", {"-Command", "(Get-CimInstance -Class Win32_ComputerSystemProduct).UUID"},
        5000);
    QVERIFY(ps.finished);
    QCOMPARE(ps.output.trimmed(), QByteArray("01234567-89AB-CDEF-0123-456789ABCDEF"));

    // The processor id is 16 upper-case hexadecimal digits on this machine's processor.
    const QString cpu = NativeMachine::processorId();
    QCOMPARE(cpu.size(), 16);
    QCOMPARE(cpu, cpu.toUpper());
    // Stable: the same answer on every call.
    QCOMPARE(machine.runCommand("wmic", {"cpu", "get", "ProcessorID"}, 3500).output,
             machine.runCommand("wmic", {"cpu", "get", "ProcessorID"}, 3500).output);
    // Compared untrimmed, so padding and line ends must repeat exactly too.
    QCOMPARE(machine.runCommand("wmic", {"csproduct", "get", "UUID"}, 3500).output, uuid.output);

    // There is no disk serial; unknown tools do not finish.
    const auto disk = machine.runCommand("wmic", {"diskdrive", "get", "name,serialnumber"}, 3500);
    QVERIFY(disk.finished);
    // The heading must still end in a newline when there is no value, or at(1) would be out of
    // range.
    QCOMPARE(disk.output.split('\n').at(1).trimmed(), QByteArray());
    QVERIFY(!machine.runCommand("cmd", {"/c", "ver"}, 100).finished);
    QVERIFY(machine.connectedWirelessProfile().isEmpty());
}

void TestOsMachine::nativeMachineNamesTheProcessor()
{
    QTemporaryDir dir;
    QFile info(dir.filePath("cpuinfo"));
    QVERIFY(info.open(QIODevice::WriteOnly));
    // The doubled and trailing spaces test the clean-up, and the second processor's different name
    // shows that the first one wins.
    info.write("processor\t: 0\nvendor_id\t: FictionalCPU\n"
               "model name\t: Fictional  Core X9 @ 3.20GHz \nflags\t: fpu\n\n"
               "processor\t: 1\nmodel name\t: Second Core\n");
    info.close();
    NativeMachine machine(dir.filePath("none"), dir.filePath("dmi"), info.fileName());

    const auto name = machine.runCommand("wmic", {"cpu", "get", "name"}, 30000);
    QVERIFY(name.finished);
    const QList<QByteArray> lines = name.output.split('\n');
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(0).trimmed(), QByteArray("Name"));
    QCOMPARE(lines.at(1).trimmed(), QByteArray("Fictional Core X9 @ 3.20GHz"));
    // The processor id is still asked by its own property name.
    QCOMPARE(machine.runCommand("wmic", {"cpu", "get", "ProcessorID"}, 3500)
                 .output.split('\n')
                 .at(1)
                 .trimmed(),
             NativeMachine::processorId().toLatin1());

    // Without the file, or without a model name, the value line is missing.
    NativeMachine bare(dir.filePath("none"), dir.filePath("dmi"), dir.filePath("missing"));
    const auto none = bare.runCommand("wmic", {"cpu", "get", "name"}, 30000);
    QVERIFY(none.finished);
    QCOMPARE(none.output.split('\n').at(1).trimmed(), QByteArray());
}

void TestOsMachine::nativeMachineHidesUnreadableBoardSerial()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("dmi"));
    QFile serial(dir.filePath("dmi/board_serial"));
    QVERIFY(serial.open(QIODevice::WriteOnly));
    serial.write("BRD-0001\n");
    serial.close();
    NativeMachine machine(dir.filePath("none"), dir.filePath("dmi"));

    // The file belongs to the user running the test, who could open it even now, so the empty
    // answer has to come from the permission bits. The same machine object answers differently
    // after the next change, so the serial can't be fixed at construction.
    QVERIFY(serial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Root can read it, but a user could not: the identifier must be the same for both.
    QCOMPARE(machine.baseboardSerial(), QString());
    QVERIFY(serial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCOMPARE(machine.baseboardSerial(), QStringLiteral("BRD-0001"));
    const auto out = machine.runCommand("wmic", {"baseboard", "get", "SerialNumber"}, 3500);
    QCOMPARE(out.output.split('\n').at(1).trimmed(), QByteArray("BRD-0001"));
    // Without a machine id there is no UUID line.
    QCOMPARE(machine.productUuid(), QString());
}

void TestOsMachine::processorNameFromTheKernel()
{
    // /proc/cpuinfo reports a size of 0 and holds the processor's name all the same.
    const QString cpuInfo = QStringLiteral("/proc/cpuinfo");
    QCOMPARE(QFileInfo(cpuInfo).size(), 0);
    // Python reads the file independently as the reference: it takes the first model name, cuts at
    // the first colon and folds runs of whitespace into single spaces, the same form the machine's
    // answer must have.
    const ChildProcess::Result expected =
        ChildProcess::python("import sys\n"
                             "for line in open(sys.argv[1]):\n"
                             "    key, _, value = line.partition(':')\n"
                             "    if key.strip() == 'model name':\n"
                             "        print(' '.join(value.split()))\n"
                             "        break\n",
                             {cpuInfo});
    // Checked before the output is looked at, so that a failed Python run fails the test and isn't
    // taken for a processor without a name.
    QVERIFY(expected.ok());
    if (expected.out.trimmed().isEmpty())
        QSKIP("this machine's processors have no model name");

    NativeMachine machine(QStringLiteral("/etc/machine-id"), QStringLiteral("/sys/class/dmi/id"),
                          cpuInfo);
    QCOMPARE(machine.processorName().toUtf8(), expected.out.trimmed());
    const auto name = machine.runCommand("wmic", {"cpu", "get", "name"}, 30000);
    QVERIFY(name.finished);
    // value(1) gives an empty array if the second line is missing, so the comparison fails
    // cleanly.
    QCOMPARE(name.output.split('\n').value(1).trimmed(), expected.out.trimmed());
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestOsMachine)
#include "tst_osmachine.moc"
