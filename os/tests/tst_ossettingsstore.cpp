// The settings store as the program keeps it: files Qt wrote, with values of every type it
// streams, read as Qt reads them and written back unchanged where the program changed
// nothing; lines that are no setting, and values far too long for one, told once and left
// out while every other key stays; and on a full disk of the test's own, changes kept in
// memory, read back from there and written once there is room again: by the retry, whose
// delay passes on the test's clock, or by the flush of the program's exit.
#include <fulldisk.h>
#include <logcapture.h>
#include <osfixture.h>
#include <ossettingsformat.h>
#include <testfiles.h>

#include <QColor>
#include <QEasingCurve>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeySequence>
#include <QLocale>
#include <QPixmap>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cerrno>

namespace {

// Before main: every thread of the test sees what FullDisk mounts.
const bool g_privateMounts = FullDisk::enterPrivateMounts();

// path written by Qt's own INI format with key = value and two plain keys around it.
QByteArray writtenByQt(const QString &path, const QString &key, const QVariant &value)
{
    {
        QSettings qt(path, QSettings::IniFormat);
        qt.setValue("a/before", 1);
        qt.setValue(key, value);
        qt.setValue("z/after", "kept");
    }
    return TestFiles::read(path);
}

// The value of key as a QSettings of format reads path (a file no QSettings read before).
QVariant readBy(const QString &path, QSettings::Format format, const QString &key)
{
    return QSettings(path, format).value(key);
}

} // namespace

class TestOsSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void qtWrittenValuesRoundTrip_data();
    void qtWrittenValuesRoundTrip();
    void easingCurveCallsNoStoredAddress();
    void unchangedTextStaysAsItStood_data();
    void unchangedTextStaysAsItStood();
    void linesThatAreNoSettingAreToldOnce();
    void valuesTooLongAreDropped();
    void storeOfVeryManyKeys();
    void storeNeverOutgrowsWhatIsRead();
    void fullDiskKeepsChangesUntilWritten_data();
    void fullDiskKeepsChangesUntilWritten();
    void failedWriteSaysWhy();
};

void TestOsSettingsStore::initTestCase()
{
    // As the program does it: a list of numbers is a type Qt streams by name.
    qRegisterMetaType<QList<int>>();
}

// Values Qt's INI format streams in "@Variant(...)": the store reads each as Qt reads it (a
// picture or an icon as no value), and a change of another key leaves its text as Qt wrote it.
void TestOsSettingsStore::qtWrittenValuesRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("read");
    const auto row = [](const char *name, const QVariant &value, bool read = true) {
        QTest::newRow(name) << value << read;
    };
    row("colour", QColor(10, 20, 30, 40));
    row("colour, another kind", QColor::fromHsv(120, 200, 100));
    row("font", QFont("DejaVu Sans", 11, QFont::Bold, true));
    row("uuid", QUuid("{96854502-895d-460a-a56b-86188b5874ee}"));
    row("locale", QLocale(QLocale::Arabic, QLocale::Egypt));
    row("JSON object", QJsonObject{{"a", 1}, {"b", QJsonArray{1, "x", QJsonObject{}}}});
    row("JSON array", QJsonArray{1, "x", true});
    row("JSON document", QJsonDocument(QJsonObject{{"k", "v"}}));
    row("JSON value, a number", QJsonValue(2.5));
    row("JSON value, a text", QJsonValue("text"));
    row("JSON value, an object", QJsonValue(QJsonObject{{"k", 1}}));
    row("JSON value, null", QJsonValue(QJsonValue::Null));
    row("regular expression", QRegularExpression("a+b", QRegularExpression::CaseInsensitiveOption));
    row("easing curve", QEasingCurve(QEasingCurve::OutBounce));
    row("easing curve, plain", QEasingCurve(QEasingCurve::InOutQuad));
    row("list of numbers", QVariant::fromValue(QList<int>{1, 2, 3}));
    row("key sequence in a list",
        QVariantList{QVariantList{QVariant::fromValue(QKeySequence("Ctrl+S, Alt+X"))}, 1});
    row("key sequence in a map",
        QVariantMap{{"save", QVariant::fromValue(QKeySequence("Ctrl+S"))}});
    row("colours in a map", QVariantMap{{"fg", QColor(Qt::red)}, {"bg", QColor(Qt::black)}});
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    row("picture", image, false);
    row("pixmap", QPixmap::fromImage(image), false);
    row("icon", QIcon(QPixmap::fromImage(image)), false);
}

