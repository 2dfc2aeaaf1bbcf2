/*
 * Builds small binary app caches with AppInfoCacheWriter and checks what a reader makes of them.
 * The bytes take one of two paths: straight into SteamAppInfo::read() and toJson(), or into
 * appcache/appinfo.vdf below a temporary folder, where a reader program run as a child process
 * finds them and prints JSON. Some tests take both paths and require the same text. Most go
 * through the formats 27, 28 and 29, which differ in header size, in record size and in how keys
 * are stored. Each test builds its own bytes and shares no state with the others.
 */
#include <appinfocachewriter.h>
#include <childprocess.h>
#include <steamappinforeader.h>
#include <testfiles.h>
#include <testpaths.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two records are enough to tell whether the step from one to the next works. The first has two
// programs, one with a forward slash and one with a backslash, since both separators must come
// through unchanged; the second has none, which must give an empty list.
std::string twoApps(int format)
{
    AppInfoCacheWriter w(format);
    w.app(10, "Orbit Racer", "a1b2c3", {"bin/racer.exe", "bin\\racer_dx12.exe"});
    w.app(20, "Quiet Fields", "ffee00", {});
    return w.finish();
}

// The reader program's output, asked for the apps of ids as the scanner asks.
QJsonArray runReader(const QString &steamFolder, const QStringList &ids = {},
                     QByteArray *err = nullptr)
{
    // A null folder starts the program with no argument at all, and then the ids are dropped too.
    // An empty but non-null folder would still be passed on as an argument.
    const ChildProcess::Result r =
        ChildProcess::run(TestPaths::fromEnvironment("PRISMLANE_STEAM_APP_INFO_PARSER"),
                          steamFolder.isNull() ? QStringList() : QStringList{steamFolder} + ids);
    // Copied before the exit status is looked at, so a caller gets the messages of a failed run as
    // well.
    if (err)
        *err = r.err;
    // Failures come back as an array holding one text, never as an empty array. Many tests expect
    // an empty array, and a reader that crashed or printed something else must not match it.
    if (!r.ok())
        return {QStringLiteral("reader failed")};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {QStringLiteral("not a JSON array")};
    return doc.array();
}

bool writeCache(const QString &steamFolder, const std::string &data)
{
    return TestFiles::write(steamFolder + "/appcache/appinfo.vdf", QByteArray::fromStdString(data));
}

// Overwrites four bytes in place, lowest byte first: 5000 is 0x1388 and is stored as 88 13 00 00.
// The string keeps its length, so the caller must make sure that at + 3 lies inside it.
void setU32(std::string &data, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The inverse of setU32(). The cast to unsigned char is needed where plain char is signed: a byte
// of 0x88 would otherwise widen to 0xFFFFFF88 and set every higher bit of the result.
std::uint32_t u32At(const std::string &data, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(data[at + i])) << (8 * i);
    return v;
}

// Format 29 has eight bytes more than the others. They hold the offset of the string table, at
// bytes 8 to 15, which damaged() reads and overwrites.
std::size_t headerSize(int format)
{
    return format >= 29 ? 16 : 8;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds, and a slot
// without such a partner just once.
class TestSteamAppInfo : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void noCache();
    void damaged_data();
    void damaged();
    void everyTruncationReadsAsEmpty_data();
    void everyTruncationReadsAsEmpty();
    void onlyTheAppsAsked_data();
    void onlyTheAppsAsked();
    void recordsAroundTheWindow();
    void unknownTypeSkipsOnlyThatRecord();
    void keysOutsideThePathsAreIgnored();
    void textIsEscaped();
    void numericName_data();
    void numericName();
};

// Two other _data slots call this one, so a format added here is also tested for truncation and
// for picking out single apps.
void TestSteamAppInfo::formats_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("27") << 27;
    QTest::newRow("28") << 28;
    QTest::newRow("29") << 29;
}

