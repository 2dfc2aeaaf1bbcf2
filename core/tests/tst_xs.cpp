/*
 * Tests the helpers of XS in groups: files and paths, JSON text and conversions, URLs, colours,
 * durations, names, HMAC and singleton registration. Qt Test calls init() ahead of each test,
 * which installs an OS fixture in m_os; the tests read its sleeper and clock and script failures
 * in its file operations, so retries and error codes come on demand. Table-driven tests take their
 * rows from the slot of the same name ending in _data. Where log output matters, a LogCapture is
 * created before the call under test, so that it sees the messages of that call.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <osfixture.h>

#include <sim/simfileops.h>
#include <xs.h>

#include <QDir>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <thread>

Q_DECLARE_METATYPE(QJsonValue)

class TestXS : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test treats this slot specially: it runs before every test function and again before
    // every data row.
    void init();

    void makePath();
    void saveAndRead();
    void saveInASharedFolder_data();
    void saveInASharedFolder();
    void renamePath();
    void fileHash();
    void fileHashProgressAndCancel();

    void parseJson_data();
    void parseJson();
    void toJson_data();
    void toJson();
    void jsonConversions();

    void urls();
    void colors();
    void formatDuration_data();
    void formatDuration();
    void parseDuration_data();
    void parseDuration();
    void uniqueNames();
    void hmacSha1();
    void registerSingleton();

private:
    // Kept as a member because the tests reach through it: sleeper lists the pauses that were
    // asked for, clock gives the wall time and world->fileOps() scripts failures.
    OsFixture m_os;
};

void TestXS::init()
{
    // Each row gets its own fixture. This matters because tests leave scripted failures behind in
    // m_os.world, and one of them replaces the clock through Os::setClock().
    m_os = OsFixture::install();
}

void TestXS::makePath()
{
    QTemporaryDir dir;
    QVERIFY(XS::makePath(dir.path()));
    // Several missing levels are made in one call, and a last part with a leading dot must still
    // become a folder. Success on the first attempt must not sleep at all.
    QVERIFY(XS::makePath(dir.filePath("a/b/.hidden")));
    QVERIFY(QFileInfo(dir.filePath("a/b/.hidden")).isDir());
    QVERIFY(m_os.sleeper->sleeps().isEmpty());

    // Under a file nothing can be made: three attempts, 500 ms after each.
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    LogCapture log;
    QVERIFY(!XS::makePath(dir.filePath("file/sub")));
    QCOMPARE(m_os.sleeper->sleeps(), QList<qint64>({500, 500, 500}));
    // The message is logged once for the whole call, not once for each of the three attempts.
    QCOMPARE(log.count("[FAIL] can't make path: \"" + dir.filePath("file/sub") + "\""), 1);
}

void TestXS::saveAndRead()
{
    QTemporaryDir dir;
    // Neither "missing" nor "folder" exists yet: saveData() has to make the parent folders itself.
    // The failed write further down relies on "missing" having become a folder here.
    const QString path = dir.filePath("missing/folder/data.json");
    QVERIFY(XS::saveData(path, "{\"a\": 1}"));
    QCOMPARE(XS::readData(path), QByteArray("{\"a\": 1}"));
    QCOMPARE(XS::readJson(path).toObject().value("a").toInt(), 1);
    QVERIFY(XS::saveData(dir.filePath(".dot"), "x"));
    QCOMPARE(XS::readData(dir.filePath(".dot")), QByteArray("x"));

    // A missing file reads as empty bytes, and readJson() gives null for a missing file as well as
    // for an empty one, so a caller can't tell the two apart by the result.
    QCOMPARE(XS::readData(dir.filePath("nope")), QByteArray());
    QVERIFY(XS::readJson(dir.filePath("nope")).isNull());
    QVERIFY(XS::saveData(dir.filePath("empty"), {}));
    QVERIFY(XS::readJson(dir.filePath("empty")).isNull());

    // A failed write reports itself and leaves what was there.
    LogCapture log;
    QVERIFY(!XS::saveData(dir.filePath("missing"), "y")); // a folder of that name exists
    QVERIFY(log.contains("[FAIL] can't write to file: \"" + dir.filePath("missing") + "\" error:"));
    QVERIFY(XS::saveData(path, "second"));
    QCOMPARE(XS::readData(path), QByteArray("second"));
}

void TestXS::saveInASharedFolder_data()
{
    // The errno decides the way out. EACCES and EPERM mean that no file may be made here, yet the
    // existing one may still be writable, so it is written in place. ENOSPC gets no such second
    // try, and the old content has to survive.
    QTest::addColumn<int>("refusal"); // why the folder takes no new file
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("error"); // the text logged, empty when nothing is
    QTest::newRow("no permission: written in place")
        << EACCES << false << QByteArray("new") << QString();
    QTest::newRow("not permitted: written in place")
        << EPERM << false << QByteArray("new") << QString();
    // Here both ways are closed. The logged text is that of the failed write (ENOSPC), not of the
    // refused creation (EACCES).
    QTest::newRow("in place, and the write fails")
        << EACCES << true << QByteArray("old content") << qt_error_string(ENOSPC);
    QTest::newRow("no room: the old content stays")
        << ENOSPC << false << QByteArray("old content") << qt_error_string(ENOSPC);
}

// A folder where this user may change a file but make none (a shared folder with a fixed file;
// the seam refuses, the tests run as root).
void TestXS::saveInASharedFolder()
{
    QFETCH(int, refusal);
    QFETCH(bool, writeFails);
    QFETCH(QByteArray, expected);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.json");
    // This save must come before the refusal is scripted, since it creates the file.
    QVERIFY(XS::saveData(path, "old content"));
    auto &ops = m_os.world->fileOps();
    // The pattern covers the folder's content rather than one name, so creating a file under
    // another name beside shared.json is refused too.
    ops.fail(SimFileOps::Create, dir.path() + "/*", -1, refusal);
    // Only writes to the path itself fail here, which is the in-place write.
    if (writeFails)
        ops.fail(SimFileOps::Write, path);
    LogCapture log;
    // An empty error column stands for success, so it also gives the expected return value.
    QCOMPARE(XS::saveData(path, "new"), error.isEmpty());
    QCOMPARE(XS::readData(path), expected);
    if (error.isEmpty())
        QVERIFY(!log.contains("[FAIL]"));
    else
        QVERIFY(
            log.contains("[FAIL] can't write to file: \"" + path + "\" error: \"" + error + '"'));
    // No helper file may stay behind on success or failure. Hidden entries are listed too, so a
    // leftover with a leading dot would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"shared.json"});
}

void TestXS::renamePath()
{
    QTemporaryDir dir;
    // The file closes when f leaves scope, so its content is written out before the rename that
    // follows.
    auto touch = [&](const QString &name, const QByteArray &content) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    touch("a.txt", "A");
    // Renaming a path to itself succeeds and must leave the file alone: the next rename still
    // needs a.txt. An implementation that first removed the target would lose it here.
    QCOMPARE(XS::renamePath(dir.filePath("a.txt"), dir.filePath("a.txt")), dir.filePath("a.txt"));
    QCOMPARE(XS::renamePath(dir.filePath("a.txt"), dir.filePath("b.txt")), dir.filePath("b.txt"));
    QCOMPARE(XS::readData(dir.filePath("b.txt")), QByteArray("A"));

    // An existing target is replaced.
    touch("c.txt", "C");
    QCOMPARE(XS::renamePath(dir.filePath("c.txt"), dir.filePath("b.txt")), dir.filePath("b.txt"));
    QCOMPARE(XS::readData(dir.filePath("b.txt")), QByteArray("C"));

    // A target that cannot be removed: the first attempt already takes an alternative name
    // "<name>-<ms mod 10000><attempt><extension>".
    auto &ops = m_os.world->fileOps();
    touch("d.txt", "D");
    ops.fail(SimFileOps::Remove, "*/b.txt");
    // The expected name can be computed in advance only while the fixture's clock stands still.
    // With wallMs() at 1234567 the remainder is 4567 and the first attempt gives "b-45671.txt".
    // The remainder isn't padded: 1230042 gives just "42".
    const QString ms = QString::number(m_os.clock->wallMs() % 10000);
    QCOMPARE(XS::renamePath(dir.filePath("d.txt"), dir.filePath("b.txt")),
             dir.filePath("b-" + ms + "1.txt"));

    // Without an extension the name ends with the attempt number; a failed attempt moves on.
    touch("e", "E");
    // The failure is scripted for one rename only. The plain name "f" is used up by attempt 1, so
    // the alternative carries a 2: the number counts attempts, not alternative names.
    ops.fail(SimFileOps::Rename, "*/e", 1);
    QCOMPARE(XS::renamePath(dir.filePath("e"), dir.filePath("f")), dir.filePath("f-" + ms + "2"));

    // Four failures: give up.
    ops.fail(SimFileOps::Rename, "*/g.txt");
    touch("g.txt", "G");
    LogCapture log;
    // The counter runs on from the earlier renames of this test, so only the difference belongs to
    // this call. Refused renames count as attempts as well.
    const int before = ops.attempts(SimFileOps::Rename);
    QCOMPARE(XS::renamePath(dir.filePath("g.txt"), dir.filePath("h.txt")), QString());
    QCOMPARE(ops.attempts(SimFileOps::Rename) - before, 4);
    QVERIFY(log.contains("[FAIL] can't rename file"));
}

