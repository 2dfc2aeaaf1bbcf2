// The settings store's own format held against Qt's INI format, which wrote every store so
// far: the same bytes for the same settings, the same settings from the same bytes (tables of
// the cases that have rules of their own, and many random ones); a value Qt's reader would
// choke on not read at all; and on a full disk of the test's own, the old store kept and the
// failure told.
#include <fulldisk.h>
#include <logcapture.h>
#include <ossettingsformat.h>
#include <testfiles.h>
#include <testpaths.h>

#include <QBitArray>
#include <QDataStream>
#include <QDateTime>
#include <QLine>
#include <QPoint>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <cerrno>

namespace {

// Before main: every thread of the test sees what FullDisk mounts.
const bool g_privateMounts = FullDisk::enterPrivateMounts();

using Settings = QList<std::pair<QString, QVariant>>;

// The file QSettings writes for settings in format.
QByteArray written(const QString &path, QSettings::Format format, const Settings &settings)
{
    {
        QSettings store(path, format);
        for (const auto &[key, value] : settings)
            store.setValue(key, value);
        store.sync();
        if (store.status() != QSettings::NoError)
            return "<status " + QByteArray::number(store.status()) + '>';
    }
    return TestFiles::read(path);
}

// Every key with its value, as QSettings reads the file in format.
void readBack(const QString &path, QSettings::Format format, QVariantMap *values)
{
    QSettings store(path, format);
    for (const QString &key : store.allKeys())
        values->insert(key, store.value(key));
}

// A difference between the two readings, described; empty when none.
QString compareReadings(const QByteArray &text, const QString &folder)
{
    static int serial = 0;
    ++serial;
    const QString qtFile = folder + QStringLiteral("/qt-%1.conf").arg(serial);
    const QString ownFile = folder + QStringLiteral("/own-%1.conf").arg(serial);
    if (!TestFiles::write(qtFile, text) || !TestFiles::write(ownFile, text))
        return QStringLiteral("not written");
    QVariantMap qt;
    QVariantMap own;
    readBack(qtFile, QSettings::IniFormat, &qt);
    readBack(ownFile, OsSettingsFormat::format(), &own);
    if (qt.keys() != own.keys())
        return QStringLiteral("keys: Qt %1, own %2")
            .arg(qt.keys().join(QLatin1Char('|')), own.keys().join(QLatin1Char('|')));
    for (auto it = qt.cbegin(); it != qt.cend(); ++it) {
        const QVariant mine = own.value(it.key());
        if (mine != it.value() || mine.metaType() != it.value().metaType())
            return QStringLiteral("%1: Qt %2, own %3")
                .arg(it.key(), QDebug::toString(it.value()), QDebug::toString(mine));
    }
    return {};
}

QString randomText(QRandomGenerator &random, const QString &alphabet, int maxLength)
{
    QString text;
    const int length = random.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        text += alphabet.at(random.bounded(int(alphabet.size())));
    return text;
}

QVariant randomValue(QRandomGenerator &random, const QString &alphabet)
{
    switch (random.bounded(8)) {
    case 0:
        return random.bounded(-100000, 100000);
    case 1:
        return random.bounded(2) == 1;
    case 2:
        return random.bounded(1000.0) - 500.0;
    case 3: {
        QByteArray bytes;
        for (int i = random.bounded(12); i > 0; --i)
            bytes += char(random.bounded(256));
        return bytes;
    }
    case 4: {
        QStringList list;
        for (int i = random.bounded(4); i > 0; --i)
            list += randomText(random, alphabet, 6);
        return list;
    }
    case 5: {
        QVariantList list;
        for (int i = random.bounded(4); i > 0; --i)
            list += random.bounded(2) ? QVariant(randomText(random, alphabet, 5))
                                      : QVariant(random.bounded(100));
        return list;
    }
    default:
        return randomText(random, alphabet, 10);
    }
}

// "@Variant(...)" around stream bytes, every byte escaped as the INI text allows.
QByteArray variantText(const QByteArray &stream)
{
    QByteArray text = "@Variant(";
    for (const char c : stream)
        text += "\\x" + QByteArray::number(uchar(c), 16);
    return text + ')';
}

// A value's type and the four bytes after it (a list's count), as a stream has them.
QByteArray typeAndCount(quint32 type, quint32 count)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << type << count;
    return bytes;
}

} // namespace

