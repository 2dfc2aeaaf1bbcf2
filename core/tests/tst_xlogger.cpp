/*
 * Checks the logger from outside: messages go in through Qt's logging calls or straight through
 * write(), are worked on by the logger's own thread, and are judged by the files in the log folder
 * and by what LogCapture saw passed on. init() builds a new environment on a simulated clock
 * around every test, so time stands still until a test moves it, usually with advance(), which
 * also waits for the logger thread. Two tests start this executable again through runSelf();
 * runChild() is their other half and names its log folder in its first line of output.
 */
#include <childprocess.h>
#include <fulldisk.h>
#include <logcapture.h>
#include <osfixture.h>
#include <testfiles.h>

#include <sim/simfileops.h>
#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xlogger.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

// Before main: every thread of the test (the logger's among them) sees what FullDisk mounts.
const bool g_privateMounts = FullDisk::enterPrivateMounts();

// Takes the place of the handler beneath the logger: messages that the logger passes on end here
// without output, in the test run and in the child processes.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

// Lines logged by several threads: "thread <t> line <n>"; every100 runs after each hundred.
void logFromThreads(int threads, int lines, const std::function<void()> &every100 = {})
{
    // The workers hold every100 by reference. The join loop below runs before this function
    // returns, so the callable outlives them. t is copied, because it changes while the threads
    // start.
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, lines, &every100] {
            for (int n = 0; n < lines; ++n) {
                qInfo("thread %d line %d", t, n);
                if (every100 && n % 100 == 99)
                    every100();
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
}

// Every thread's lines, each once and in order.
QString checkThreadLines(const QStringList &lines, int threads, int count)
{
    static const QRegularExpression pattern(QStringLiteral(" thread (\\d+) line (\\d+)$"));
    std::vector<int> next(threads, 0);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = pattern.match(line);
        // Lines of another kind, such as the child's "last line before exit", are passed over
        // here, so a caller has to check those itself.
        if (!m.hasMatch())
            continue;
        const int t = m.captured(1).toInt();
        // The range test comes first because t is the index into next.
        if (t >= threads || m.captured(2).toInt() != next[t])
            return QStringLiteral("out of order: ") + line;
        ++next[t];
    }
    // Lines lost at the end of a thread leave no gap for the loop above to notice; the final count
    // shows them.
    for (int t = 0; t < threads; ++t) {
        if (next[t] != count)
            return QStringLiteral("thread %1 wrote %2 of %3 lines").arg(t).arg(next[t]).arg(count);
    }
    return {};
}