void TestXS::fileHash()
{
    QTemporaryDir dir;
    std::atomic<bool> cancel{false};
    QList<double> reports;
    auto progress = [&](double v) { reports.append(v); };

    // An empty file still has a digest, the well-known MD5 of no input, and still reports 1.0
    // exactly once, although there is no size to divide by.
    QVERIFY(XS::saveData(dir.filePath("empty"), {}));
    QCOMPARE(XS::fileHash(dir.filePath("empty"), &cancel, progress),
             QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(reports, QList<double>({1.0}));

    QVERIFY(XS::saveData(dir.filePath("abc"), "abc"));
    // The progress callback may be left out.
    QCOMPARE(XS::fileHash(dir.filePath("abc"), &cancel),
             QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(XS::fileHash(dir.filePath("none"), &cancel), QByteArray());
    // The file is readable, yet a null cancel flag gives an empty result: the flag is required,
    // unlike the callback.
    QCOMPARE(XS::fileHash(dir.filePath("abc"), nullptr), QByteArray());

    // A file bigger than one chunk, against md5sum.
    QByteArray big;
    // 7 is odd, so the bytes run through all 256 values before repeating. With chunks of 8192
    // bytes, 100000 bytes make 12 full chunks and a last one of 1696, which checks the partial
    // read at the end.
    for (int i = 0; i < 100000; ++i)
        big.append(char(i * 7));
    QVERIFY(XS::saveData(dir.filePath("big"), big));
    const ChildProcess::Result md5 = ChildProcess::run("md5sum", {dir.filePath("big")});
    QVERIFY(md5.finished);
    // md5sum prints the 32 hex digits first and the file name after them.
    QCOMPARE(XS::fileHash(dir.filePath("big"), &cancel), md5.out.left(32));
}

void TestXS::fileHashProgressAndCancel()
{
    // A clock that moves 1000 ms each time it is read.
    struct SteppingClock : OsClock
    {
        // Mutable because monotonicMs() is const but has to move the time on with each read.
        mutable std::atomic<qint64> t{0};
        qint64 monotonicMs() const override { return t += 1000; }
        // Reads the time without moving it, so only monotonic reads count as steps.
        qint64 wallMs() const override { return t.load(); }
    };
    QTemporaryDir dir;
    // Exactly 100 chunks of 8192 bytes, so the progress after chunk n is n / 100.
    QVERIFY(XS::saveData(dir.filePath("data"), QByteArray(8192 * 100, 'x')));
    std::atomic<bool> cancel{false};
    QList<double> reports;

    // The clock stands still: only the final report.
    XS::fileHash(dir.filePath("data"), &cancel, [&](double v) { reports.append(v); });
    QCOMPARE(reports, QList<double>({1.0}));

    // The clock is read once at the start and then after every chunk from the 22nd since the
    // last report; a report needs more than 3000 ms: chunks 25 and 50 report.
    Os::setClock(std::make_shared<SteppingClock>());
    // Traced: the start reads 1000 and chunks 22, 23, 24 and 25 read 2000, 3000, 4000 and 5000. At
    // chunk 24 the difference is exactly 3000, which isn't enough; at 25 it is 4000 and 0.25 is
    // reported. Counting starts anew, so chunk 47 reads 6000 and chunk 50 reads 9000, again 4000
    // later, reporting 0.5.
    reports.clear();
    const QByteArray cancelled = XS::fileHash(dir.filePath("data"), &cancel, [&](double v) {
        reports.append(v);
        if (v >= 0.5)
            cancel = true;
    });
    // Cancelling from inside the callback gives an empty result instead of a partial digest, and
    // the final 1.0 is not reported.
    QCOMPARE(cancelled, QByteArray());
    QCOMPARE(reports, QList<double>({0.25, 0.5}));

    // Cancelled before the start: nothing is read and nothing reported.
    reports.clear();
    // The flag is still true from the run before; nothing resets it.
    QCOMPARE(XS::fileHash(dir.filePath("data"), &cancel, [&](double v) { reports.append(v); }),
             QByteArray());
    QVERIFY(reports.isEmpty());
}

void TestXS::parseJson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QJsonValue>("expected");
    // Needed beside the expected value because undefined has two meanings: empty text and the word
    // "undefined" give it silently, while unreadable text gives it with a warning.
    QTest::addColumn<bool>("warns");
    const QJsonValue undefined(QJsonValue::Undefined);
    QTest::newRow("empty") << "" << undefined << false;
    QTest::newRow("undefined") << "undefined" << undefined << false;
    QTest::newRow("null") << "null" << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("true") << "true" << QJsonValue(true) << false;
    QTest::newRow("false") << "false" << QJsonValue(false) << false;
    QTest::newRow("int") << "42" << QJsonValue(42) << false;
    QTest::newRow("negative exp") << "-1.5e3" << QJsonValue(-1500) << false;
    QTest::newRow("plus") << "+7" << QJsonValue(7) << false;
    QTest::newRow("single quoted") << "'it\\'s'" << QJsonValue("it's") << false;
    QTest::newRow("unicode escape") << "\"a\\u0041\"" << QJsonValue("aA") << false;
    QTest::newRow("escapes") << "\"\\b\\f\\n\\r\\t\\\\\\/\"" << QJsonValue("\b\f\n\r\t\\/")
                             << false;
    QTest::newRow("short unicode") << "\"\\u12\"" << QJsonValue("\\u12") << false;
    QTest::newRow("bad unicode digits") << "\"\\uzz00\"" << QJsonValue("\\uzz00") << false;
    // The text is "ab\" with its quotes. The last quote closes the string even after a backslash,
    // and the backslash left dangling is dropped.
    QTest::newRow("backslash before close") << "\"ab\\\"" << QJsonValue("ab") << false;
    // A string that starts with a quote but isn't closed by the same one becomes an empty string,
    // not undefined, and logs nothing.
    QTest::newRow("mismatched quotes") << "'abc\"" << QJsonValue("") << false;
    QTest::newRow("lone quote") << "\"" << QJsonValue("") << false;
    QTest::newRow("array") << "[1,2]" << QJsonValue(QJsonArray{1, 2}) << false;
    QTest::newRow("object") << "{\"a\":true}" << QJsonValue(QJsonObject{{"a", true}}) << false;
    // The whole text has to be a value: a leading number doesn't rescue "12abc". Literals are case
    // sensitive, as the next row shows.
    QTest::newRow("trailing junk") << "12abc" << undefined << true;
    QTest::newRow("upper TRUE") << "TRUE" << undefined << true;
    QTest::newRow("broken object") << "{\"a\":" << undefined << true;
}

void TestXS::parseJson()
{
    QFETCH(QString, text);
    QFETCH(QJsonValue, expected);
    QFETCH(bool, warns);
    LogCapture log;
    // The byte and the string view overloads must agree on every row.
    const QJsonValue fromBytes = XS::parseJson(text.toUtf8());
    const QJsonValue fromView = XS::parseJson(QStringView(text));
    QCOMPARE(fromBytes, expected);
    QCOMPARE(fromView, expected);
    QCOMPARE(fromBytes.type(), expected.type());
    // Each of the two calls above logs once, hence 2.
    QCOMPARE(log.count("[FAIL] json value parse error:"), warns ? 2 : 0);
    if (warns) // the text follows on its own line, without quotes
        QVERIFY(log.texts().first().endsWith("\n" + text));
}

void TestXS::toJson_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QByteArray("null");
    // Not JSON by the standard, but parseJson() reads this word back as undefined.
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << QByteArray("undefined");
    QTest::newRow("bool") << QJsonValue(false) << QByteArray("false");
    QTest::newRow("0.1") << QJsonValue(0.1) << QByteArray("0.1");
    // Numbers are written with at most 15 significant digits, so the text of 1/3 doesn't read back
    // as the same double. That is why toJson() leaves numbers out of the round trip.
    QTest::newRow("15 digits") << QJsonValue(1.0 / 3.0) << QByteArray("0.333333333333333");
    QTest::newRow("big") << QJsonValue(1e20) << QByteArray("1e+20");
    QTest::newRow("tab and quote") << QJsonValue("a\t\"b") << QByteArray("\"a\\t\\\"b\"");
    QTest::newRow("controls") << QJsonValue(QString("\x01\b\f\n\r\\"))
                              << QByteArray("\"\\u0001\\b\\f\\n\\r\\\\\"");
    // The slash isn't escaped, and characters beyond ASCII are written as plain UTF-8.
    QTest::newRow("slash and non-ascii")
        << QJsonValue(QString::fromUtf8("a/ü")) << QString::fromUtf8("\"a/ü\"").toUtf8();
    QTest::newRow("array") << QJsonValue(QJsonArray{1, "x"}) << QByteArray("[1,\"x\"]");
    QTest::newRow("object") << QJsonValue(QJsonObject{{"k", 2}}) << QByteArray("{\"k\":2}");
}