class TestOsSettingsFormat : public QObject
{
    Q_OBJECT

private slots:
    void writesWhatQtWrites_data();
    void writesWhatQtWrites();
    void writesRandomSettingsAsQtDoes();
    void readsWhatQtReads_data();
    void readsWhatQtReads();
    void readsRandomTextAsQtDoes();
    void readsStreamedValuesAsQtDoes_data();
    void readsStreamedValuesAsQtDoes();
    void leavesOutWhatWouldOverwhelmTheReader_data();
    void leavesOutWhatWouldOverwhelmTheReader();
    void storeOfAnEarlierVersionReadsBack();
    void isTheDefaultStore();
    void fullDiskKeepsTheStore_data();
    void fullDiskKeepsTheStore();
};

void TestOsSettingsFormat::writesWhatQtWrites_data()
{
    QTest::addColumn<Settings>("settings");
    const auto row = [](const char *name, const Settings &settings) {
        QTest::newRow(name) << settings;
    };
    row("nothing", {});
    row("the program's kinds",
        {{"autoGameModeEnable", true},
         {"eulaVersion", 3},
         {"Analytics/uuid", "96854502-895d-460a-a56b-86188b5874ee"},
         {"WebEngine/version", "6.7.2"},
         {"ui/lastExportPath", "/home/ada/My Exports/kx 271.mccs"},
         {"FontMap/rejected", QStringList()},
         {"FontMap/accepted", QStringList{"/usr/share/a.ttf|A|Bold|", "/b.otf|B|Regular|"}},
         {"Environment/network.system.proxy", "false"}});
    row("texts with rules", {{"semicolon", "a;b"},
                             {"comma", "a,b"},
                             {"equals", "a=b"},
                             {"quotes", "say \"hi\""},
                             {"backslash", "C:\\Games\\kx"},
                             {"blanks", "  both ends  "},
                             {"tab", "a\tb"},
                             {"lines", "one\ntwo\r\n"},
                             {"controls", QString::fromUtf8("\x01\x07\x08\x0b\x0c\x1f")},
                             {"nul then digits", QString::fromUtf8("a\0"
                                                                   "12ab",
                                                                   6)},
                             {"at", "@home"},
                             {"at at", "@@x"},
                             {"empty", ""},
                             {"unicode", QString::fromUtf8("Grüße — 日本語 العربية")},
                             {"beyond the BMP", QString::fromUtf8("🎮 game")},
                             {"lone surrogate", QString(QChar(0xD800))},
                             {"delete", QString(QChar(0x7F))}});
    row("numbers", {{"int", -42},
                    {"uint", 4000000000u},
                    {"long", qint64(1) << 40},
                    {"ulong", quint64(1) << 63},
                    {"double", 0.1},
                    {"big double", 1e300},
                    {"float", 1.5f},
                    {"false", false}});
    row("other types", {{"bytes", QByteArray("\x00\x01\x7f\x80\xff text", 10)},
                        {"bytes with digits after a control", QByteArray("\x01"
                                                                         "1a",
                                                                         3)},
                        {"rect", QRect(1, -2, 30, 40)},
                        {"size", QSize(378, 640)},
                        {"point", QPoint(-5, 7)},
                        {"map", QVariantMap{{"a", 1}, {"b", "two"}}},
                        {"date", QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc())},
                        {"invalid", QVariant()},
                        {"char", QVariant::fromValue(QChar('x'))}});
    row("lists", {{"no strings", QStringList()},
                  {"one string", QStringList{"x"}},
                  {"one empty string", QStringList{""}},
                  {"strings", QStringList{"a", "b, c", " d "}},
                  {"at strings", QStringList{"@a", "b"}},
                  {"no values", QVariantList()},
                  {"one value", QVariantList{7}},
                  {"values", QVariantList{1, "two", true}}});
    row("keys and sections", {{"General/x", 1},
                              {"general/y", 2},
                              {"GENERAL/z", 3},
                              {"a/b/c", "deep"},
                              {"a-b/c", "dash"},
                              {"a/b", "shallow"},
                              {"key with blanks", 1},
                              {"ключ/schlüssel", 2},
                              {"%percent", 3},
                              {"semi;colon=equals", 4},
                              {"Zebra", 5},
                              {"apple", 6}});
}