void TestSteamAppInfo::formats()
{
    QFETCH(int, format);
    SKIP_CHILD_UNDER_TSAN();
    QTemporaryDir dir;
    QVERIFY(writeCache(dir.path(), twoApps(format)));
    const QJsonArray apps = runReader(dir.path(), {"10", "20"});
    QCOMPARE(apps.size(), 2);
    const QJsonObject first = apps.at(0).toObject();
    QCOMPARE(first.value("AppId").toVariant(), QVariant(qint64(10)));
    QCOMPARE(first.value("Name").toString(), QStringLiteral("Orbit Racer"));
    QCOMPARE(first.value("ClientIcon").toString(), QStringLiteral("a1b2c3"));
    QCOMPARE(first.value("ExecutableArray").toArray(),
             QJsonArray({"bin/racer.exe", "bin\\racer_dx12.exe"}));
    const QJsonObject second = apps.at(1).toObject();
    QCOMPARE(second.value("AppId").toVariant(), QVariant(qint64(20)));
    QCOMPARE(second.value("Name").toString(), QStringLiteral("Quiet Fields"));
    QCOMPARE(second.value("ExecutableArray").toArray(), QJsonArray());
}

void TestSteamAppInfo::noCache()
{
    SKIP_CHILD_UNDER_TSAN();
    QTemporaryDir dir;
    // The folder exists but holds no appcache/appinfo.vdf. That must be a successful run with an
    // empty list, since runReader() would turn a failing exit into a text element.
    QCOMPARE(runReader(dir.path(), {"10"}), QJsonArray());
    QCOMPARE(runReader(QString()), QJsonArray()); // no argument
    // A cache of no apps reads fine.
    QVERIFY(writeCache(dir.path(), AppInfoCacheWriter(29).finish()));
    QCOMPARE(runReader(dir.path(), {"10"}), QJsonArray());
    // Asked for no app, it finds none.
    QVERIFY(writeCache(dir.path(), twoApps(29)));
    QCOMPARE(runReader(dir.path()), QJsonArray());
}

void TestSteamAppInfo::damaged_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("damage");
    // These five kinds of damage apply to every format, which gives 15 rows with names such as "28
    // magic". The rows after the loop need something only one format has: the string table of 29,
    // or the number that 27 is told apart by.
    for (int format : {27, 28, 29}) {
        for (const char *damage : {"magic", "size beyond the file", "size below the header",
                                   "size cuts a subsection", "string past the record"})
            QTest::addRow("%d %s", format, damage) << format << QString(damage);
    }
    QTest::newRow("29 index outside the table") << 29 << "index";
    QTest::newRow("29 table offset outside the file") << 29 << "offset";
    QTest::newRow("29 negative table offset") << 29 << "negative offset";
    QTest::newRow("29 table count too large") << 29 << "count";
    QTest::newRow("29 table past its bound") << 29 << "large table";
    QTest::newRow("27 magic of 26") << 27 << "old magic";
}