void TestXS::toJson()
{
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(XS::toJson(value), expected);
    // Round trip through the lenient parser (numbers only to 15 digits).
    if (!value.isUndefined() && !value.isDouble())
        QCOMPARE(XS::parseJson(XS::toJson(value)), value);
    // With true as second argument the output is Qt's indented form, and the overloads for a value
    // and for an object must give the same bytes.
    if (value.isObject()) {
        QCOMPARE(XS::toJson(value.toObject(), true), QJsonDocument(value.toObject()).toJson());
        QCOMPARE(XS::toJson(value, true), XS::toJson(value.toObject(), true));
    }
}

void TestXS::jsonConversions()
{
    struct BoolCase
    {
        QJsonValue v;
        bool def;
        bool expected;
    };
    // The default is the opposite of the expected result in every row but the last two, so a
    // conversion that wrongly fell back on it would show. Only null and undefined use the default.
    // A number as close to zero as 1e-13 is false, and so are empty containers and strings such as
    // "on".
    const QList<BoolCase> bools = {
        {QJsonValue(true), false, true},
        {QJsonValue(1e-13), true, false},
        {QJsonValue(-0.5), false, true},
        {QJsonValue("Yes"), false, true},
        {QJsonValue("TRUE"), false, true},
        {QJsonValue("1"), false, true},
        {QJsonValue("on"), true, false},
        {QJsonValue(""), true, false},
        {QJsonValue(QJsonArray{}), true, false},
        {QJsonValue(QJsonArray{0}), false, true},
        {QJsonValue(QJsonObject{}), true, false},
        {QJsonValue(QJsonValue::Null), true, true},
        {QJsonValue(QJsonValue::Undefined), true, true},
    };
    for (const BoolCase &c : bools)
        QCOMPARE(XS::jsonToBool(c.v, c.def), c.expected);

    struct IntCase
    {
        QJsonValue v;
        int expected;
    };
    // Fractions are cut towards zero. Strings are stricter than numbers: "1e3" isn't read as an
    // integer, and "4294967296", which is 2^32, doesn't fit, so both give the default, whereas a
    // number out of range is clamped.
    const QList<IntCase> ints = {
        {QJsonValue(true), 1},
        {QJsonValue(7.9), 7},
        {QJsonValue(-7.9), -7},
        {QJsonValue("12"), 12},
        {QJsonValue("1e3"), -1},
        {QJsonValue("x"), -1},
        {QJsonValue("4294967296"), -1},
        {QJsonValue(QJsonArray{}), -1},
        {QJsonValue(QJsonValue::Null), -1},
        // Out of range numbers saturate instead of overflowing.
        {QJsonValue(1e30), std::numeric_limits<int>::max()},
        {QJsonValue(-1e30), std::numeric_limits<int>::min()},
    };
    for (const IntCase &c : ints)
        QCOMPARE(XS::jsonToInt(c.v, -1), c.expected);

    QCOMPARE(XS::jsonToString(QJsonValue(true), "d"), QStringLiteral("true"));
    // The sum is 0.30000000000000004 as a double; rounding to 15 digits brings back "0.3".
    QCOMPARE(XS::jsonToString(QJsonValue(0.1 + 0.2), "d"), QStringLiteral("0.3"));
    QCOMPARE(XS::jsonToString(QJsonValue("s"), "d"), QStringLiteral("s"));
    QCOMPARE(XS::jsonToString(QJsonValue(QJsonArray{1, 2}), "d"), QStringLiteral("[1,2]"));
    QCOMPARE(XS::jsonToString(QJsonValue(QJsonValue::Null), "d"), QStringLiteral("d"));
    QCOMPARE(XS::jsonToString(QJsonValue(QJsonValue::Undefined), "d"), QStringLiteral("d"));
}

