// The signals that ask the program to end, caught through the self-pipe: each reported in the
// event loop, also one that came before the watch was made, and nothing of it passed on to a
// program started afterwards.
#include <osendsignals.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

// A field of /proc/<pid>/status ("SigBlk", "SigIgn", "SigCgt") as its bit mask.
quint64 statusMask(const QByteArray &status, const QByteArray &field)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
    }
    return ~quint64(0);
}

quint64 bit(int signal)
{
    return quint64(1) << (signal - 1);
}

QByteArray output(const QString &program, const QStringList &arguments)
{
    QProcess child;
    child.start(program, arguments);
    child.waitForFinished(10000);
    return child.readAllStandardOutput();
}

// The open files a program started now gets.
QByteArray inheritedFiles()
{
    return output("ls", {"/proc/self/fd"}).simplified();
}

} // namespace

class TestOsEndSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void caughtInTheLoop_data();
    void caughtInTheLoop();
    void beforeTheWatch();
    void nothingPassedOn();

private:
    QByteArray m_filesBefore;
};

void TestOsEndSignals::initTestCase()
{
    QCOMPARE(OsEndSignals::received(), 0);
    m_filesBefore = inheritedFiles();
    QVERIFY(OsEndSignals::install());
    // A second call changes nothing.
    QVERIFY(OsEndSignals::install());
}

void TestOsEndSignals::caughtInTheLoop_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << SIGTERM << "SIGTERM";
    QTest::newRow("SIGINT") << SIGINT << "SIGINT";
    QTest::newRow("SIGHUP") << SIGHUP << "SIGHUP";
}

// The process goes on (the default action would end it at once); the watch reports the signal
// on its own thread once the loop runs, never inside the handler.
void TestOsEndSignals::caughtInTheLoop()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QList<int> seen;
    OsEndSignals watch([&](int s) { seen.append(s); });
    QCOMPARE(::raise(signal), 0);
    QVERIFY(seen.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000));
    QCOMPARE(seen, QList<int>{signal});
    QCOMPARE(QLatin1String(OsEndSignals::name(signal)), name);
    // The first one since install stays the one received.
    QCOMPARE(OsEndSignals::received(), SIGTERM);
}

void TestOsEndSignals::beforeTheWatch()
{
    QCOMPARE(::raise(SIGHUP), 0);
    QList<int> seen;
    OsEndSignals watch([&](int s) { seen.append(s); });
    QVERIFY(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000));
    QCOMPARE(seen, QList<int>{SIGHUP});
}

// A program started afterwards has none of the three blocked, ignored or caught, and does not
// get the pipe: SIGTERM ends it as it would anywhere.
void TestOsEndSignals::nothingPassedOn()
{
    const QByteArray out =
        output("cat", {"/proc/self/status"}) + output("ls", {"-l", "/proc/self/fd"});
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const char *field : {"SigBlk", "SigIgn", "SigCgt"})
            QVERIFY2(!(statusMask(out, field) & bit(signal)),
                     qPrintable(QString::number(signal) + ' ' + field + '\n' + out));
    }
    QCOMPARE(inheritedFiles(), m_filesBefore);

    QProcess sleeper;
    sleeper.start("sleep", {"60"});
    QVERIFY(sleeper.waitForStarted());
    QCOMPARE(::kill(pid_t(sleeper.processId()), SIGTERM), 0);
    QVERIFY(sleeper.waitForFinished(10000));
    QCOMPARE(sleeper.exitStatus(), QProcess::CrashExit);
}

QTEST_GUILESS_MAIN(TestOsEndSignals)
#include "tst_osendsignals.moc"