// Joins the *.log files of a folder in name order, which is QDir's default and for dated names
// also date order, so a child that runs across midnight still yields its lines in sequence. A file
// that can't be opened adds nothing.
QStringList readLines(const QString &folder)
{
    QStringList lines;
    for (const QFileInfo &file : QDir(folder).entryInfoList({"*.log"}, QDir::Files)) {
        QFile f(file.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}
} // namespace

// The child modes of this executable, for what only a process exit shows. Outside the
// anonymous namespace: Qt 6.4 gives no function name for clang's spelling of one, and the
// fatal test looks for this function's name in the line.
static int runChild(const char *mode, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Goes in before initialize(), so the logger passes messages to the quiet handler and the 4000
    // thread lines stay out of the output that runSelf() collects.
    qInstallMessageHandler(quietHandler);
    // Any mode but --fatal-child takes the exit path. The two modes use different application
    // names, which keeps their log folders apart.
    const bool fatal = qstrcmp(mode, "--fatal-child") == 0;
    XEnvironment::initialize(fatal ? QStringLiteral("fatalchild") : QStringLiteral("exitchild"),
                             fatal ? QStringLiteral("FatalChild") : QStringLiteral("ExitChild"),
                             QStringLiteral("1.0"));
    const QString folder = XEnvironment::homePath() + QStringLiteral("/log");
    QDir(folder).removeRecursively(); // what an earlier run left
    // The parent takes the first line of output as the log folder. It is flushed here because
    // qFatal aborts the process, and output still buffered would be lost with it.
    std::printf("%s\n", qPrintable(folder));
    std::fflush(stdout);
    // qFatal does not return, so the lines below belong to the exit mode.
    if (fatal)
        qFatal("plain fatal %d", 7);
    logFromThreads(4, 1000);
    qInfo("last line before exit");
    return 0; // the application object goes, and with it the environment
}

// Qt Test runs init() and cleanup() around every test and every data row, so a row starts with an
// empty log folder and a new logger. A slot ending in _data supplies the rows of the slot it is
// named after.
class TestXLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lineFormat_data();
    void lineFormat();
    void sourceLocationOfTheCaller();
    void lineFeeds();
    void urgentAndFatalMarkers();

    void debouncedWrite();
    void warningWritesAtOnce();
    void warningStaysImmediateWhileOthersLog();
    void writesAtSixteenKilobytes();

    void dailyFileAndMidnight();
    void pruning_data();
    void pruning();
    void pendingStaysBoundedWhileTheFileCannotOpen();
    void fullDiskKeepsWholeLinesAndGoesOnWithRoom_data();
    void fullDiskKeepsWholeLinesAndGoesOnWithRoom();

    void threadsLoseNothingAtDestruction();
    void threadsLoseNothingAtExit();
    void fatalMessageReachesTheFile();

private:
    // Valid from init() until the environment is destroyed. A test that calls destroy() itself
    // looks at the files afterwards, not at the logger.
    XLogger *logger() const { return XEnvironmentPrivate::instance()->logger.get(); }
    // Runs what is due on the logger thread.
    void sync() const { QVERIFY(logger()->dispatch()->flush()); }
    // Moves the simulated clock, then waits for the logger thread, so writes that have fallen due
    // are done on return. The clock has to move first: a flush before it would find nothing due.
    void advance(qint64 ms) const
    {
        m_os.clock->advance(ms);
        sync();
    }
    QString logFolder() const { return m_home + QStringLiteral("/log"); }
    // The default date is the day init() sets on the clock; a test that crosses midnight names the
    // other day.
    QString logPath(const QDate &date = QDate(2024, 5, 1)) const
    {
        return logFolder() + QStringLiteral("/Arcwell-") + date.toString("yyyy-MM-dd") + ".log";
    }
    QByteArray readLog(const QDate &date = QDate(2024, 5, 1)) const
    {
        return TestFiles::read(logPath(date));
    }
    // Empty lines are dropped here, so a test about line feeds has to look at readLog() instead.
    QStringList logLines(const QDate &date = QDate(2024, 5, 1)) const
    {
        return QString::fromUtf8(readLog(date)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Returns the child's output, for use in failure messages. On a timeout status and folder keep
    // the caller's values, which is why the callers start status at the opposite of what they
    // expect.
    QString runSelf(const QString &mode, QProcess::ExitStatus *status, QString *folder)
    {
        const ChildProcess::Result child = ChildProcess::runSelf(mode, 120000);
        if (!child.finished)
            return QStringLiteral("<timeout>");
        *status = child.status;
        const QString out = QString::fromUtf8(child.out);
        *folder = out.section(QLatin1Char('\n'), 0, 0).trimmed();
        return out + QString::fromUtf8(child.err);
    }

    // Replaced by init() for each test. It gives access to the simulated clock and to the file
    // operations that can be made to fail.
    OsFixture m_os;
    QString m_home;
    // Created before the environment and released after it, so it lies beneath the logger and
    // records what the logger passes on.
    std::unique_ptr<LogCapture> m_capture;
    QtMessageHandler m_testHandler = nullptr;
};

void TestXLogger::initTestCase()
{
    // Thousands of lines reach the handler before ours; Qt Test's own would stop the run.
    m_testHandler = qInstallMessageHandler(quietHandler);
    // AppLocalDataLocation is built from these two names, so they must be set before the path is
    // asked for.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmar"));
    QCoreApplication::setApplicationName(QStringLiteral("Arcwell"));
    m_home = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void TestXLogger::cleanupTestCase()
{
    qInstallMessageHandler(m_testHandler);
}

// The steps depend on their order: the old environment ends before the simulated system is
// replaced, the clock and the empty folder are ready before the logger starts, and the capture
// goes in before initialize() so that the logger finds it as the handler beneath.
void TestXLogger::init()
{
    XEnvironmentPrivate::destroy();
    m_os = OsFixture::install();
    m_os.clock->setWallTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    QDir(logFolder()).removeRecursively();
    m_capture = std::make_unique<LogCapture>();
    XEnvironment::initialize(QStringLiteral("logtest"), QStringLiteral("Arcwell"),
                             QStringLiteral("1.0.39.0"));
    QVERIFY(logger());
    // The dispatch runs on a thread of its own, which is why a test calls sync() before it checks
    // an ordinary write.
    QCOMPARE(logger()->dispatch()->thread()->objectName(), "XLogger");
}

void TestXLogger::cleanup()
{
    XEnvironmentPrivate::destroy();
    m_capture.reset();
}

// File, line and function are handed to a QMessageLogger as data, so the expected text does not
// depend on how the compiler at hand spells function names. An empty file or function stands for a
// null pointer.
void TestXLogger::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected"); // the line after the letter and the time

    const QByteArray file = "src/ns/foo.cpp";
    // The expected name is what stands between the last blank before the parenthesis and the
    // parenthesis itself. Return type, calling convention and arguments go, which leaves
    // ns::Foo::bar.
    const QByteArray function = "void __cdecl ns::Foo::bar(int)";
    const QString at = QStringLiteral("(foo.cpp:12 ns::Foo::bar)");
    QTest::newRow("debug") << int(QtDebugMsg) << file << 12 << function << QByteArray() << "hello"
                           << "D (foo.cpp:12 ns::Foo::bar) hello";
    QTest::newRow("info has no location")
        << int(QtInfoMsg) << file << 12 << function << QByteArray() << "hello"
        << "I hello";
    QTest::newRow("info with marker")
        << int(QtInfoMsg) << file << 12 << function << QByteArray() << "{*} started"
        << "I " + at + " started";
    QTest::newRow("every marker") << int(QtInfoMsg) << file << 12 << function << QByteArray()
                                  << "{*} a {*}"
                                  << "I " + at + " a " + at;
    // The first "{*" is no marker, since the closing brace does not follow at once. The complete
    // {*} at the end is replaced and the rest stays as typed.
    QTest::newRow("braces before the marker")
        << int(QtInfoMsg) << file << 12 << function << QByteArray() << "{x} {* {*}"
        << "I {x} {* " + at;
    QTest::newRow("braces, no marker")
        << int(QtInfoMsg) << file << 12 << function << QByteArray() << "{x} {*"
        << "I {x} {*";
    QTest::newRow("beyond ASCII") << int(QtInfoMsg) << file << 12 << function << QByteArray()
                                  << QString::fromUtf8("Grüße ✓ \xF0\x9F\x8E\xAE")
                                  << QString::fromUtf8("I Grüße ✓ \xF0\x9F\x8E\xAE");
    // With no location the marker becomes nothing and the blank after it stays, so the line has
    // two blanks after the letter.
    QTest::newRow("marker without context")
        << int(QtInfoMsg) << QByteArray() << 0 << QByteArray() << QByteArray() << "{*} started"
        << "I  started";
    QTest::newRow("warning") << int(QtWarningMsg) << file << 12 << function << QByteArray()
                             << "careful"
                             << "W " + at + " careful";
    QTest::newRow("critical") << int(QtCriticalMsg) << file << 12 << function << QByteArray()
                              << "broken"
                              << "E " + at + " broken";
    QTest::newRow("windows path") << int(QtDebugMsg) << QByteArray("C:\\src\\ns\\foo.cpp") << 12
                                  << function << QByteArray() << "x"
                                  << "D " + at + " x";
    QTest::newRow("no line") << int(QtDebugMsg) << file << 0 << function << QByteArray() << "x"
                             << "D (foo.cpp ns::Foo::bar) x";
    // The first parenthesis directly follows the blank after "operator", so no name is left
    // between them and the location shrinks to file and line.
    QTest::newRow("lambda has no name")
        << int(QtDebugMsg) << file << 12
        << QByteArray("auto __cdecl ns::Foo::bar::<lambda_1>::operator ()(void) const")
        << QByteArray() << "x"
        << "D (foo.cpp:12) x";
    QTest::newRow("no parenthesis")
        << int(QtDebugMsg) << file << 12 << QByteArray("top level") << QByteArray() << "x"
        << "D (foo.cpp:12 top level) x";
    QTest::newRow("no blank before parenthesis")
        << int(QtDebugMsg) << file << 12 << QByteArray("Foo::bar(int)") << QByteArray() << "x"
        << "D (foo.cpp:12 Foo::bar) x";
    QTest::newRow("debug without context")
        << int(QtDebugMsg) << QByteArray() << 0 << QByteArray() << QByteArray() << "plain"
        << "D plain";
    QTest::newRow("category") << int(QtInfoMsg) << file << 12 << function << QByteArray("prism.cat")
                              << "hello"
                              << "I prism.cat: hello";
    // The category comes before the location, which a warning gets without a marker in its text.
    QTest::newRow("warning with category")
        << int(QtWarningMsg) << file << 12 << function << QByteArray("prism.cat") << "careful"
        << "W prism.cat: " + at + " careful";
}

void TestXLogger::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, function);
    QFETCH(QByteArray, category);
    QFETCH(QString, message);
    QFETCH(QString, expected);

    // QMessageLogger keeps the pointers it is given, so the fetched arrays must live until the
    // message is logged. "default" is Qt's name for the category of plain messages, and the rows
    // expect it to be left out of the line.
    QMessageLogger logger(file.isEmpty() ? nullptr : file.constData(), line,
                          function.isEmpty() ? nullptr : function.constData(),
                          category.isEmpty() ? "default" : category.constData());
    const QByteArray text = message.toUtf8();
    switch (type) {
    case QtDebugMsg:
        logger.debug("%s", text.constData());
        break;
    case QtInfoMsg:
        logger.info("%s", text.constData());
        break;
    case QtWarningMsg:
        logger.warning("%s", text.constData());
        break;
    default:
        logger.critical("%s", text.constData());
        break;
    }
    advance(500);
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 1);
    // The letter, a blank, the local time with milliseconds, then the rest.
    const QString written = lines.first();
    QVERIFY2(QRegularExpression("^. \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ").match(written).hasMatch(),
             qPrintable(written));
    QCOMPARE(written.left(1) + written.mid(14), expected);
    // Qt's handler gets the message with its location.
    QString passedOn = expected.mid(2);
    // The category prefix belongs to the file's line and is not part of the message passed on. For
    // "prism.cat: hello" the cut is 9 characters for the name plus 2 for the colon and the blank.
    if (!category.isEmpty())
        passedOn = passedOn.mid(category.size() + 2);
    QCOMPARE(m_capture->texts().value(0), passedOn);
}