void TestXS::urls()
{
    // Without the flag the last path segment is cut off; with it the segment counts as a folder
    // and gets a slash. A path that already ends in a slash stays as it is.
    QCOMPARE(XS::urlFolder(QUrl("file:///a/b.txt")), QUrl("file:///a/"));
    QCOMPARE(XS::urlFolder(QUrl("file:///a/b.txt"), true), QUrl("file:///a/b.txt/"));
    QCOMPARE(XS::urlFolder(QUrl("file:///a/")), QUrl("file:///a/"));
    QCOMPARE(XS::urlFolder(QUrl("https://h.example.invalid/x/y?q=1#f")),
             QUrl("https://h.example.invalid/x/"));
    QCOMPARE(XS::urlFolder(QUrl("name")), QUrl("/"));
    // The encoded # belongs to the segment being cut and must not be taken for the start of a
    // fragment.
    QCOMPARE(XS::urlFolder(QUrl("file:///a%20b/c%23d")), QUrl::fromLocalFile("/a b/"));

    // The first flag drops the query, the second the fragment.
    QCOMPARE(XS::urlAdjusted(QUrl("http://h/p?q#f"), true, false), QUrl("http://h/p#f"));
    QCOMPARE(XS::urlAdjusted(QUrl("http://h/p?q#f"), false, true), QUrl("http://h/p?q"));

    // Against a local base a # is part of the file name and is encoded as %23. Against a web base,
    // below, the same text splits into a path and the fragment "1.png".
    const QUrl local = XS::urlResolved("x#1.png", QUrl("file:///d/"));
    QVERIFY(local.path().endsWith("x#1.png"));
    QVERIFY(local.toString().endsWith("x%231.png"));
    QCOMPARE(local.toLocalFile(), QStringLiteral("/d/x#1.png"));
    const QUrl web = XS::urlResolved("x#1.png", QUrl("https://h.example.invalid/d/"));
    QCOMPARE(web.fragment(), QStringLiteral("1.png"));
    QCOMPARE(XS::urlResolved("https://o.example.invalid/z", QUrl("file:///d/")),
             QUrl("https://o.example.invalid/z"));

    // A resource URL becomes a path with a leading colon, as QFile expects it. URLs that are
    // neither local nor resources give an empty string.
    QCOMPARE(XS::urlToPath(QUrl("qrc:/a/b")), QStringLiteral(":/a/b"));
    QCOMPARE(XS::urlToPath(QUrl("qrc:/a%20b")), QStringLiteral(":/a b"));
    QCOMPARE(XS::urlToPath(QUrl::fromLocalFile("/tmp/x y")), QStringLiteral("/tmp/x y"));
    QCOMPARE(XS::urlToPath(QUrl("https://h.example.invalid/a")), QString());
    QCOMPARE(XS::urlToPath(QUrl()), QString());
}