void TestOsSettingsFormat::writesWhatQtWrites()
{
    QFETCH(Settings, settings);
    QTemporaryDir dir;
    const QByteArray qt = written(dir.filePath("qt.conf"), QSettings::IniFormat, settings);
    const QByteArray own = written(dir.filePath("own.conf"), OsSettingsFormat::format(), settings);
    QCOMPARE(own, qt);
    QCOMPARE(compareReadings(qt, dir.path()), QString());
}

void TestOsSettingsFormat::writesRandomSettingsAsQtDoes()
{
    QRandomGenerator random(20240501);
    const QString keyAlphabet = QStringLiteral("abAB_-.1/ %;=é日");
    const QString valueAlphabet = QString::fromUtf8("aZ9 ;,=\"\\@\t\n\x01é日🎮") + QChar(0);
    QTemporaryDir dir;
    for (int round = 0; round < 300; ++round) {
        Settings settings;
        for (int i = random.bounded(1, 8); i > 0; --i) {
            QString key = randomText(random, keyAlphabet, 8);
            if (key.isEmpty())
                key = QStringLiteral("k");
            settings.append({key, randomValue(random, valueAlphabet)});
        }
        const QString name = QString::number(round);
        const QByteArray qt =
            written(dir.filePath(name + "-qt.conf"), QSettings::IniFormat, settings);
        const QByteArray own =
            written(dir.filePath(name + "-own.conf"), OsSettingsFormat::format(), settings);
        QVERIFY2(own == qt, qPrintable(QStringLiteral("round %1:\n%2\n---\n%3")
                                           .arg(round)
                                           .arg(QString::fromUtf8(qt), QString::fromUtf8(own))));
    }
}

void TestOsSettingsFormat::readsWhatQtReads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("[General]\na=1\nb=two\n\n[ui]\npath=/x y\n");
    QTest::newRow("no section") << QByteArray("a=1\nb=2\n");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[General]\na=1\n");
    QTest::newRow("Windows lines") << QByteArray("[General]\r\na=1\r\n[s]\r\nb=2\r\n");
    QTest::newRow("old Mac lines") << QByteArray("[General]\ra=1\rb=2\r");
    QTest::newRow("comments") << QByteArray("; top\n[General]\n;a=1\n  ; b=2\nc=3 ; not here\n");
    QTest::newRow("blanks") << QByteArray("  [ s ]  \n  a  =   spaced value   \n\tb\t=\tx\t\n");
    QTest::newRow("quotes") << QByteArray("a=\"  kept  \"\nb=\"x;y,z=w\"\nc=\"open\n d=e\"\n");
    QTest::newRow("escapes") << QByteArray(
        "a=\\a\\b\\f\\n\\r\\t\\v\\\"\\?\\'\\\\\nb=\\x41\\x263a\\101\\0\nc=\\q\\x\nd=\\x4");
    QTest::newRow("continued line") << QByteArray("a=one \\\ntwo\nb=x\\\r\ny\n");
    QTest::newRow("lists") << QByteArray("a=1, 2 ,3\nb=\"x\", \"y\"\nc=,\nd=@Invalid()\n"
                                         "e=@a, b\nf=@@a, b\n");
    QTest::newRow("typed values") << QByteArray(
        "a=@ByteArray(\\0\\x1\\xff)\nb=@Rect(1 2 3 4)\nc=@Size(5 6)\nd=@Point(7 8)\n"
        "e=@String(x)\nf=@@y\ng=@Rect(1 2)\nh=@Unknown(1)\ni=@Invalid()\n");
    QTest::newRow("sections") << QByteArray("[%General]\na=1\n[general]\nb=2\n[x\\y]\nc=3\n"
                                            "[x]\ny\\c=4\n[s]\nk=1\n[s]\nk=2\n");
    QTest::newRow("escaped keys") << QByteArray("%41%U263A%zz%=1\nk%U12=2\n%=3\nb\\c\\d=4\n");
    QTest::newRow("UTF-8 keys and values") << QByteArray("[Grüße]\nключ=日本語\n\xff\xfe=\xc3\n");
    QTest::newRow("what is no setting") << QByteArray("[unclosed\na=1\njunk line\n=value\n"
                                                      "[]\nb=2\n[ok]\n\"q=1\"=2\n");
    QTest::newRow("empty and blank") << QByteArray(" \n\t\r\n");
}