void TestXLogger::sourceLocationOfTheCaller()
{
    // qDebug() must stay on the line right after this one, because the expected location is worked
    // out from __LINE__.
    const int line = __LINE__ + 1;
    qDebug() << "here" << QStringLiteral("quoted");
    advance(500);
    // mid(15) also drops the blank after the time. QDebug puts quotes around a QString but not
    // around a plain literal, hence the escaped quotes in the expected text.
    QCOMPARE(logLines().value(0).mid(15),
             QStringLiteral("(tst_xlogger.cpp:%1 TestXLogger::sourceLocationOfTheCaller) here "
                            "\"quoted\"")
                 .arg(line));
}

void TestXLogger::lineFeeds()
{
    // A trailing line feed is not doubled, while one inside the text splits the message, and the
    // second half has no letter or time. The three messages make four line feeds, so split()
    // yields five parts.
    qInfo("ends with a line feed\n");
    qInfo("%s", "");
    qInfo("two\nlines");
    advance(500);
    const QList<QByteArray> lines = readLog().split('\n');
    QCOMPARE(lines.size(), 5); // the last is empty, after the final line feed
    QVERIFY(lines.at(0).endsWith(" ends with a line feed"));
    QCOMPARE(lines.at(1).size(), 15); // the letter and the time alone
    QVERIFY(lines.at(2).endsWith(" two"));
    QCOMPARE(lines.at(3), "lines");
    QCOMPARE(lines.at(4), "");
}