void TestSteamAppInfo::damaged()
{
    QFETCH(int, format);
    QFETCH(QString, damage);
    std::string data = twoApps(format);
    // A record starts with four bytes of app id, followed by its size. The size is thus at 8 + 4 =
    // 12 in formats 27 and 28 and at 16 + 4 = 20 in format 29.
    const std::size_t firstSizeAt = headerSize(format) + 4;
    const std::uint32_t firstSize = u32At(data, firstSizeAt);
    // The key-value data begins after the size field and 40 fixed bytes, with 20 more from format
    // 28 on: 12 + 4 + 40 = 56 for 27, 76 for 28, and 20 + 4 + 40 + 20 = 84 for 29. If the writer's
    // record layout changes, this sum must change with it, or the damage below lands in the wrong
    // field.
    const std::size_t kvAt = firstSizeAt + 4 + 40 + (format >= 28 ? 20 : 0);
    if (damage == "magic") {
        data[0] = 'X';
    } else if (damage == "old magic") {
        setU32(data, 0, 0x07564426);
    } else if (damage == "size beyond the file") {
        // The size counts from after its own field, so even the length of the whole file reaches
        // past the end.
        setU32(data, firstSizeAt, std::uint32_t(data.size()));
    } else if (damage == "size below the header") {
        // Twelve bytes are fewer than the 40 fixed ones that every format puts between the size
        // and the key-value data.
        setU32(data, firstSizeAt, 12);
    } else if (damage == "size cuts a subsection") {
        // The record ends inside "appinfo": its data is cut short.
        data.erase(kvAt + 8, firstSize - (kvAt + 8 - firstSizeAt - 4));
        // The size is set to what is left of the body, 40 + 8 = 48 bytes for format 27 and 68 for
        // the others. The next record follows directly, so the file still steps correctly from
        // record to record, and only the section left open inside the first one is wrong.
        setU32(data, firstSizeAt, std::uint32_t(kvAt + 8 - firstSizeAt - 4));
    } else if (damage == "string past the record") {
        // The first record's last string has no NUL inside the record; the next record's
        // bytes hold NULs, which must not end it.
        AppInfoCacheWriter w(format);
        w.beginApp(10);
        w.section("common");
        w.unterminatedString("name", "runs on");
        w.endApp();
        w.app(20, "Quiet Fields", "ffee00", {});
        data = w.finish();
    } else if (damage == "index") {
        // The first key of the first record names a string the table does not have.
        setU32(data, kvAt + 1, 5000);
    } else if (damage == "offset") {
        // Only the low half of the 64-bit offset is written. The high half is already zero in a
        // file this small, so the offset ends up one byte past the end.
        setU32(data, 8, std::uint32_t(data.size() + 1));
    } else if (damage == "negative offset") {
        // Eight bytes of FF read as -1 when taken as a signed number, and as a huge offset when
        // taken as an unsigned one.
        for (int i = 8; i < 16; ++i)
            data[i] = '\xFF';
    } else if (damage == "count") {
        std::uint64_t off = 0;
        for (int i = 0; i < 8; ++i)
            off |= std::uint64_t(static_cast<unsigned char>(data[8 + i])) << (8 * i);
        // The table begins with its number of strings, so the offset in the header leads to the
        // count. The new value is far more than the file could hold, and a reader must find that
        // out before it reserves memory or loops over it.
        setU32(data, off, 0xFFFFFFF0u);
    } else if (damage == "large table") {
        // What follows the table counts as part of it.
        data.append(std::size_t(64) * 1024 * 1024, '\0');
    }
    // One fault empties the whole result: the second app is not returned either, although in most
    // of these cases its record is intact. Calling read() directly also lets a memory checker
    // built into this program watch the parsing.
    QCOMPARE(SteamAppInfo::read(data).size(), std::size_t(0));
    QCOMPARE(SteamAppInfo::toJson(SteamAppInfo::read(data)), std::string("[]\n"));
}

void TestSteamAppInfo::everyTruncationReadsAsEmpty_data()
{
    formats_data();
}

void TestSteamAppInfo::everyTruncationReadsAsEmpty()
{
    QFETCH(int, format);
    const std::string data = twoApps(format);
    QCOMPARE(SteamAppInfo::read(data).size(), std::size_t(2));
    // Also when the cut lies in a record that is only stepped over.
    const std::unordered_set<std::uint32_t> second{20};
    QCOMPARE(SteamAppInfo::read(data, &second).size(), std::size_t(1));
    // Stops one short of the full size, so each proper beginning of the file is tried, from no
    // bytes at all to all but the last one. A cut exactly between two records must read as empty
    // too, rather than as a shorter list.
    for (std::size_t n = 0; n < data.size(); ++n) {
        // A copy of exactly n bytes, so a read past it is caught by the sanitizers.
        const std::vector<char> cut(data.begin(), data.begin() + std::ptrdiff_t(n));
        const std::string_view view(cut.data(), cut.size());
        if (!SteamAppInfo::read(view).empty() || !SteamAppInfo::read(view, &second).empty())
            QFAIL(
                qPrintable(QStringLiteral("a cut at %1 of %2 bytes read").arg(n).arg(data.size())));
    }
}

void TestSteamAppInfo::onlyTheAppsAsked_data()
{
    formats_data();
}