void TestOsSettingsFormat::readsWhatQtReads()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    QCOMPARE(compareReadings(text, dir.path()), QString());
}

void TestOsSettingsFormat::readsRandomTextAsQtDoes()
{
    QRandomGenerator random(1102);
    const QByteArray alphabet("ab1 =;,[]\"\\\t\n\r%xU@()ByteArray0\xc3\xa9");
    QTemporaryDir dir;
    for (int round = 0; round < 1000; ++round) {
        QByteArray text;
        for (int i = random.bounded(80); i > 0; --i)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        const QString difference = compareReadings(text, dir.path());
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("%1\n%2").arg(
                     difference, QString::fromUtf8(text.toPercentEncoding()))));
    }
}

// Values of the types a stream in "@Variant(...)" holds, each alone and in a map before
// another entry (so that its length must be right for the rest to be read): read as Qt reads
// them.
void TestOsSettingsFormat::readsStreamedValuesAsQtDoes_data()
{
    QTest::addColumn<QVariant>("value");
    const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0, 30, 5), QTimeZone::utc());
    const QList<std::pair<const char *, QVariant>> values = {
        {"invalid", QVariant()},
        {"null", QVariant::fromValue(nullptr)},
        {"bool", true},
        {"int", -7},
        {"uint", 7u},
        {"long long", qint64(-1) << 40},
        {"double", 2.5},
        {"float", 1.5f},
        {"short", QVariant::fromValue(short(-3))},
        {"unsigned char", QVariant::fromValue(uchar(200))},
        {"char", QVariant::fromValue(QChar(0x263a))},
        {"text", QString::fromUtf8("Grüße")},
        {"null text", QString()},
        {"bytes", QByteArray("\0\xff", 2)},
        {"bits", QVariant::fromValue(QBitArray(11, true))},
        {"date", QDate(2024, 5, 1)},
        {"time", QTime(23, 59, 58, 999)},
        {"date and time", noon},
        {"date and time, offset", noon.toOffsetFromUtc(3600)},
        {"url", QUrl("https://kx.example/a b")},
        {"rect", QRectF(0.5, 1, 2, 3)},
        {"line", QLineF(0, 1, 2, 3.5)},
        {"point", QPointF(1.5, 2)},
        {"size", QSizeF(3, 4.5)},
        {"text list", QStringList{"a", "", "b c"}},
        {"byte list", QVariant::fromValue(QByteArrayList{"x", "yz"})},
        {"list", QVariantList{1, "two", QVariantList{3.0, false}}},
        {"hash", QVariantHash{{"k", QVariantMap{{"deep", 1}}}}},
        {"empty map", QVariantMap()},
    };
    for (const auto &[name, value] : values) {
        QTest::newRow(name) << value;
        QTest::addRow("%s in a map", name) << QVariant(QVariantMap{{"a", value}, {"b", "after"}});
    }
    // Alone, a date and time is written as "@DateTime(...)", a stream of Qt 5.6 that has room
    // for its time zone, whose length the walk does not know: it may end a value.
    QTest::newRow("date and time in a zone")
        << QVariant(noon.toTimeZone(QTimeZone("Europe/Berlin")));
}