void TestXLogger::urgentAndFatalMarkers()
{
    // No sync and no clock step: both are on disk when the call returns.
    qInfo("[URGENT] on disk now");
    // [URGENT] goes to the file and not to the handler; [FATAL] below goes to both.
    QCOMPARE(logLines().size(), 1);
    QVERIFY(logLines().at(0).endsWith(" [URGENT] on disk now"));
    QVERIFY(!m_capture->contains("on disk now"));

    qInfo("[FATAL] noted");
    QCOMPARE(logLines().size(), 2);
    QVERIFY(logLines().at(1).endsWith(" [FATAL] noted"));
    QVERIFY(m_capture->contains("[FATAL] noted"));

    // Not a marker unless at the very start, and case matters.
    qInfo("note [URGENT]");
    qInfo("[urgent] lower");
    // The last two messages still wait for their delay, so the file has two lines as before, while
    // the handler has already been given the first of them.
    QCOMPARE(logLines().size(), 2);
    QVERIFY(m_capture->contains("note [URGENT]"));
}

void TestXLogger::debouncedWrite()
{
    // The messages come 100 ms apart and restart the 500 ms delay, so two seconds pass without a
    // write.
    for (int i = 0; i < 20; ++i) {
        qDebug("message %d", i);
        advance(100);
        QVERIFY2(readLog().isEmpty(), "written while messages kept coming");
    }
    // The loop's last round already moved the clock by 100 ms, so 399 more make 499, and the next
    // millisecond completes the 500.
    advance(399); // 499 ms after the last message
    QVERIFY(readLog().isEmpty());
    advance(1);
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 20);
    QVERIFY(lines.last().endsWith(" message 19"));
}