void TestSteamAppInfo::onlyTheAppsAsked()
{
    QFETCH(int, format);
    SKIP_CHILD_UNDER_TSAN();
    // A large library, few of its apps installed: the installed ones first, among the others
    // and last. Records that are not asked for are stepped over, not read: one that is damaged
    // inside (a string without its end, a type this reader does not know) costs nothing.
    AppInfoCacheWriter w(format);
    w.app(900, "First Installed", "i900", {"first.exe"});
    // The ids of the apps that are not asked for run from 10001 to 13000, clear of 900 to 902 and
    // of the two damaged records, 5000 and 5001.
    for (std::uint32_t id = 1; id <= 3000; ++id) {
        if (id == 1500) {
            w.app(901, "Middle Installed", "i901", {"mid.exe", "mid_dx12.exe"});
            w.beginApp(5000);
            w.section("common");
            w.unterminatedString("name", "never decoded");
            w.endApp();
            w.beginApp(5001);
            // The five bytes are a type, the key "odd" and its NUL. The length has to be given, as
            // the constructor taking only a pointer would stop at the NUL and leave it out.
            w.raw(std::string("\x05odd\0", 5));
            w.endApp();
        }
        const std::string n = std::to_string(id);
        w.app(10000 + id, "Not Installed " + n, "icon" + n, {"bin/game" + n + ".exe"});
    }
    w.app(902, "Last Installed", "i902", {});
    QTemporaryDir dir;
    QVERIFY(writeCache(dir.path(), w.finish()));

    QByteArray err;
    // Asked as the scanner asks; an id the cache does not hold and one asked twice change
    // nothing; what is not an id is told and left out.
    const QJsonArray apps =
        runReader(dir.path(), {"902", "901", "77", "900", "901", "abc", "0"}, &err);
    // Seven arguments give three apps, in the order of the file and not in the order asked: 900,
    // 901, 902.
    QCOMPARE(apps.size(), 3);
    QCOMPARE(apps[0].toObject()["Name"].toString(), QStringLiteral("First Installed"));
    QCOMPARE(apps[1].toObject()["Name"].toString(), QStringLiteral("Middle Installed"));
    QCOMPARE(apps[1].toObject()["ExecutableArray"].toArray(),
             QJsonArray({"mid.exe", "mid_dx12.exe"}));
    QCOMPARE(apps[2].toObject()["Name"].toString(), QStringLiteral("Last Installed"));
    QCOMPARE(apps[2].toObject()["ClientIcon"].toString(), QStringLiteral("i902"));
    QVERIFY2(err.contains("[FAIL] not an app id: abc"), err.constData());
    QVERIFY2(err.contains("[FAIL] not an app id: 0"), err.constData());
    // The damaged record, when asked for, makes the cache unreadable.
    QCOMPARE(runReader(dir.path(), {"900", "5000"}), QJsonArray());
    // Unlike the string without an end, an unknown type costs only its own record: 5001 is left
    // out and 10007 is still returned.
    QCOMPARE(runReader(dir.path(), {"5001", "10007"}).size(), 1);
}

void TestSteamAppInfo::recordsAroundTheWindow()
{
    SKIP_CHILD_UNDER_TSAN();
    // The file is read 64 KiB at a time: records smaller than that, as large, and larger, each
    // with the record after it, in every format, read the same as from memory.
    for (int format : {27, 28, 29}) {
        AppInfoCacheWriter w(format);
        QStringList ids;
        std::uint32_t id = 1;
        // 65400 leaves 136 bytes below 64 KiB for the rest of the record, 65536 is the window
        // itself, and 65600 and 70000 go a little beyond it. 300000 spans several windows, and the
        // small last record shows that the position is still right afterwards.
        for (std::size_t filler :
             {std::size_t(1), std::size_t(65400), std::size_t(65536), std::size_t(65600),
              std::size_t(70000), std::size_t(300000), std::size_t(10)}) {
            w.beginApp(id);
            w.section("common");
            // One wanted value stands before the filler and one after it, so the reader has to
            // pick up text on both sides of a window boundary.
            w.string("name", "App " + std::to_string(id));
            w.string("filler", std::string(filler, 'f'));
            w.string("clienticon", "icon" + std::to_string(id));
            w.endSection();
            w.endApp();
            ids << QString::number(id++);
        }
        const std::string data = w.finish();
        QTemporaryDir dir;
        QVERIFY(writeCache(dir.path(), data));
        const ChildProcess::Result r =
            ChildProcess::run(TestPaths::fromEnvironment("PRISMLANE_STEAM_APP_INFO_PARSER"),
                              QStringList{dir.path()} + ids);
        QVERIFY(r.ok());
        const std::vector<SteamAppInfo::App> apps = SteamAppInfo::read(data);
        QCOMPARE(apps.size(), std::size_t(ids.size()));
        // The expected text comes from parsing the same bytes in memory, so the child's output
        // must match it to the last character, line end included.
        QCOMPARE(r.out.toStdString(), SteamAppInfo::toJson(apps));
        // And every other one alone.
        QStringList odd;
        // Leaves ids 1, 3, 5 and 7. The records stepped over have fillers of 65400, 65600 and
        // 300000 bytes, so the skips land inside a window, just past one and several windows on.
        std::unordered_set<std::uint32_t> only;
        for (qsizetype i = 0; i < ids.size(); i += 2) {
            odd << ids[i];
            only.insert(ids[i].toUInt());
        }
        const ChildProcess::Result some =
            ChildProcess::run(TestPaths::fromEnvironment("PRISMLANE_STEAM_APP_INFO_PARSER"),
                              QStringList{dir.path()} + odd);
        QCOMPARE(some.out.toStdString(), SteamAppInfo::toJson(SteamAppInfo::read(data, &only)));
        QCOMPARE(SteamAppInfo::read(data, &only).size(), std::size_t(odd.size()));
    }
}