void TestXS::colors()
{
    // An opaque colour has six digits; otherwise the alpha comes first, so 0.5 gives 80 in front
    // of the red.
    QCOMPARE(XS::colorHex(QColor(255, 0, 0)), QStringLiteral("#FF0000"));
    QCOMPARE(XS::colorHex(QColor::fromRgbF(1, 0, 0, 0.5)), QStringLiteral("#80FF0000"));
    QCOMPARE(XS::colorHex(QColor(1, 2, 3, 4)), QStringLiteral("#04010203"));

    // The third argument is the share of the first colour: red is 0.25 * 255 = 63.75, rounded to
    // 64 or 40 hex, and blue is 0.75 * 255 = 191.25, giving BF. The fourth is the alpha of the
    // result.
    const QColor blended = XS::colorBlend(QColor(255, 0, 0), QColor(0, 0, 255), 0.25, 1.0);
    QCOMPARE(XS::colorHex(blended), QStringLiteral("#4000BF"));
    const QColor faded = XS::colorBlend(QColor(255, 255, 255), QColor(0, 0, 0), 1.0, 0.5);
    QCOMPARE(XS::colorHex(faded), QStringLiteral("#80FFFFFF"));
    QCOMPARE(XS::colorHex(XS::colorBlend(QColor(10, 20, 30), 0.5)), QStringLiteral("#800A141E"));
}