void TestXLogger::warningWritesAtOnce()
{
    // sync() alone leaves the info line in memory. The warning then takes it along, so the file
    // keeps the order in which the lines were logged.
    qInfo("before");
    sync();
    QVERIFY(readLog().isEmpty());
    qWarning("[FAIL] something");
    sync();
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(1).contains("[FAIL] something"));
}

void TestXLogger::warningStaysImmediateWhileOthersLog()
{
    // Hold the logger thread so that everything below is queued before anything runs.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    logger()->dispatch()->post(nullptr, QStringLiteral("gate"), [opened] { opened.wait(); });
    qWarning("[FAIL] must not wait");
    // Ordinary lines ask for a delayed write. Queued behind the warning, they must not turn its
    // immediate write into a delayed one, so all 1 + 60 + 1 = 62 lines have to be there without
    // time passing.
    logFromThreads(3, 20);
    qInfo("and the main thread");
    gate.set_value();
    sync(); // no clock step
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 62);
    QVERIFY(lines.first().contains("[FAIL] must not wait"));
}

void TestXLogger::writesAtSixteenKilobytes()
{
    const QByteArray filler(984, 'x'); // 1000 bytes a line with the letter, time and line feed
    for (int i = 0; i < 16; ++i)
        qInfo("%s", filler.constData());
    // Sixteen lines of 1000 bytes stay in memory and the seventeenth sets off the write, with no
    // clock step. The test thus places the threshold above 16000 and at or below 17000 bytes.
    QCOMPARE(logger()->pendingSize(), 16000);
    sync();
    QVERIFY(readLog().isEmpty());
    qInfo("%s", filler.constData());
    sync();
    QCOMPARE(readLog().size(), 17000);
    QCOMPARE(logger()->pendingSize(), 0);
}