void TestSteamAppInfo::unknownTypeSkipsOnlyThatRecord()
{
    for (int format : {27, 28, 29}) {
        AppInfoCacheWriter w(format);
        w.app(1, "Before", "i1", {"a.exe"});
        w.beginApp(2);
        w.section("appinfo");
        w.section("common");
        w.string("name", "Odd One");
        w.raw(std::string("\x05", 1)); // a type this reader does not know
        w.raw(std::string("wide\0\0\0", 7));
        w.endSection();
        w.endSection();
        w.endSection();
        w.endApp();
        w.app(3, "After", "i3", {"c.exe"});
        // The name "Odd One" was readable before the unknown type turned up, yet the app is
        // dropped as a whole, not returned half filled. The record's size still leads to the one
        // after it.
        const std::vector<SteamAppInfo::App> apps = SteamAppInfo::read(w.finish());
        QCOMPARE(apps.size(), std::size_t(2));
        QCOMPARE(apps[0].name, std::string("Before"));
        QCOMPARE(apps[1].name, std::string("After"));
        QCOMPARE(apps[1].appId, 3u);
        QCOMPARE(apps[1].executables, std::vector<std::string>{"c.exe"});
    }
}

void TestSteamAppInfo::keysOutsideThePathsAreIgnored()
{
    AppInfoCacheWriter w(29);
    w.beginApp(7);
    // No wrapping "appinfo" section: the paths count from the record's top.
    w.section("common");
    // Number types among the keys have to be stepped over by their exact width, or the name after
    // them would be read from the wrong place.
    w.uint64("gameid", 7);
    w.float32("rating");
    w.string("name", "Plain");
    w.string("name", "Second name"); // the first one counts
    w.section("extra");
    w.string("name", "Not this");
    w.endSection();
    w.endSection();
    w.section("config");
    w.section("launch");
    w.section("0");
    w.string("executable", "game.exe");
    w.section("config");
    w.string("executable", "deeper.exe"); // not at config/launch/<n>/executable
    w.endSection();
    w.endSection();
    w.section("1");
    w.int32("executable", 5); // not a string
    w.endSection();
    w.section("2");
    w.string("executable", "tool.exe");
    w.endSection();
    w.endSection();
    // This one is directly in "config", one level above the numbered entries of "launch", so it
    // does not count.
    w.string("executable", "top.exe");
    w.endSection();
    w.string("clienticon", "not common");
    w.endSection();
    w.endApp();
    // Two programs remain, from entries 0 and 2. The clienticon stood at the record's top and not
    // in "common", so the icon stays empty.
    const std::vector<SteamAppInfo::App> apps = SteamAppInfo::read(w.finish());
    QCOMPARE(apps.size(), std::size_t(1));
    QCOMPARE(apps[0].name, std::string("Plain"));
    QCOMPARE(apps[0].clientIcon, std::string());
    QCOMPARE(apps[0].executables, (std::vector<std::string>{"game.exe", "tool.exe"}));
}