void TestOsSettingsStore::qtWrittenValuesRoundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QByteArray qtText = writtenByQt(dir.filePath("qt.conf"), "v/value", value);
    QVERIFY(qtText.contains("v/value") || qtText.contains("[v]"));
    // Copies no QSettings of this process has read.
    QVERIFY(TestFiles::write(dir.filePath("by-qt.conf"), qtText));
    QVERIFY(TestFiles::write(dir.filePath("own.conf"), qtText));
    const QVariant qt = readBy(dir.filePath("by-qt.conf"), QSettings::IniFormat, "v/value");
    QCOMPARE(qt.metaType(), value.metaType());

    const QString path = dir.filePath("own.conf");
    {
        QSettings store(path, OsSettingsFormat::format());
        const QVariant own = store.value("v/value");
        if (read) {
            QCOMPARE(own.metaType(), qt.metaType());
            QCOMPARE(own, qt);
        } else {
            QVERIFY2(!own.isValid(), qPrintable(QDebug::toString(own)));
        }
        QCOMPARE(store.value("a/before").toInt(), 1);
        store.setValue("z/after", "changed");
        QVERIFY(OsSettingsFormat::sync(store));
    }
    QByteArray expected = qtText;
    expected.replace("after=kept", "after=changed");
    QCOMPARE(TestFiles::read(path), expected);
    // And read again as it was.
    if (read)
        QCOMPARE(readBy(path, QSettings::IniFormat, "v/value"), qt);
}

// Qt streams an easing curve with the address of its function, and takes the address it reads
// to call it: a store from another process, or a crafted one, gives any address. The curve is
// read with this process's function for its kind.
void TestOsSettingsStore::easingCurveCallsNoStoredAddress()
{
    const QSettings::SettingsMap map =
        OsSettingsFormat::decode("[General]\nquad=@Variant(\\0\\0\\0\\x1d\\x3GGGGGGGG\\0)\n"
                                 "custom=@Variant(\\0\\0\\0\\x1d/\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n");
    const QVariant quad = map.value("quad");
    QCOMPARE(quad.metaType(), QMetaType::fromType<QEasingCurve>());
    const QEasingCurve curve = quad.value<QEasingCurve>();
    QCOMPARE(curve.type(), QEasingCurve::InOutQuad);
    QCOMPARE(curve.valueForProgress(0.25),
             QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(0.25));
    // A curve of a function of some program's own is not read.
    QVERIFY(map.contains("custom"));
    QVERIFY(!map.value("custom").isValid());
}

// Text that reads the same as what the format writes but is not what it writes (Qt's reader
// takes more than its writer makes, and a user may edit the file): it stays while the value
// does, a value set anew is written as the format writes it. Lists written again as Qt writes
// them grow ("a,b" takes a blank after each comma, "@" is doubled): unchanged, they do not.
void TestOsSettingsStore::unchangedTextStaysAsItStood_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QVariant>("newValue");
    QTest::addColumn<QByteArray>("newLine");
    QTest::newRow("commas") << QByteArray("v=" + QByteArray(100000, ',')) << QVariant("x")
                            << QByteArray("v=x");
    QTest::newRow("blanks around")
        << QByteArray("v=  spaced  ") << QVariant("y") << QByteArray("v=y");
    QTest::newRow("escapes") << QByteArray("v=\\x41\\102") << QVariant("AB!")
                             << QByteArray("v=AB!");
    QTest::newRow("at items") << QByteArray("v=@a, @b") << QVariant(QStringList{"@a"})
                              << QByteArray("v=@@a");
    QTest::newRow("quoted") << QByteArray("v=\"plain\"") << QVariant(3) << QByteArray("v=3");
    QTest::newRow("unknown form") << QByteArray("v=@Unknown(1)") << QVariant("@Unknown(2)")
                                  << QByteArray("v=@@Unknown(2)");
    QTest::newRow("a stream of a type of a program's own")
        << QByteArray("v=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x3Kx\\0\\x1\\x2)") << QVariant(4)
        << QByteArray("v=4");
}

void TestOsSettingsStore::unchangedTextStaysAsItStood()
{
    QFETCH(QByteArray, line);
    QFETCH(QVariant, newValue);
    QFETCH(QByteArray, newLine);
    QTemporaryDir dir;
    const QString path = dir.filePath("store.conf");
    const QByteArray text = "[General]\n" + line + "\nw=1\n";
    QVERIFY(TestFiles::write(path, text));
    {
        QSettings store(path, OsSettingsFormat::format());
        store.setValue("w", 2);
        QVERIFY(OsSettingsFormat::sync(store));
        QCOMPARE(TestFiles::read(path), "[General]\n" + line + "\nw=2\n");
        store.setValue("v", newValue);
        QVERIFY(OsSettingsFormat::sync(store));
    }
    QCOMPARE(TestFiles::read(path), "[General]\n" + newLine + "\nw=2\n");
}