void TestXS::formatDuration_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << 0 << false << "0:00";
    // Step 0 shows milliseconds but trims trailing zeros: .500 becomes .5.
    QTest::newRow("fraction trimmed") << qint64(61500) << 0 << false << "1:01.5";
    QTest::newRow("hours") << qint64(3723004) << 0 << false << "1:02:03.004";
    QTest::newRow("step 10") << qint64(61550) << 10 << false << "1:01.55";
    // The step limits the digits by cutting, not rounding: 61550 ms gives .5 and not .6.
    QTest::newRow("step 100") << qint64(61550) << 100 << false << "1:01.5";
    QTest::newRow("step 1000") << qint64(61550) << 1000 << false << "1:01";
    // A step of 5 needs all three digits and keeps the trailing zero, unlike step 0.
    QTest::newRow("step 5") << qint64(61050) << 5 << false << "1:01.050";
    QTest::newRow("step negative") << qint64(61000) << -1 << false << "1:01.000";
    // From a minute upwards the seconds vanish, so "0:01" reads as hours and minutes.
    QTest::newRow("minute step") << qint64(61500) << 60000 << false << "0:01";
    QTest::newRow("fixed") << qint64(5000) << 1000 << true << "00:00:05";
    QTest::newRow("fixed hours") << qint64(36000000) << 0 << true << "10:00:00";
    QTest::newRow("negative") << qint64(-5000) << 0 << false << "-0:05";
    // The magnitude, 2^63 ms, doesn't fit into qint64, so plain negation would overflow.
    QTest::newRow("most negative")
        << std::numeric_limits<qint64>::min() << 0 << false << "-2562047788015:12:55.808";
}