void TestXLogger::dailyFileAndMidnight()
{
    // One second before midnight: the first write falls at 23:59:59.500, and the second message is
    // logged at that moment, with its write due at 00:00:00.000.
    m_os.clock->setWallTime(QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59)));
    qInfo("before midnight");
    advance(500);
    QCOMPARE(logLines().size(), 1);

    qInfo("pending at midnight");
    advance(400); // 23:59:59.900
    QCOMPARE(logLines().size(), 1);
    advance(100); // the write falls on the next day
    const QDate next(2024, 5, 2);
    QCOMPARE(logLines().size(), 1);
    QVERIFY(logLines().at(0).endsWith(" before midnight"));
    // The time of the write chooses the file, not the time of the line: this one was logged on May
    // 1 and still goes to the file of May 2.
    QCOMPARE(logLines(next).size(), 1);
    QVERIFY(logLines(next).at(0).endsWith(" pending at midnight"));

    qInfo("next day");
    advance(500);
    QCOMPARE(logLines(next).size(), 2);
    QCOMPARE(QDir(logFolder()).entryList({"*.log"}, QDir::Files).size(), 2);
}

void TestXLogger::pruning_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("foreign");
    // Seven files of a kind are kept besides the day's new one: here the own files lose one, in
    // the next row the foreign ones lose two, and the last row stays under the limit for both.
    QTest::newRow("eight own, three foreign") << 8 << 3;
    QTest::newRow("seven own, nine foreign") << 7 << 9;
    QTest::newRow("few") << 2 << 2;
}