void TestOsSettingsStore::linesThatAreNoSettingAreToldOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("store.conf");
    QVERIFY(TestFiles::write(path, "[General]\na=1\njunk line\n[unclosed\nb=2\nmore junk\n"
                                   "[s]\nc=3\n"));
    QVERIFY(QFile::copy(path, dir.filePath("qt.conf")));
    const QStringList qtKeys = QSettings(dir.filePath("qt.conf"), QSettings::IniFormat).allKeys();
    QCOMPARE(qtKeys, (QStringList{"a", "s/c", "unclosed/b"}));
    LogCapture log;
    {
        QSettings store(path, OsSettingsFormat::format());
        QCOMPARE(store.allKeys(), qtKeys);
        QCOMPARE(store.status(), QSettings::NoError);
    }
    // Read again (changed meanwhile): not told again.
    QVERIFY(TestFiles::write(path, "[General]\na=1\njunk line\nb=2\n\n[s]\nc=4\n"));
    QCOMPARE(readBy(path, OsSettingsFormat::format(), "s/c"), QVariant("4"));
    QCOMPARE(log.texts(), QStringList{"[FAIL] settings store lines not read: " + path +
                                      " (3 lines, the first line 3); every other setting is "
                                      "kept"});
}

// A value longer than a setting may be (3.9 MB of commas, which written again would take
// 7.8 MB): left out at the read, once in the log, and so gone from the next write; every other
// key stays. One that this run sets is written.
void TestOsSettingsStore::valuesTooLongAreDropped()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("store.conf");
    const QByteArray commas(3900000, ',');
    QVERIFY(TestFiles::write(path, "[General]\nbig=" + commas + "\nsmall=1\n\n[s]\nk=v\n"));
    LogCapture log;
    {
        QSettings store(path, OsSettingsFormat::format());
        QVERIFY(!store.contains("big"));
        QCOMPARE(store.value("small").toInt(), 1);
        store.setValue("small", 2);
        QVERIFY(OsSettingsFormat::sync(store));
    }
    QCOMPARE(TestFiles::read(path), QByteArray("[General]\nsmall=2\n\n[s]\nk=v\n"));
    QCOMPARE(log.texts(), QStringList{"[FAIL] settings store value dropped: big in " + path +
                                      " (3900000 bytes, more than a setting may have)"});

    const QString set(2 * 1024 * 1024, QLatin1Char('x'));
    {
        QSettings store(path, OsSettingsFormat::format());
        store.setValue("set", set);
        QVERIFY(OsSettingsFormat::sync(store));
    }
    QVERIFY(TestFiles::read(path).contains("set=" + set.toLatin1()));
}

// A store of very many keys (a crafted one): the program's own are read, the others kept as
// text and written back as they stood, one set again in this run written once, with its new
// value; a cleared store loses them all.
void TestOsSettingsStore::storeOfVeryManyKeys()
{
    OsSettingsFormat::setOwnKeys({"eulaVersion", "ui/"});
    QTemporaryDir dir;
    const QString path = dir.filePath("store.conf");
    QByteArray general = "[General]\n";
    QByteArray bulk = "[bulk]\n";
    for (int i = 0; i < 20000; ++i) {
        general += "g" + QByteArray::number(i) + "=\"x, y\"\n";
        bulk += "k" + QByteArray::number(i) + "=1\n";
    }
    const QByteArray ui = "[ui]\nlastExportPath=/home/ada\n";
    QVERIFY(TestFiles::write(path, general + "eulaVersion=2\n\n" + bulk + "\n" + ui));
    {
        QSettings store(path, OsSettingsFormat::format());
        QCOMPARE(store.allKeys(), (QStringList{"eulaVersion", "ui/lastExportPath"}));
        QCOMPARE(store.value("eulaVersion").toInt(), 2);
        store.setValue("eulaVersion", 3);
        store.setValue("bulk/k7", "again");
        QVERIFY(OsSettingsFormat::sync(store));
    }
    QByteArray expectedBulk = bulk;
    expectedBulk.replace("\nk7=1\n", "\n");
    expectedBulk.replace("[bulk]\n", "[bulk]\nk7=again\n");
    QCOMPARE(TestFiles::read(path),
             "[General]\neulaVersion=3\n" + general.sliced(10) + "\n" + expectedBulk + "\n" + ui);
    {
        QSettings store(path, OsSettingsFormat::format());
        store.clear();
        QVERIFY(OsSettingsFormat::sync(store));
    }
    QCOMPARE(TestFiles::read(path), QByteArray());
    OsSettingsFormat::setOwnKeys({});
}