void TestXS::formatDuration()
{
    QFETCH(qint64, duration);
    QFETCH(int, step);
    QFETCH(bool, fixed);
    QFETCH(QString, expected);
    QCOMPARE(XS::formatDuration(duration, step, fixed), expected);
}

void TestXS::parseDuration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("m:s") << "1:30" << qint64(90000);
    QTest::newRow("negative") << "-1:30" << qint64(-90000);
    // 2 * 3600 + 3 * 60 + 4.5 = 7384.5 seconds.
    QTest::newRow("h:m:s.f") << "2:03:04.5" << qint64(7384500);
    QTest::newRow("seconds") << "1.5" << qint64(1500);
    // Only the last three parts count, so the 9 is dropped. Empty or unreadable parts count as
    // zero, as the rows below show.
    QTest::newRow("earlier parts ignored") << "9:0:0:1" << qint64(1000);
    QTest::newRow("empty parts") << ":5" << qint64(5000);
    QTest::newRow("not a number") << "x:y" << qint64(0);
    QTest::newRow("minutes beyond 32 bits") << "99999999999:0" << qint64(0);
    QTest::newRow("fraction truncated") << "0.0009" << qint64(0);
    // Out of range: the magnitude saturates instead of overflowing.
    QTest::newRow("huge seconds") << "1e300" << max;
    // The sign is applied after clamping, hence -max and not the minimum of qint64.
    QTest::newRow("huge negative seconds") << "-1e300" << -max;
    QTest::newRow("huge with hours") << "2147483647:2147483647:1e300" << max;
}