void TestOsSettingsFormat::readsStreamedValuesAsQtDoes()
{
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QByteArray text = written(dir.filePath("qt.conf"), QSettings::IniFormat, {{"v", value}});
    // Where the walk would be wrong about a length, the value would be left out.
    QCOMPARE(compareReadings(text, dir.path()), QString());
}

// Texts a crafted or damaged store may hold. Qt 6.4's reader would make room for every item a
// list's count claims before reading one (gigabytes, or the end of the program when they
// cannot be had), or follow the nesting down to the end of the stack: such a value is read as
// no value, and the rest of the store as it is.
void TestOsSettingsFormat::leavesOutWhatWouldOverwhelmTheReader_data()
{
    QTest::addColumn<QByteArray>("value");
    // What the fuzzing found: a string list (11) with a count made of the text that follows,
    // "=@Re" (1,027,625,573 strings of 24 bytes each).
    QTest::newRow("a count from the text after it")
        << QByteArray("@Variant(\\0\\0\\0\\xb=@Rect(1 2 3 4)");
    QTest::newRow("the largest count") << variantText(typeAndCount(9, 0xffffffffu));
    QTest::newRow("a count one more than the bytes")
        << variantText(typeAndCount(11, 5) + QByteArray(4, '\0'));
    QByteArray nested = typeAndCount(8, 1);
    {
        QDataStream stream(&nested, QIODevice::Append);
        stream << QString("k");
    }
    QTest::newRow("a crafted count in a map") << variantText(nested + typeAndCount(11, 1u << 30));
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += typeAndCount(9, 1);
    QTest::newRow("lists a hundred thousand deep") << variantText(deep + typeAndCount(2, 7));
    // A pixmap (65 as Qt 4 numbered it): pictures are not read.
    QTest::newRow("a picture type") << variantText(typeAndCount(65, 1) + QByteArray(10, '\1'));
    QTest::newRow("a type of a program's own")
        << variantText(typeAndCount(127, 4) + QByteArray("Kx\0", 4));
}

void TestOsSettingsFormat::leavesOutWhatWouldOverwhelmTheReader()
{
    QFETCH(QByteArray, value);
    const QSettings::SettingsMap map =
        OsSettingsFormat::decode("[General]\nbefore=1\nv=" + value + "\nafter=2\n");
    QCOMPARE(map.value("before"), QVariant("1"));
    QCOMPARE(map.value("after"), QVariant("2"));
    // A text too long for a setting is left out; the others are kept, as no value.
    QCOMPARE(map.contains("v"), value.size() <= OsSettingsFormat::kMaxValueSize);
    QVERIFY2(!map.value("v").isValid(), qPrintable(QDebug::toString(map.value("v"))));
}