// A store the program would not read again (4 MiB or more) is not written: the file stays as
// it was, readable, and the failure says why.
void TestOsSettingsStore::storeNeverOutgrowsWhatIsRead()
{
    const OsFixture os = OsFixture::install();
    QTemporaryDir dir;
    const QString path = dir.filePath("store.conf");
    const QByteArray old = "[General]\na=1\n";
    QVERIFY(TestFiles::write(path, old));
    LogCapture log;
    {
        QSettings store(path, OsSettingsFormat::format());
        store.setValue("huge", QString(OsSettingsFormat::kMaxStoreSize, QLatin1Char('x')));
        QVERIFY(!OsSettingsFormat::sync(store));
        store.remove("huge");
        QVERIFY(OsSettingsFormat::sync(store));
    }
    QCOMPARE(TestFiles::read(path), old);
    QCOMPARE(log.texts(), QStringList{"[FAIL] can't write settings store: " + path + " (" +
                                      QString::number(OsSettingsFormat::kMaxStoreSize + 20) +
                                      " bytes, more than the program reads)"});
    QVERIFY(!OsSettingsFormat::isWriteOwed());
}

// The disk fills while the program runs, a setting is changed ("Run when my PC starts" turned
// off), and room comes back: the change is read back all the while, from the program's memory
// once no QSettings holds Qt's cache of the file, and it reaches the file at the retry 10 s
// later, or at the program's exit, whichever comes first; never before there is room.
void TestOsSettingsStore::fullDiskKeepsChangesUntilWritten_data()
{
    QTest::addColumn<bool>("atExit");
    QTest::newRow("by the retry") << false;
    QTest::newRow("at exit") << true;
}

void TestOsSettingsStore::fullDiskKeepsChangesUntilWritten()
{
    QFETCH(bool, atExit);
    FullDisk disk;
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const OsFixture os = OsFixture::install();
    const QString path = disk.path("Arcwell.conf");
    const QByteArray old = "[General]\nautoLaunch=true\neulaVersion=2\n";
    QVERIFY(TestFiles::write(path, old));
    {
        QSettings store(path, OsSettingsFormat::format());
        QCOMPARE(store.value("autoLaunch").toBool(), true);
    }

    QVERIFY(disk.fill());
    LogCapture log;
    {
        QSettings store(path, OsSettingsFormat::format());
        store.setValue("autoLaunch", false);
        QVERIFY(!OsSettingsFormat::sync(store));
    }
    {
        QSettings store(path, OsSettingsFormat::format());
        store.setValue("membership", 1);
        QVERIFY(!OsSettingsFormat::sync(store));
    }
    QVERIFY(OsSettingsFormat::isWriteOwed());
    QCOMPARE(log.count("[FAIL] can't write settings store:"), 1);
    QCOMPARE(TestFiles::read(path), old);
    // Read back from memory, whatever Qt cached.
    QCOMPARE(readBy(path, OsSettingsFormat::format(), "autoLaunch").toBool(), false);
    // The retry finds the disk still full: nothing changes, nothing more is said.
    os.advance(OsSettingsFormat::kRetryDelayMs);
    QCOMPARE(TestFiles::read(path), old);
    QCOMPARE(log.count("[FAIL] can't write settings store:"), 1);

    disk.makeRoom();
    const QByteArray now = "[General]\nautoLaunch=false\neulaVersion=2\nmembership=1\n";
    if (atExit) {
        QVERIFY(OsSettingsFormat::flush());
    } else {
        os.advance(OsSettingsFormat::kRetryDelayMs - 1);
        QCOMPARE(TestFiles::read(path), old);
        os.advance(1);
        QTRY_COMPARE(TestFiles::read(path), now);
    }
    QCOMPARE(TestFiles::read(path), now);
    QVERIFY(!OsSettingsFormat::isWriteOwed());
    // Nothing left beside it, and the next start reads it off.
    QCOMPARE(disk.files(), QStringList{"Arcwell.conf"});
    QCOMPARE(OsSettingsFormat::decode(TestFiles::read(path)).value("autoLaunch"),
             QVariant("false"));
    QCOMPARE(readBy(path, OsSettingsFormat::format(), "autoLaunch").toBool(), false);
}

// A text longer than the room left is taken in part, and the rest refused: the failure says
// what the system said, never "Unknown error".
void TestOsSettingsStore::failedWriteSaysWhy()
{
    FullDisk disk;
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const OsFixture os = OsFixture::install();
    const QString path = disk.path("Arcwell.conf");
    QVERIFY(TestFiles::write(path, "[General]\na=1\n"));
    QVERIFY(disk.fill(64 * 1024));
    LogCapture log;
    {
        QSettings store(path, OsSettingsFormat::format());
        store.setValue("long", QString(256 * 1024, QLatin1Char('x')));
        QVERIFY(!OsSettingsFormat::sync(store));
        store.remove("long");
        QVERIFY(OsSettingsFormat::sync(store));
    }
    QCOMPARE(log.texts(), QStringList{"[FAIL] can't write settings store: " + path + " (" +
                                      qt_error_string(ENOSPC) + ")"});
    QVERIFY(!OsSettingsFormat::isWriteOwed());
}

QTEST_MAIN(TestOsSettingsStore)

#include "tst_ossettingsstore.moc"