void TestXLogger::pruning()
{
    QFETCH(int, own);
    QFETCH(int, foreign);
    // A directory that matches *.log, which pruning must leave alone. The call also creates the
    // log folder that make() writes into.
    QVERIFY(QDir().mkpath(logFolder() + "/dir.log"));
    const QDateTime base(QDate(2024, 4, 1), QTime(8, 0));
    QStringList ownNames;
    QStringList foreignNames;
    const auto make = [&](const QString &name, int age) {
        QFile file(logFolder() + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old\n");
        QVERIFY(file.flush());
        // The time is set after the flush, because data written to the file later would move it to
        // the present again.
        QVERIFY(file.setFileTime(base.addSecs(-3600 * age), QFileDevice::FileModificationTime));
    };
    // Ages interleave, so the two kinds are counted apart, not by one budget.
    for (int i = 0; i < own; ++i) {
        // Names count down from 2024-04-20 while ages grow by two hours, so index 0 is the newest.
        // With eight files the last, Arcwell-2024-04-13.log at 14 hours, is the one to go.
        ownNames.append(QStringLiteral("Arcwell-2024-04-%1.log").arg(20 - i, 2, 10, QChar('0')));
        make(ownNames.last(), 2 * i);
    }
    // These differ from the logger's own names by case, by the missing hyphen or by an extra
    // letter, and must count as foreign.
    const QStringList lookAlike = {"arcwell-2024-01-01.log", "Arcwell.log", "ArcwellX-1.log"};
    for (int i = 0; i < foreign; ++i) {
        foreignNames.append(i < lookAlike.size() ? lookAlike.at(i)
                                                 : QStringLiteral("other-%1.log").arg(i));
        make(foreignNames.last(), 2 * i + 1);
    }
    // The oldest file of the lot, but not a *.log, so its age must not matter.
    make("notes.txt", 1000);

    qInfo("first write opens the day's file");
    advance(500);

    // Index 0 is the newest in both lists, so the first seven names are the survivors. mid()
    // returns what there is when a list is shorter.
    QStringList expected = ownNames.mid(0, 7) + foreignNames.mid(0, 7);
    expected += {"Arcwell-2024-05-01.log", "dir.log", "notes.txt"};
    expected.sort();
    QStringList present =
        QDir(logFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    present.sort();
    QCOMPARE(present, expected);
}

void TestXLogger::pendingStaysBoundedWhileTheFileCannotOpen()
{
    m_os.world->fileOps().fail(SimFileOps::Open, QStringLiteral("*/log/Arcwell-*.log"));
    const int opens = m_os.world->fileOps().attempts(SimFileOps::Open);
    const qsizetype limit = XLogger::kPendingLimit;
    const int count = 1500; // 1.5 times the limit
    // 999 characters and the line feed make 1000 bytes a line, so byte counts below translate into
    // line counts. The text goes straight to write(), with letter and time already in it.
    const auto line = [](int i) {
        return ("I 10:00:00.000 line " + QByteArray::number(i).rightJustified(6, '0') + ' ')
            .leftJustified(999, 'x');
    };
    for (int i = 0; i < count; ++i) {
        logger()->write(line(i), false, false);
        if (i % 100 == 99) {
            sync();
            QVERIFY(logger()->pendingSize() <= limit);
        }
    }
    // Whole lines are dropped, and no more of them than needed: less than one line's 1000 bytes is
    // left unused.
    QVERIFY(logger()->pendingSize() > limit - 1000);
    QVERIFY(!QFile::exists(logPath()));
    // Tried once, then only again after the retry's wait: not at every line.
    QCOMPARE(m_os.world->fileOps().attempts(SimFileOps::Open), opens + 1);
    QCOMPARE(m_capture->count("[FAIL] log file can't be written: " + logPath() + " ("), 1);

    m_os.world->fileOps().clear();
    logger()->write("resumed", false, false);
    // The ordinary 500 ms delay has passed, but the failed open has a wait of its own, and a new
    // line must not cut it short.
    advance(500);
    QVERIFY(!QFile::exists(logPath()));
    advance(XLogger::kRetryDelayMs);
    const QStringList lines = logLines();
    const QRegularExpression notice("^W \\S+ \\[FAIL\\] log file could not be opened, (\\d+) lines "
                                    "\\((\\d+) bytes\\) dropped$");
    const QRegularExpressionMatch m = notice.match(lines.value(0));
    QVERIFY2(m.hasMatch(), qPrintable(lines.value(0)));
    const int dropped = m.captured(1).toInt();
    QCOMPARE(m.captured(2).toLongLong(), dropped * 1000LL);
    // The newest lines remain, in order, none lost between the notice and the end.
    QCOMPARE(lines.size() - 2 + dropped, count);
    QCOMPARE(lines.at(1).toUtf8(), line(dropped));
    QCOMPARE(lines.at(lines.size() - 2).toUtf8(), line(count - 1));
    QCOMPARE(lines.last(), "resumed");
    QCOMPARE(logger()->pendingSize(), 0);

    // Reported once.
    logger()->write("later", false, false);
    advance(500);
    QCOMPARE(logLines().filter("dropped").size(), 1);
}

void TestXLogger::fullDiskKeepsWholeLinesAndGoesOnWithRoom_data()
{
    QTest::addColumn<qint64>("room");
    QTest::newRow("no room") << qint64(0);
    // Room for part of a write, which is taken back.
    QTest::newRow("room for a page") << qint64(4096);
}

// The log folder on a small file system of its own that fills up: the file keeps the lines it
// had, standard error hears of it once a spell, and with room again the lines come, in order.
void TestXLogger::fullDiskKeepsWholeLinesAndGoesOnWithRoom()
{
    QFETCH(qint64, room);
    // Set up before the first write, so that the logger creates its file on the small disk. Where
    // that can't be done, the test is skipped.
    FullDisk disk(logFolder());
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    // 2999 characters and a line feed: four lines are 12000 bytes, more than the larger room of
    // 4096.
    const auto line = [](int i) {
        return ("I 10:00:00.000 full " + QByteArray::number(i).rightJustified(4, '0') + ' ')
            .leftJustified(2999, 'x');
    };
    // A whole page: nothing of the file's last page is left for the writes below.
    const QByteArray first = QByteArray("first ").leftJustified(4095, 'f');
    // The second argument asks for a write at once, so sync() is enough and the clock need not
    // move.
    logger()->write(first, true, false);
    sync();
    QCOMPARE(readLog().size(), 4096);
    const QString notice =
        "[FAIL] log file can't be written: " + logPath() + " (" + qt_error_string(ENOSPC) + ")";

    QStringList expected{QString::fromUtf8(first)};
    // Two spells show that a successful write ends the first one: the second must bring a notice
    // of its own, and the lines of both must come out in the order written.
    for (int spell = 0; spell < 2; ++spell) {
        QVERIFY(disk.fill(room));
        const QByteArray atStart = readLog();
        // Each write (four lines or more) is more than the room left, what is left of the last
        // page among it: what the disk took of it is taken back.
        for (int i = 0; i < 20; ++i) {
            // Every fourth line asks for a write at once, and the clock steps below let the
            // retry's wait run out in mid-spell. Neither may change the file or repeat the notice.
            logger()->write(line(spell * 100 + i), i % 4 == 3, false);
            expected.append(QString::fromUtf8(line(spell * 100 + i)));
            sync();
            if (i % 7 == 6)
                advance(XLogger::kRetryDelayMs);
        }
        QCOMPARE(readLog(), atStart);
        QCOMPARE(m_capture->count(notice), spell + 1);
        QVERIFY(logger()->pendingSize() > 0);

        disk.makeRoom();
        // No new line is needed: once the retry's wait is over, the logger writes what it kept.
        advance(XLogger::kRetryDelayMs);
        QCOMPARE(logger()->pendingSize(), 0);
        QCOMPARE(logLines(), expected);
    }
    QCOMPARE(m_capture->count("[FAIL] log file can't be written:"), 2);
}

void TestXLogger::threadsLoseNothingAtDestruction()
{
    // Delayed writes fall due while the threads log.
    logFromThreads(4, 2500, [this] { m_os.clock->advance(100); });
    // No sync() comes before this, so the destruction itself has to write what is pending. The
    // workers moved the clock 4 * 25 times by 100 ms, ten seconds in all, so the lines are still
    // in the default day's file.
    XEnvironmentPrivate::destroy();
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 10000);
    const QString problem = checkThreadLines(lines, 4, 2500);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestXLogger::threadsLoseNothingAtExit()
{
    SKIP_CHILD_UNDER_TSAN();
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString folder;
    const QString output = runSelf("--exit-child", &status, &folder);
    QCOMPARE(status, QProcess::NormalExit);
    QVERIFY2(folder.endsWith("/ExitChild/log"), qPrintable(output));
    const QStringList lines = readLines(folder);
    const QString problem = checkThreadLines(lines, 4, 1000);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // checkThreadLines() passes over this line. As the child's last message it shows that the exit
    // waited for the end of the queue.
    QVERIFY(lines.last().endsWith(" last line before exit"));
}

void TestXLogger::fatalMessageReachesTheFile()
{
    SKIP_CHILD_UNDER_TSAN();
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString folder;
    const QString output = runSelf("--fatal-child", &status, &folder);
    // qFatal ends the process with an abort, which QProcess reports as a crash.
    QCOMPARE(status, QProcess::CrashExit);
    const QStringList lines = readLines(folder);
    // The child empties its folder before it logs, so the single line must be the fatal one.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(QRegularExpression("^F \\S+ \\(tst_xlogger\\.cpp:\\d+ \\S*runChild\\) plain fatal 7$")
                 .match(lines.first())
                 .hasMatch(),
             qPrintable(lines.first()));
}

// runSelf() starts this same executable with a mode argument, and runChild() then takes over
// instead of the tests.
PRISMLANE_TEST_MAIN_WITH_CHILD(TestXLogger, runChild)

#include "tst_xlogger.moc"