// A store an earlier version of the program wrote (with Qt's format): the new format reads
// every setting, and writing one change leaves the rest of the file as it was.
void TestOsSettingsFormat::storeOfAnEarlierVersionReadsBack()
{
    const QByteArray earlier = TestFiles::read(TestPaths::data() + "/settings/Arcwell.conf");
    QVERIFY(!earlier.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath("Arcwell.conf");
    QVERIFY(TestFiles::write(path, earlier));
    {
        QSettings store(path, OsSettingsFormat::format());
        QCOMPARE(store.value("eulaVersion").toInt(), 2);
        QCOMPARE(store.value("autoLaunchHide").toBool(), false);
        QCOMPARE(store.value("Analytics/uuid").toString(), "2f0c54de-8b8e-4a3c-9a0e-3d1c2b7e9f10");
        QCOMPARE(store.value("ui/lastExportPath").toString(),
                 QString::fromUtf8("/home/ada/Exports, old/KX271K «FPS».mccs"));
        QCOMPARE(store.value("FontMap/accepted").toStringList(),
                 (QStringList{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf|DejaVu Sans|Book|",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf|DejaVu "
                              "Sans|Bold|"}));
        QCOMPARE(store.value("FontMap/rejected").toStringList(), QStringList());
        // Qt writes a list of numbers as texts.
        QCOMPARE(store.value("gameModes").toStringList(), (QStringList{"1", "3", "8"}));
        QCOMPARE(store.value("windowSize").toSize(), QSize(378, 640));
        QCOMPARE(store.value("DownloadLimit/setting").toString(), "08:00-18:00;512");
        store.setValue("eulaVersion", 3);
    }
    QByteArray expected = earlier;
    expected.replace("eulaVersion=2", "eulaVersion=3");
    QCOMPARE(TestFiles::read(path), expected);
}

void TestOsSettingsFormat::isTheDefaultStore()
{
    QTemporaryDir dir;
    QSettings::setPath(OsSettingsFormat::format(), QSettings::UserScope, dir.path());
    QCoreApplication::setOrganizationName("Velmar");
    QCoreApplication::setApplicationName("Arcwell");
    OsSettingsFormat::install();
    {
        QSettings settings;
        QCOMPARE(settings.format(), OsSettingsFormat::format());
        QCOMPARE(settings.fileName(), dir.filePath("Velmar/Arcwell.conf"));
        settings.setValue("membership", 1);
    }
    QCOMPARE(TestFiles::read(dir.filePath("Velmar/Arcwell.conf")),
             QByteArray("[General]\nmembership=1\n"));
    QSettings::setDefaultFormat(QSettings::NativeFormat);
}

void TestOsSettingsFormat::fullDiskKeepsTheStore_data()
{
    QTest::addColumn<qint64>("room");
    QTest::addColumn<QString>("why");
    // Qt's lock file beside the store cannot be written: why is found by trying.
    QTest::newRow("no room at all") << qint64(0) << qt_error_string(ENOSPC);
    // Room for the lock file: the store's own text is what finds the disk full.
    QTest::newRow("room for the lock file") << qint64(4096) << qt_error_string(ENOSPC);
}

void TestOsSettingsFormat::fullDiskKeepsTheStore()
{
    QFETCH(qint64, room);
    QFETCH(QString, why);
    FullDisk disk;
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = disk.path("Arcwell.conf");
    const QByteArray old = "[General]\neulaVersion=2\n\n[WebEngine]\nversion=6.7.2\n";
    QVERIFY(TestFiles::write(path, old));
    QVERIFY(disk.fill(room));

    LogCapture log;
    {
        QSettings store(path, OsSettingsFormat::format());
        QCOMPARE(store.value("eulaVersion").toInt(), 2);
        store.setValue("membership", 1);
        QVERIFY(!OsSettingsFormat::sync(store));
        QCOMPARE(store.status(), QSettings::AccessError);
        // Still there for this run.
        QCOMPARE(store.value("membership").toInt(), 1);
    }
    QCOMPARE(TestFiles::read(path), old);
    QCOMPARE(log.texts(),
             QStringList{"[FAIL] can't write settings store: " + path + " (" + why + ")"});
    QCOMPARE(disk.files(), QStringList{"Arcwell.conf"});

    // With room again, the change reaches the file.
    disk.makeRoom();
    {
        QSettings store(path, OsSettingsFormat::format());
        QVERIFY(OsSettingsFormat::sync(store));
    }
    QCOMPARE(TestFiles::read(path),
             QByteArray("[General]\neulaVersion=2\nmembership=1\n\n[WebEngine]\nversion=6.7.2\n"));
}

QTEST_GUILESS_MAIN(TestOsSettingsFormat)

#include "tst_ossettingsformat.moc"
