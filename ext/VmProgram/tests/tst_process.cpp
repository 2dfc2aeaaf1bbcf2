/*
 * Tests how Process builds command lines, cleans the environment and picks between detached, user
 * and admin starts. Most tests run against the simulated process control, which records the starts
 * it is asked for, and read back that record, the returned process id and the log. The environment
 * tests start real children: this executable again in child mode, or a shell. initTestCase() sets
 * the variables once for the process, and init() installs a new simulated computer before each
 * test.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <native/nativeprocesscontrol.h>
#include <osfixture.h>
#include <process.h>
#include <sim/simprocesscontrol.h>
#include <sim/simsession.h>
#include <vmsecurity.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Child mode: prints its environment, then the number of its open file descriptors.
int childMain(const char *mode, int, char **)
{
    // Any other mode ends with 2, which a caller can tell from the 0 of a completed listing.
    if (QByteArray(mode) != "--env-child")
        return 2;
    for (const QString &v : QProcessEnvironment::systemEnvironment().toStringList())
        std::printf("%s\n", v.toLocal8Bit().constData());
    // Listing the folder needs a descriptor of its own, which is counted too: standard input,
    // output and error plus this one make 4.
    std::printf(
        "fds=%lld\n",
        qlonglong(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()));
    return 0;
}

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void joinCommandLine_data();
    void joinCommandLine();
    void showCommands();
    void childEnvironmentIsCleaned_data();
    void childEnvironmentIsCleaned();
    void detachedStart();
    void workingFolderOnlyWhenItExists();
    void elevationRequiredGoesToAdmin();
    void asUserNotElevatedIsDetached();
    void asUserElevated();
    void asUserChainEnds();
    void asUserWithoutConsoleUser();
    void asUserElevatedForms();
    void adminFormsFail();
    void nativeDetachedEnvironment();

private:
    SimProcessControl &sim() { return m_os.world->processControl(); }
    OsFixture m_os;
};

void TestProcess::initTestCase()
{
    // Before the first Process: the cleaned environment is made once.
    qputenv("QT_SCALE_FACTOR", "2");
    qputenv("QML_IMPORT_PATH", "/nowhere");
    qputenv("QSG_INFO", "1");
    // Near misses that must survive the cleaning: one has its prefix in lower case, the other has
    // QT_ in the middle of its name.
    qputenv("qt_x", "stays");
    qputenv("MY_QT_VAR", "stays");
}

void TestProcess::init()
{
    m_os = OsFixture::install();
    // Elevation set by the test before must not carry over, so VmSecurity is reset along with the
    // world.
    VmSecurity::resetForTest();
}

void TestProcess::joinCommandLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("blanks are quoted")
        << "/opt/My App/app" << QStringList{"-x", "a b"} << "\"/opt/My App/app\" -x \"a b\"";
    // An argument that begins with a quote is taken as quoted, even the second one here, which has
    // no closing quote.
    QTest::newRow("already quoted stays")
        << "/bin/app" << QStringList{"\"a b\"", "\"c"} << "/bin/app \"a b\" \"c";
    // Nothing stands for the empty argument but its separating blank, so two blanks stand before
    // x.
    QTest::newRow("empty argument adds its blank")
        << "/bin/app" << QStringList{"", "x"} << "/bin/app  x";
    QTest::newRow("no arguments") << "/bin/app" << QStringList() << "/bin/app";
}

void TestProcess::joinCommandLine()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    QCOMPARE(Process::joinCommandLine(program, arguments), line);
}

void TestProcess::showCommands()
{
    const QList<QPair<int, int>> table{{QWindow::Hidden, 0},
                                       {QWindow::AutomaticVisibility, 10},
                                       {QWindow::Windowed, 1},
                                       {QWindow::Minimized, 2},
                                       {QWindow::Maximized, 3},
                                       {QWindow::FullScreen, 3},
                                       // no enumerator, inside the enum's range
                                       {7, 10}};
    // The cast lets the table hold 7, a value with no enumerator, which has to give the same
    // command as AutomaticVisibility.
    for (const auto &[visibility, command] : table)
        QCOMPARE(Process::showCommand(QWindow::Visibility(visibility)), command);
}

void TestProcess::childEnvironmentIsCleaned_data()
{
    // The child is a real process either way; the process control prepares it.
    QTest::addColumn<bool>("native");
    QTest::newRow("simulated") << false;
    QTest::newRow("native") << true;
}

void TestProcess::childEnvironmentIsCleaned()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(bool, native);
    if (native)
        Os::setProcessControl(std::make_shared<NativeProcessControl>());
    // A descriptor of ours without close-on-exec that the child must not get.
    QTemporaryDir dir;
    QFile kept(dir.filePath("kept"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    // A plain QProcess serves as the control: its child inherits the variables, which proves that
    // they were set and that their absence below is the work of Process.
    QProcess plain;
    plain.start(QCoreApplication::applicationFilePath(), {"--env-child"});
    QVERIFY(plain.waitForFinished(30000));
    const QByteArray plainOut = plain.readAllStandardOutput();

    Process p;
    QSignalSpy exited(&p, &Process::exited);
    p.start(QCoreApplication::applicationFilePath(), {"--env-child"});
    QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, 30000);
    QVERIFY(!p.isRunning());
    QCOMPARE(exited.at(0).at(0).toInt(), 0);
    // Split into lines so that contains() compares whole entries, not parts of one.
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    QVERIFY(!lines.contains("QT_SCALE_FACTOR=2"));
    QVERIFY(!lines.contains("QML_IMPORT_PATH=/nowhere"));
    QVERIFY(!lines.contains("QSG_INFO=1"));
    QVERIFY(!lines.contains("QT_QPA_PLATFORM=offscreen"));
    QVERIFY(lines.contains("qt_x=stays"));
    QVERIFY(lines.contains("MY_QT_VAR=stays"));
    QVERIFY(plainOut.contains("QT_SCALE_FACTOR=2")); // the parent has them
    // Only the standard three and the folder being listed.
    QVERIFY(lines.contains("fds=4"));
}

void TestProcess::detachedStart()
{
    LogCapture log;
    qint64 pid = -1;
    QVERIFY(Process::startDetached("/opt/My App/app", {"-x", "a b"}, &pid));
    QVERIFY(pid >= 1000);
    QVERIFY(log.contains("[PROCESS] start detached: \"/opt/My App/app\" -x \"a b\" home: "));
    // A copy of the first record, so the starts further down leave it alone. The environment is
    // checked for presence before it is dereferenced.
    const SimProcessControl::Start start = sim().starts().at(0);
    QCOMPARE(start.program, QStringLiteral("/opt/My App/app"));
    QCOMPARE(start.arguments, (QStringList{"-x", "a b"}));
    QVERIFY(start.environment);
    QVERIFY(!start.environment->contains("QT_SCALE_FACTOR=2"));
    QVERIFY(start.environment->contains("qt_x=stays"));

    // keepEnvironment: the caller's own environment, as it is.
    QVERIFY(Process::startCommandDetached("/bin/app", nullptr, QWindow::Hidden, {}, true));
    QVERIFY(!sim().starts().at(1).environment);

    // From here each start fails with error 13; the call then sets pid to 0, overwriting the id of
    // the first start.
    sim().setStartError(13);
    QVERIFY(!Process::startCommandDetached("/bin/app -y", &pid));
    QCOMPARE(pid, 0);
    QVERIFY(log.contains("[FAIL] can't start detached: /bin/app -y home:  error: 13"));
}

void TestProcess::workingFolderOnlyWhenItExists()
{
    QTemporaryDir dir;
    QVERIFY(Process::startCommandDetached("/bin/app", nullptr, QWindow::Windowed, dir.path()));
    QVERIFY(Process::startCommandDetached("/bin/app", nullptr, QWindow::Windowed,
                                          dir.filePath("missing")));
    // A folder that does not exist is dropped rather than made a failure: the start goes ahead
    // with an empty working directory.
    QCOMPARE(sim().starts().at(0).workingDirectory, dir.path());
    QCOMPARE(sim().starts().at(1).workingDirectory, QString());
}

// The detached start reports that elevation is needed, which passes the command on to the admin
// form. That fails here as well, and the log names this last failure alone.
void TestProcess::elevationRequiredGoesToAdmin()
{
    sim().setStartError(Process::kElevationRequired);
    LogCapture log;
    qint64 pid = -1;
    QVERIFY(!Process::startCommandDetached("/bin/app", &pid));
    QCOMPARE(pid, 0);
    QVERIFY(log.contains("[FAIL] can't start as admin: /bin/app home:  error:"));
    QCOMPARE(log.count("[FAIL] can't start detached"), 0);
}

// A user start in a session that is not elevated needs no change of user, so it takes the detached
// path, as the log shows.
void TestProcess::asUserNotElevatedIsDetached()
{
    m_os.world->session().setElevated(false);
    LogCapture log;
    QVERIFY(Process::startAsUser("/bin/app", {"-x"}));
    QVERIFY(log.contains("[PROCESS] start detached: /bin/app -x home: "));
    QCOMPARE(log.count("start as user"), 0);
}

void TestProcess::asUserElevated()
{
    m_os.world->session().setElevated(true);
    m_os.world->session().setConsoleUser("gamer", "S-1-5-21-1-2-3-1001");
    LogCapture log;
    qint64 pid = 0;
    QVERIFY(Process::startCommandAsUser("/bin/app -x", &pid, QWindow::Hidden, {}, false));
    QVERIFY(pid > 0);
    QVERIFY(log.contains("[PROCESS] start as user: /bin/app -x home:  user: gamer"));
    QCOMPARE(sim().starts().size(), 1);
}

void TestProcess::asUserChainEnds()
{
    // Needs elevation, and the user has no elevated form: one attempt, then the end.
    m_os.world->session().setElevated(true);
    sim().setStartError(Process::kElevationRequired);
    LogCapture log;
    qint64 pid = -1;
    QVERIFY(!Process::startCommandAsUser("/bin/app", &pid));
    QCOMPARE(pid, 0);
    // The failed attempt is recorded as well, so 1 means that the command was tried once and not
    // again.
    QCOMPARE(sim().starts().size(), 1);
    QCOMPARE(log.count("[FAIL] can't get user linked token, err:"), 1);
}

void TestProcess::asUserWithoutConsoleUser()
{
    m_os.world->session().setElevated(true);
    // The account of the console user cannot be looked up: no user to start as.
    m_os.world->session().setLookupFails(true);
    LogCapture log;
    QVERIFY(!Process::startCommandAsUser("/bin/app"));
    QVERIFY(log.contains("[FAIL] can't start as restricted: /bin/app home:  user:  error:"));
    // The failure comes before a process is asked for, so nothing is recorded.
    QCOMPARE(sim().starts().size(), 0);
}

void TestProcess::asUserElevatedForms()
{
    LogCapture log;
    // Not elevated: a normal process instead.
    QVERIFY(Process::startAsUserElevated("/bin/app", {}));
    QVERIFY(
        log.contains("[PROCESS] no enough privilege, create as normal process instead: /bin/app"));
    QVERIFY(log.contains("[PROCESS] start detached: /bin/app"));
    // The reset makes VmSecurity look at the session anew; without it the answer from the first
    // half could still stand.
    VmSecurity::resetForTest();
    m_os.world->session().setElevated(true);
    QVERIFY(!Process::startAsUserElevated("/bin/app", {}));
    QVERIFY(log.contains("[FAIL] can't get user linked token, err:"));
    // The one start is that of the first half; the elevated call ended at the token.
    QCOMPARE(sim().starts().size(), 1);
}

void TestProcess::adminFormsFail()
{
    LogCapture log;
    qint64 pid = -1;
    QVERIFY(!Process::startAsAdmin("/bin/app", {"a b"}, &pid));
    QCOMPARE(pid, 0);
    QVERIFY(log.contains("[FAIL] can't start as admin: /bin/app \"a b\" home:  error:"));
    // executeAsAdmin() answers with a number, not a bool; -2 is what it gives when the command
    // could not be executed.
    QCOMPARE(Process::executeAsAdmin("/bin/app", {}), -2);
    QVERIFY(log.contains("[FAIL] can't execute command: /bin/app home:  error:"));
    QCOMPARE(sim().starts().size(), 0);
}

void TestProcess::nativeDetachedEnvironment()
{
    SKIP_CHILD_UNDER_TSAN();
    Os::setProcessControl(std::make_shared<NativeProcessControl>());
    QTemporaryDir dir;
    qint64 pid = 0;
    // The script comes with its own quotes, which keep it one argument in the joined command line.
    // It writes to env.tmp and renames that, so env.txt does not appear half written.
    QVERIFY(Process::startDetached("/bin/sh", {"-c", "\"env > env.tmp; mv env.tmp env.txt\""}, &pid,
                                   QWindow::Hidden, dir.path()));
    QVERIFY(pid > 0);
    // A detached child gives no signal when it ends, so the test polls for its file, up to 30
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("env.txt")), 30000);
    QFile f(dir.filePath("env.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QVERIFY(!lines.contains("QT_SCALE_FACTOR=2"));
    QVERIFY(lines.contains("qt_x=stays"));
}

PRISMLANE_TEST_MAIN_WITH_CHILD(TestProcess, childMain)
#include "tst_process.moc"