void TestSteamAppInfo::textIsEscaped()
{
    AppInfoCacheWriter w(28);
    // Quotes, a backslash, a tab and the control character 1 all need escaping in JSON. The first
    // program name holds two broken UTF-8 sequences, while the second is a correct four-byte
    // character that must pass unchanged.
    w.app(1, "Say \"hi\" \\ now\t\x01", "icon",
          {"bad \xC3\x28 and \xE2\x82 end", "\xF0\x9F\x8E\xAE"});
    w.app(2, "\xED\xA0\x80 \xC0\xAF", "", {});
    const std::string json = SteamAppInfo::toJson(SteamAppInfo::read(w.finish()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray apps = doc.array();
    QCOMPARE(apps.size(), 2);
    QCOMPARE(apps[0].toObject()["Name"].toString(), QString::fromUtf8("Say \"hi\" \\ now\t\x01"));
    // Each byte that belongs to no valid sequence becomes one U+FFFD. C3 28 gives one mark and
    // keeps the "(", since 28 is a character of its own; E2 82 lacks its third byte and gives two
    // marks.
    QCOMPARE(apps[0].toObject()["ExecutableArray"].toArray(),
             QJsonArray({QString::fromUtf8("bad \xEF\xBF\xBD( and \xEF\xBF\xBD\xEF\xBF\xBD end"),
                         QString::fromUtf8("\xF0\x9F\x8E\xAE")}));
    // A surrogate and an overlong form are not UTF-8 either.
    QCOMPARE(apps[1].toObject()["Name"].toString(),
             QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"));
}

void TestSteamAppInfo::numericName_data()
{
    // How the name is stored (each node after the first is a later "name" of "common"); the
    // name read.
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QString>("name");
    QTest::newRow("an int32") << QStringList{"int32 1000"} << "1000";
    QTest::newRow("a negative int32") << QStringList{"int32 -5"} << "-5";
    // The largest 64-bit number. Handled as a signed one it would come out as -1.
    QTest::newRow("a uint64") << QStringList{"uint64 18446744073709551615"}
                              << "18446744073709551615";
    QTest::newRow("a float") << QStringList{"float"} << "1";
    // The first one counts, of either kind.
    QTest::newRow("a number, then text") << QStringList{"int32 7", "string Seven"} << "7";
    QTest::newRow("text, then a number") << QStringList{"string Seven", "int32 7"} << "Seven";
}

void TestSteamAppInfo::numericName()
{
    QFETCH(QStringList, nodes);
    QFETCH(QString, name);
    for (int format : {27, 28, 29}) {
        AppInfoCacheWriter w(format);
        w.beginApp(1000);
        w.section("appinfo");
        w.section("common");
        for (const QString &node : std::as_const(nodes)) {
            // A node is a kind and a value split at the first blank, so "string Seven" gives
            // "string" and "Seven". "float" has no value, as the writer's float32() takes only the
            // key; the row expects "1" for it.
            const QString kind = node.section(' ', 0, 0);
            const QString value = node.section(' ', 1);
            if (kind == "int32")
                w.int32("name", value.toInt());
            else if (kind == "uint64")
                w.uint64("name", value.toULongLong());
            else if (kind == "float")
                w.float32("name");
            else
                w.string("name", value.toStdString());
        }
        // Comes after the names, so it is found only if each kind of name was stepped over by its
        // right length.
        w.string("clienticon", "icon");
        w.endSection();
        w.endSection();
        w.endApp();
        const std::vector<SteamAppInfo::App> apps = SteamAppInfo::read(w.finish());
        QCOMPARE(apps.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(apps[0].name), name);
        QCOMPARE(apps[0].clientIcon, std::string("icon"));
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray::fromStdString(SteamAppInfo::toJson(apps)));
        QCOMPARE(doc.array().at(0).toObject().value("Name").toString(), name);
        QCOMPARE(doc.array().at(0).toObject().value("AppId").toVariant(), QVariant(qint64(1000)));
    }
}

// The class uses Q_OBJECT in a .cpp file, so moc's output has to be included at the end; without
// it the meta-object would be missing when linking.
QTEST_GUILESS_MAIN(TestSteamAppInfo)
#include "tst_steamappinfo.moc"