void TestXS::parseDuration()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(XS::parseDuration(text), expected);
}

void TestXS::uniqueNames()
{
    const QString universal = XS::makeUniqueName(true);
    QCOMPARE(universal.size(), 21);
    QVERIFY(universal.at(0).isLetter());
    const QString local = XS::makeUniqueName(false);
    QCOMPARE(local.size(), 9);
    QVERIFY(local.at(0).isLetter());
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(XS::makeUniqueName());
    // A set drops duplicates, so the full size means that all 1000 names differ.
    QCOMPARE(seen.size(), 1000);
    // isLetterOrNumber() also accepts letters of other scripts, hence the extra limit to ASCII.
    for (const QChar c : universal)
        QVERIFY(c.isLetterOrNumber() && c.unicode() < 128);

    const QString uuid = XS::makeUuid();
    // 32 hex digits and 4 hyphens, without the braces that QUuid::toString() adds by default.
    QCOMPARE(uuid.size(), 36);
    QVERIFY(!uuid.startsWith('{'));
    QVERIFY(!QUuid::fromString(uuid).isNull());
}

void TestXS::hmacSha1()
{
    // RFC 2202, test cases 1 and 2.
    QCOMPARE(XS::hmacSha1Base64("Hi There", QByteArray(20, '\x0b')),
             QByteArray::fromHex("b617318655057264e28bc0b6fb378c8ef146be00").toBase64());
    // The message is the first argument and the key the second; swapping them gives another
    // digest.
    QCOMPARE(XS::hmacSha1Base64("what do ya want for nothing?", "Jefe"),
             QByteArray("7/zfauXrL6LSdBbV8YTfnCWafHk="));
}

namespace {
// Global because the deleter takes no arguments and has to find the object after the test function
// has returned.
QObject *g_singleton = nullptr;
void deleteSingleton()
{
    delete g_singleton;
    g_singleton = nullptr;
}
} // namespace

void TestXS::registerSingleton()
{
    // Made on another thread, registered: it moves to the main thread, QML never owns it, and
    // it goes when the application object does.
    std::thread maker([] {
        g_singleton = new QObject;
        XS::registerSingleton(g_singleton, deleteSingleton);
    });
    // Joining first makes the pointer written by the other thread visible here. That thread has
    // ended by now, so the object must already have left it: QObject::moveToThread() has to be
    // called from the thread the object lives in.
    maker.join();
    QCOMPARE(g_singleton->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(QQmlEngine::objectOwnership(g_singleton), QQmlEngine::CppOwnership);
}

// Creates a QCoreApplication, whose thread registerSingleton() is compared with; no display is
// needed.
QTEST_GUILESS_MAIN(TestXS)
#include "tst_xs.moc"
