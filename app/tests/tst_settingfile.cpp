/*
 * Exercises the setting files of monitors end to end: a file is a 4-byte big-endian length
 * followed by a zlib stream of JSON, whose vcp_list joins code:value items with semicolons. The
 * same executable plays two roles: main passes a child run on to childMain, and everything else
 * goes to Qt Test. The children build oversized files, measure how far peak memory grows while
 * these are read, and print figures that the parent's test parses. Tests work on models from the
 * model() helper, which puts a simulated monitor into the fixture's world; init renews that
 * fixture and empties the setting folder first. Most cases come as data rows that pair a file with
 * the result, the values and the log line expected of it.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <monitorworld.h>
#include <osfixture.h>
#include <processmemory.h>
#include <testfiles.h>
#include <testsettingfiles.h>

#include <context.h>
#include <mccsfile.h>
#include <mccsmonitormanager.h>
#include <mccsmonitormodel.h>
#include <monitormanager.h>
#include <sim/simmonitorbus.h>
#include <xenvironment.h>
#include <xs.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtEndian>
#include <QTest>
#include <QXmlStreamReader>

#include <cstdio>
#include <memory>

#include <zlib.h>

// AddressSanitizer reserves terabytes of address space and keeps freed memory in quarantine:
// address-space limits and resident-memory figures mean nothing under it. GCC says so with
// __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested #if keeps __has_feature(...) out of the condition above, because a preprocessor that
// lacks __has_feature could not parse the call there.
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

using CodeValues = MCCSMonitorModel::CodeValues;
// Marks a code that has no value. In a file it appears as the number -99999, so an item reads
// "4F:-99999".
constexpr int NA = MCCSMonitorModel::kNoValue;

namespace {

// The mode schema "mode_3" as the program must read it.
const CodeValues kMode3 = {
    {"F3", 1},   {"D5", 1},   {"4D", 0},   {"4F", NA}, {"4E", NA}, {"7A", 0},
    {"89", 10},  {"19", 0},   {"10", 90},  {"12", 50}, {"87", 5},  {"72", 120},
    {"16", 100}, {"18", 100}, {"1A", 100}, {"14", 11}, {"59", 0},  {"5A", 0},
    {"5B", 0},   {"5C", 0},   {"5D", 0},   {"5E", 0},  {"F0", 1},  {"EA", 0},
    {"FE", 10},  {"FF", 10},  {"FD", 0},   {"86", 2},  {"FB", 0},
};

// qCompress puts the uncompressed length in front as four big-endian bytes, so the result is a
// complete setting file and not a bare zlib stream. Level 5 is also the level that exported files
// are checked for.
QByteArray packed(const QByteArray &json)
{
    return qCompress(json, 5);
}

// A framed stream of mebibytes MiB of zeros, about 1 KB of deflate each, with that stated
// length: one fully flushed deflate block of 1 MiB repeated, so it is made at once.
QByteArray bomb(int mebibytes, quint32 stated)
{
    const QByteArray zeros(1 << 20, '\0');
    // 64 KiB is ample room for the one compressed MiB of zeros, which takes about 1 KB, so a
    // single deflate call takes all the input.
    QByteArray first(64 * 1024, '\0');
    // The braces zero the allocator fields, which tells zlib to use its default allocation
    // functions.
    z_stream s{};
    deflateInit(&s, 5);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
    s.avail_in = uInt(zeros.size());
    s.next_out = reinterpret_cast<Bytef *>(first.data());
    s.avail_out = uInt(first.size());
    // A full flush ends the output on a byte boundary and forgets the history, so the block refers
    // to nothing before it. Only this makes it valid to repeat the same bytes any number of times.
    deflate(&s, Z_FULL_FLUSH);
    first.resize(qsizetype(s.total_out));
    // The stream is dropped without Z_FINISH, so zlib adds neither a last block nor a checksum;
    // both are appended by hand below.
    deflateEnd(&s);
    const QByteArray block = first.mid(2); // after the zlib header
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(stated, out.data());
    // The two zlib header bytes go in once, ahead of the repeated blocks.
    out += first.left(2);
    uLong adler = adler32(0, nullptr, 0);
    // Checksum of a single MiB of zeros. The inner call with a null buffer yields Adler-32's
    // starting value.
    const uLong one =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(zeros.constData()),
                uInt(zeros.size()));
    for (int i = 0; i < mebibytes; ++i) {
        out += block;
        // Derives the checksum of the joined data from the two partial checksums and the length of
        // the second part, so 1500 rounds never touch the 1.5 GiB they stand for.
        adler = adler32_combine(adler, one, z_off_t(zeros.size()));
    }
    // The explicit length of 2 is needed because the second byte is zero, where a plain C string
    // would end.
    out += QByteArray("\x03\x00", 2); // the last block: empty, fixed codes
    char trailer[4];
    // zlib closes with the big-endian Adler-32 of the inflated data. With it the stream is valid
    // to its end, so a refusal must come from the size and not from damage.
    qToBigEndian<quint32>(quint32(adler), trailer);
    out += QByteArray(trailer, 4);
    return out;
}

// The same text framed with another stated length.
QByteArray restated(QByteArray framed, quint32 stated)
{
    // Overwrites only the four length bytes, so the zlib stream stays intact. framed is a copy, so
    // the caller's array keeps its own length; it must hold at least four bytes.
    qToBigEndian<quint32>(stated, framed.data());
    return framed;
}

// The child: how much the peak resident memory grows while each bomb is refused.
int inflateChild(const char *, int, char **)
{
    // One bomb states its true size, 1500 << 20 = 1572864000 bytes, which still fits 32 bits; the
    // other claims just 100. Both are built before measuring starts, so making them does not
    // count.
    const QByteArray bombs[] = {bomb(1500, 1500u << 20), bomb(1500, 100)};
    QByteArray report;
    for (const QByteArray &b : bombs) {
        // The peak only ever rises, so it is reset for each bomb; otherwise the second would be
        // hidden under the first one's peak.
        resetPeakResident();
        const qint64 before = peakResidentKiB();
        const QByteArray text = MCCSFile::unpack(b);
        // A bomb that was unpacked reports -1 instead of a growth, which the parent tells apart by
        // requiring both figures to be at least 0. Each figure ends in a space, and the parent
        // trims the last one.
        report += QByteArray::number(text.isEmpty() ? peakResidentKiB() - before : -1) + ' ';
    }
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    return 0;
}

// A setting file of the KX241K whose list holds count items, each the text item.
QByteArray listFile(const QByteArray &item, qsizetype count)
{
    return TestSettingFiles::withList(R"("mode":"mode_3","model":"KX241K",)", item, count);
}

// Gives a full path in the setting folder. exportMCCS adds ".mccs" to the path it gets, so exports
// pass the name without a suffix, while files written directly need it spelled out. importMCCS
// takes the bare file name, not this path.
QString settingFile(const QString &name)
{
    return Context::settingFilesPath() + QLatin1Char('/') + name;
}

// The crafted lists of craftedLists, by name: each some 60 MB of text that deflates to a
// few dozen KB (a run of one character deflates about a thousand to one).
QByteArray craftedList(const QByteArray &name)
{
    // 60,000,000 bytes are about 58,593 KiB, the size against which the parent judges memory
    // growth.
    constexpr qsizetype kRun = 60'000'000;
    if (name == "colons after an item")
        return "F3:7" + QByteArray(kRun, ':');
    if (name == "colons alone")
        return QByteArray(kRun, ':');
    // Each item is "10:1" followed by 234,375 colons. Dropping the last semicolon leaves exactly
    // 256 items, the most a list may hold; with it an empty 257th item would follow and the list
    // would be refused for its count instead.
    if (name == "colons in every item")
        return QByteArray("10:1" + QByteArray(kRun / 256, ':') + ';').repeated(256).chopped(1);
    // The number is far too long for an int, so the item is expected to read as 0.
    if (name == "a long value")
        return "F3:" + QByteArray(kRun, '7');
    // Here the code is the long part. It is expected to survive whole, at 60,000,000 characters,
    // with the value 1.
    if (name == "a long code")
        return QByteArray(kRun, 'A') + ":1";
    // Separators alone make 60,000,001 empty items, so this list must be refused for its number of
    // items.
    if (name == "semicolons")
        return QByteArray(kRun, ';');
    return {};
}

// The child: imports one crafted list (its name the second argument) and prints the result,
// the inflated size and how much the peak resident memory grew (both KiB), the time taken
// (ms, for a reader of the output: time is measured in bench/), then each value read as
// "<code's first 8 characters>/<code's length>=<value>".
int craftedChild(const char *, int argc, char **argv)
{
    // The child returns before main creates its application object, so it needs one of its own,
    // and its own fixture and folder too.
    QGuiApplication app(argc, argv);
    OsFixture os = OsFixture::install();
    QDir().mkpath(Context::settingFilesPath());
    qint64 inflated = 0;
    {
        // argv[1] is the mode and argv[2] the name of the list. The enclosing braces free the
        // crafted text before the peak is reset, so some 60 MB of it are not held while the import
        // is measured; only its size is carried out.
        const QByteArray name = argv[2];
        // The one crafted file whose text lies outside its list.
        const QByteArray other =
            name == "values beside the list"
                ? R"("other":[)" + QByteArray("0,").repeated(30'000'000) + "0],"
                : QByteArray();
        // The beside-the-list case has 30,000,001 numbers in "other" and only "F3:1" as its list,
        // so a refusal can only come from the count of values.
        const QByteArray json =
            R"({"mode":"mode_3","model":"KX241K",)" + other + R"("vcp_list":")" +
            (other.isEmpty() ? craftedList(name) : QByteArray("F3:1")) + R"("})";
        inflated = json.size();
        if (!TestFiles::write(settingFile("crafted.mccs"), qCompress(json, 5)))
            return 1;
    }
    // A null monitor is enough, because the crafted files have no "official" member and so need no
    // monitor group.
    MCCSMonitorModel m(nullptr, QSharedPointer<MonitorInfo>());
    // An empty handler drops every Qt message from here on, so the import's log output does not
    // flood the child's error stream.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    resetPeakResident();
    const qint64 before = peakResidentKiB();
    QElapsedTimer timer;
    timer.start();
    const bool read = m.importMCCS("crafted.mccs");
    // The first field is 1 or 0 for read or refused. The growth is taken before the report lists
    // the values, so printing them does not count.
    QByteArray report = QByteArray::number(read) + ' ' + QByteArray::number(inflated / 1024) + ' ' +
                        QByteArray::number(peakResidentKiB() - before) + ' ' +
                        QByteArray::number(timer.elapsed());
    // Only the start of a code and its length are printed, or the long code would send 60 MB
    // through the pipe; it shows as "AAAAAAAA/60000000=1". The model is new, so a refused import
    // leaves nothing to list here.
    for (const auto &[code, value] : std::as_const(m.vcpValues))
        report += ' ' + code.left(8).toLatin1() + '/' + QByteArray::number(code.size()) + '=' +
                  QByteArray::number(value);
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    return 0;
}

// Every mode other than "--crafted-child" runs the inflate child, so a further mode needs its own
// branch ahead of the last return.
int childMain(const char *mode, int argc, char **argv)
{
    if (qstrcmp(mode, "--crafted-child") == 0)
        return craftedChild(mode, argc, argv);
    return inflateChild(mode, argc, argv);
}

// Runs a python3 script; false when it failed. Its standard output goes to out.
bool runPython(const QString &script, const QStringList &arguments, QByteArray *out = nullptr)
{
    const ChildProcess::Result python = ChildProcess::python(script, arguments);
    // *out is written only when the script succeeded; after a failure it keeps its earlier
    // content. Callers interested only in success leave the pointer null.
    if (python.ok() && out)
        *out = python.out;
    return python.ok();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs each test with the
// slot of the same name ending in _data, which is called first to supply the rows. init runs again
// before every row, not just before every test.
class TestSettingFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void settingFilesPath();
    void roundTrip();
    void exportText_data();
    void exportText();
    void exportReplacesAtomically();
    void failedExport_data();
    void failedExport();
    void reader_data();
    void reader();
    void longTextsLoggedInPart_data();
    void longTextsLoggedInPart();
    void inflateBound_data();
    void inflateBound();
    void bombTakesLittleMemory();
    void craftedLists_data();
    void craftedLists();
    void programFileByPython();
    void pythonFileByProgram_data();
    void pythonFileByProgram();
    void quickLook_data();
    void quickLook();
    void modeSchema();
    void missingModeSchema_data();
    void missingModeSchema();
    void schemaDefaults_data();
    void schemaDefaults();
    void schemaStructure_data();
    void schemaStructure();

private:
    // A model of a simulated monitor of that name; with an empty name one without monitor.
    std::unique_ptr<MCCSMonitorModel> model(const QString &name = QStringLiteral("KX271K"));
    // Replaced in init for every row. It owns the simulated world to which model() adds its
    // displays.
    OsFixture m_os;
    // One manager serves the whole run and enumerates whatever world is installed at the time.
    MonitorManager m_manager;
};

// A failed check here stops Qt Test from running any of the tests. The model table is loaded once,
// ahead of the first model.
void TestSettingFile::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty(),
             "python3 is needed as the independent reader");
    MCCSMonitorManager::loadModelMappingTable();
}

// The folder is emptied for each row because the rows reuse file names: the row "missing file" of
// reader writes no case.mccs and would otherwise find the one left by the row before it.
void TestSettingFile::init()
{
    m_os = OsFixture::install();
    QDir(Context::settingFilesPath()).removeRecursively();
    QVERIFY(QDir().mkpath(Context::settingFilesPath()));
}

void TestSettingFile::cleanupTestCase()
{
    QDir(Context::settingFilesPath()).removeRecursively();
}

// Every call adds one more display to the world, so two models in one test stand for two different
// monitors. With an empty name the model gets a null monitor and no mode type, so callers that
// export from it set modeType themselves.
std::unique_ptr<MCCSMonitorModel> TestSettingFile::model(const QString &name)
{
    if (name.isEmpty())
        return std::make_unique<MCCSMonitorModel>(nullptr, QSharedPointer<MonitorInfo>());
    // A monitor whose name is no model has a product code the model table lacks too.
    const SimMonitor monitor =
        MonitorWorld::kx(name, name.startsWith(QLatin1String("KX")) ? QStringLiteral("4b11")
                                                                    : QStringLiteral("ffff"));
    // The index returned for the new display selects its entry in the enumeration that follows, so
    // the display must be added first.
    const int index = MonitorWorld::addDisplay(*m_os.world, {monitor});
    auto m = std::make_unique<MCCSMonitorModel>(nullptr,
                                                MonitorWorld::enumerate(m_manager).value(index));
    m->modeType = QStringLiteral("mode_3");
    return m;
}

void TestSettingFile::settingFilesPath()
{
    // init has just made the folder. It is removed so that the last check can show that asking for
    // the path does not create it.
    QDir(Context::settingFilesPath()).removeRecursively();
    QCOMPARE(Context::settingFilesPath(),
             XEnvironment::appPath() + QStringLiteral("/SettingFiles"));
    QVERIFY(!QFileInfo::exists(Context::settingFilesPath()));
}

// Writes with one monitor and reads with another, which shows that a file without an "official"
// member is not tied to the monitor or group it was exported from.
void TestSettingFile::roundTrip()
{
    auto writer = model();
    auto reader = model(QStringLiteral("KX251X+")); // another group and monitor
    writer->loadModeVCPSchema();
    QCOMPARE(writer->saveCodes.size(), 29);
    int n = 0;
    // n advances only for codes that have a default, so the values run -100, -63, -26 for F3, D5
    // and 4D, skip 4F and 4E, and go on with 11 for 7A. The series covers negative and positive
    // numbers, each different.
    for (const auto &[code, def] : std::as_const(writer->saveCodes))
        writer->vcpValues.append({code, def == NA ? NA : n++ * 37 - 100});

    writer->exportMCCS(settingFile(QStringLiteral("trip")));
    QVERIFY(writer->lastExportSucceeded());
    QVERIFY(reader->importMCCS(QStringLiteral("trip.mccs")));
    QCOMPARE(reader->vcpValues, writer->vcpValues);
    // Codes without a value keep their places, the fourth and fifth, instead of being left out of
    // the file.
    QCOMPARE(reader->vcpValues.mid(3, 2), (CodeValues{{"4F", NA}, {"4E", NA}}));

    const QVariantMap exported = writer->exportedDataWithIndex(1);
    const QVariantMap imported = reader->importedData();
    QCOMPARE(exported.value("monitor_index"), QVariant(1));
    // The two sides name the file differently: the export gives the base name, the import the name
    // with its suffix. The loop below therefore leaves "filename" out.
    QCOMPARE(exported.value("filename"), QVariant("trip"));
    QCOMPARE(imported.value("filename"), QVariant("trip.mccs"));
    for (const char *key : {"mode", "parameters", "model_1"})
        QCOMPARE(imported.value(key), exported.value(key));
    QCOMPARE(imported.value("model_1"), QVariant("KX271K"));
    QCOMPARE(imported.value("mode"), QVariant("mode_3"));
    QVERIFY(imported.value("parameters").toString().startsWith("F3:-100;D5:-63;4D:-26;4F:-99999"));

    // No model name: written empty, "unknown" on both sides.
    auto nameless = model(QString());
    nameless->modeType = QStringLiteral("mode_3");
    nameless->vcpValues = {{"F3", 1}};
    nameless->exportMCCS(settingFile(QStringLiteral("nameless")));
    QVERIFY(reader->importMCCS(QStringLiteral("nameless.mccs")));
    QCOMPARE(nameless->exportedDataWithIndex(0).value("model_1"), QVariant("unknown"));
    QCOMPARE(reader->importedData().value("model_1"), QVariant("unknown"));
    QCOMPARE(reader->vcpValues, (CodeValues{{"F3", 1}}));
}

// The expected texts are exact to the byte: keys in alphabetical order, four spaces of indent and
// a final newline. An empty list and a missing model name are written as empty strings, not left
// out.
void TestSettingFile::exportText_data()
{
    QTest::addColumn<QString>("monitor");
    QTest::addColumn<CodeValues>("values");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("codes") << "KX271K" << CodeValues{{"F3", 1}, {"4F", NA}, {"10", 0}}
                           << QByteArray(
                                  "{\n    \"mode\": \"mode_3\",\n    \"model\": \"KX271K\",\n"
                                  "    \"vcp_list\": \"F3:1;4F:-99999;10:0\"\n}\n");
    QTest::newRow("no codes") << "KX271K" << CodeValues{}
                              << QByteArray("{\n    \"mode\": \"mode_3\",\n    \"model\": "
                                            "\"KX271K\",\n    \"vcp_list\": \"\"\n}\n");
    QTest::newRow("no model name") << "" << CodeValues{{"D5", 2}}
                                   << QByteArray("{\n    \"mode\": \"mode_3\",\n    \"model\": "
                                                 "\"\",\n    \"vcp_list\": \"D5:2\"\n}\n");
}

void TestSettingFile::exportText()
{
    QFETCH(QString, monitor);
    QFETCH(CodeValues, values);
    QFETCH(QByteArray, text);

    // The row with an empty monitor name gets a model without a mode type, so it is set here for
    // all rows.
    auto m = model(monitor);
    m->modeType = QStringLiteral("mode_3");
    m->vcpValues = values;
    LogCapture log;
    // Missing folders are made on the way.
    const QString base = settingFile(QStringLiteral("new/folder/export"));
    m->exportMCCS(base);
    QVERIFY(m->lastExportSucceeded());

    const QByteArray bytes = XS::readData(base + QStringLiteral(".mccs"));
    // qUncompress reads the file here, not the program's own unpack, so an error shared by its
    // writer and reader would still show.
    QCOMPARE(qUncompress(bytes), text);
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData()), quint32(text.size()));
    QCOMPARE(bytes.mid(4, 2).toHex(), QByteArray("785e")); // zlib header of level 5

    const QVariantMap data = m->exportedDataWithIndex(2);
    const QString list = QJsonDocument::fromJson(text).object().value("vcp_list").toString();
    // The filename is the last part of the path, "export", without its folders. The key stays
    // "model_1" although the index asked for is 2, which appears only as monitor_index.
    QCOMPARE(data,
             (QVariantMap{{"model_1", monitor.isEmpty() ? QStringLiteral("unknown") : monitor},
                          {"mode", "mode_3"},
                          {"filename", "export"},
                          {"parameters", list},
                          {"monitor_index", 2}}));
    QVERIFY(log.contains("[MCCSMonitorModel] Export vcpList:  \"" + list + "\""));
}

void TestSettingFile::exportReplacesAtomically()
{
    auto m = model();
    m->vcpValues = {{"F3", 4}};
    const QString base = settingFile(QStringLiteral("shared"));
    QVERIFY(TestFiles::write(base + ".mccs", "earlier file"));
    QFile held(base + ".mccs");
    // Opened but not read yet, so nothing is buffered: the readAll after the export fetches what
    // this handle's file holds by then.
    QVERIFY(held.open(QIODevice::ReadOnly));

    m->exportMCCS(base);
    QVERIFY(m->lastExportSucceeded());
    // The file was replaced as a whole, never rewritten in place: the open handle still
    // holds the earlier file.
    QCOMPARE(held.readAll(), QByteArray("earlier file"));
    auto reader = model();
    QVERIFY(reader->importMCCS(QStringLiteral("shared.mccs")));
    QCOMPARE(reader->vcpValues, m->vcpValues);
    QCOMPARE(QDir(Context::settingFilesPath()).entryList(QDir::Files),
             QStringList{"shared.mccs"}); // no temporary file left
}

// An empty blocker tells the test to write the plain file "plain" where a folder would be needed;
// any other text names a folder to create at the very path of the target.
void TestSettingFile::failedExport_data()
{
    QTest::addColumn<QString>("blocker"); // a folder made in the way
    QTest::addColumn<QString>("target");

    QTest::newRow("target is a folder") << "busy.mccs"
                                        << "busy";
    QTest::newRow("folder is a file") << ""
                                      << "plain/export";
}

void TestSettingFile::failedExport()
{
    QFETCH(QString, blocker);
    QFETCH(QString, target);

    if (blocker.isEmpty())
        QVERIFY(TestFiles::write(settingFile("plain"), "a file, not a folder"));
    else
        QVERIFY(QDir().mkpath(settingFile(blocker)));
    auto m = model();
    m->vcpValues = {{"F3", 1}};
    // A successful export comes first, so the flag must change from true to false; a flag that
    // only kept its starting value would fail.
    m->exportMCCS(settingFile("good"));
    QVERIFY(m->lastExportSucceeded());

    LogCapture log;
    m->exportMCCS(settingFile(target));
    QVERIFY(!m->lastExportSucceeded());
    QVERIFY(log.contains("[FAIL] can't write to file:"));
    // What stood in the way is still there.
    if (blocker.isEmpty())
        QCOMPARE(XS::readData(settingFile("plain")), QByteArray("a file, not a folder"));
    else
        QVERIFY(QFileInfo(settingFile(blocker)).isDir());
}

void TestSettingFile::reader_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QString>("monitor");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("line");
    QTest::addColumn<CodeValues>("values"); // what vcpValues holds afterwards
    QTest::addColumn<QString>("model1");

    // reader() puts this same list into the model before the import, so a refused row expects it
    // back untouched.
    const CodeValues kept{{"kept", 1}};
    const QString empty = "[MCCSMonitorModel] Import MCCS Error: JsonDocument is empty. Cannot "
                          "read file";
    const QString noObject = "[MCCSMonitorModel] Import MCCS Error: Document is not an object";
    const QString noGroup = "[MCCSMonitorModel] Import MCCS Error: Empty official group";
    const QString model = "[MCCSMonitorModel] Import MCCS model:  \"KX241K\"";
    const QString tooMany = "[MCCSMonitorModel] Import MCCS Error: too many items";

    QTest::newRow("plain file")
        << packed(R"({"mode":"mode_3","model":"KX241K","vcp_list":"F3:7;D5:0;4F:-99999"})")
        << "KX271K" << true << "[Import]  \"4F:-99999\""
        << CodeValues{{"F3", 7}, {"D5", 0}, {"4F", NA}} << "KX241K";
    // Traced item by item: "F3:" has no digits and gives 0, "abc" is no number and gives 0, the
    // empty items and "19" without a colon are skipped, and "10:5:6" takes the field after the
    // first colon, 5.
    QTest::newRow("odd items")
        << packed(R"({"mode":"mode_3","model":"KX241K","vcp_list":"F3:;D5:abc;;19;10:5:6;"})")
        << "KX271K" << true << "[Import]  \"19\"" << CodeValues{{"F3", 0}, {"D5", 0}, {"10", 5}}
        << "KX241K";
    // A list that has text but no usable item counts as read and empties the values, unlike the
    // empty list further down, which is refused and keeps them.
    QTest::newRow("no item with a value") << packed(R"({"model":"KX241K","vcp_list":"F3"})")
                                          << "KX271K" << true << model << CodeValues{} << "KX241K";
    // A mode or model that is not a string reads as empty text, which is reported as "unknown";
    // the list is still used.
    QTest::newRow("members of other types")
        << packed(R"({"mode":3,"model":["KX241K"],"vcp_list":"F3:1"})") << "KX271K" << true
        << "[MCCSMonitorModel] Import MCCS model:  \"\"" << CodeValues{{"F3", 1}} << "unknown";
    // KX271K belongs to group "K", so only that set counts. The model and list at the top level
    // are ignored even though they are valid.
    QTest::newRow("official, monitor's group")
        << packed(R"({"official":{"X":{"model":"KX251X+","vcp_list":"F3:2"},
                      "K":{"mode":"mode_3","model":"KX241K","vcp_list":"F3:3;D5:1"}},
                      "model":"top","vcp_list":"F3:9"})")
        << "KX271K" << true << "[MCCSMonitorModel] Import MCCS: official file with group \"K\""
        << CodeValues{{"F3", 3}, {"D5", 1}} << "KX241K";
    // An empty "official" object does not make the file official, so the top-level members are
    // read as in a plain file.
    QTest::newRow("official, empty object")
        << packed(R"({"official":{},"model":"KX241K","vcp_list":"F3:4"})") << "KX271K" << true
        << model << CodeValues{{"F3", 4}} << "KX241K";

    // A null array means no file is written, while the next row's QByteArray("") is empty but not
    // null and produces a file of zero bytes. The two must give different messages.
    QTest::newRow("missing file") << QByteArray() << "KX271K" << false << "Error: Cannot read file"
                                  << kept << "";
    QTest::newRow("empty file") << QByteArray("") << "KX271K" << false << empty << kept << "";
    // The first four bytes of the text are taken as the length, and what follows is no zlib
    // stream, so nothing is unpacked.
    QTest::newRow("plain JSON") << QByteArray(R"({"model":"KX241K","vcp_list":"F3:1"})") << "KX271K"
                                << false << empty << kept << "";
    QTest::newRow("cut stream") << packed(R"({"model":"KX241K","vcp_list":"F3:1"})").left(20)
                                << "KX271K" << false << empty << kept << "";
    // 1.5 MB that inflate to 1.5 GiB, saying so or not.
    QTest::newRow("bomb") << bomb(1500, 1500u << 20) << "KX271K" << false << empty << kept << "";
    QTest::newRow("bomb, small length")
        << bomb(1500, 100) << "KX271K" << false << empty << kept << "";
    QTest::newRow("compressed text")
        << packed("F3:1;D5:1") << "KX271K" << false << empty << kept << "";
    // This one inflates and parses as JSON, so it gets past the check for an empty document and
    // fails the next one, for an object.
    QTest::newRow("compressed array")
        << packed(R"([{"vcp_list":"F3:1"}])") << "KX271K" << false << noObject << kept << "";
    // In the rows with an unusable vcp_list the model is logged before the list is refused, which
    // is why a failing row expects the model line.
    QTest::newRow("empty vcp_list") << packed(R"({"model":"KX241K","vcp_list":""})") << "KX271K"
                                    << false << model << kept << "";
    QTest::newRow("missing vcp_list")
        << packed(R"({"model":"KX241K"})") << "KX271K" << false << model << kept << "";
    QTest::newRow("vcp_list a number")
        << packed(R"({"model":"KX241K","vcp_list":5})") << "KX271K" << false << model << kept << "";
    QTest::newRow("vcp_list an array") << packed(R"({"model":"KX241K","vcp_list":["F3:1"]})")
                                       << "KX271K" << false << model << kept << "";
    // Once a file is official there is no falling back to the top-level list: without a set for
    // the monitor's group the import fails.
    QTest::newRow("official, other groups only")
        << packed(R"({"official":{"X":{"vcp_list":"F3:2"}},"vcp_list":"F3:9"})") << "KX271K"
        << false << noGroup << kept << "";
    // A monitor without a group must not match the set stored under the empty name.
    QTest::newRow("official, monitor without group")
        << packed(R"({"official":{"K":{"vcp_list":"F3:2"},"":{"vcp_list":"F3:3"}}})")
        << "Generic 24" << false << noGroup << kept << "";
    // Any value of "official" that is not an object still marks the file as official, so its
    // top-level list stays unused.
    QTest::newRow("official: true") << packed(R"({"official":true,"vcp_list":"F3:9"})") << "KX271K"
                                    << false << noGroup << kept << "";
    QTest::newRow("official: \"yes\"") << packed(R"({"official":"yes","vcp_list":"F3:9"})")
                                       << "KX271K" << false << noGroup << kept << "";
    QTest::newRow("official, empty set") << packed(R"({"official":{"K":{}},"vcp_list":"F3:9"})")
                                         << "KX271K" << false << noGroup << kept << "";
    QTest::newRow("official, set not an object")
        << packed(R"({"official":{"K":"F3:1"},"vcp_list":"F3:9"})") << "KX271K" << false << noGroup
        << kept << "";
    // The limit of 256 items is inclusive, and repeated codes are all kept, not merged.
    QTest::newRow("256 items") << listFile("10:1", 256) << "KX271K" << true
                               << "[MCCSMonitorModel] Import MCCS vcpList:"
                               << CodeValues(256, {"10", 1}) << "KX241K";
    QTest::newRow("257 items") << listFile("10:1", 257) << "KX271K" << false << tooMany << kept
                               << "";
    // Empty items would be skipped when read, yet they count toward the limit.
    QTest::newRow("257 empty items")
        << listFile("", 257) << "KX271K" << false << tooMany << kept << "";
    // 256 semicolons separate 257 empty items, so the limit holds inside an official set as well.
    QTest::newRow("official set of 257 items")
        << packed(R"({"official":{"K":{"vcp_list":")" + QByteArray(256, ';') + R"("}}})")
        << "KX271K" << false << tooMany << kept << "";
    // 65,001 numbers, just under the limit of 65,536 values. The row that uses the array twice has
    // 130,002 and goes over it.
    const QByteArray zeros = QByteArray("0,").repeated(65000) + "0";
    QTest::newRow("many values beside the list")
        << packed(R"({"other":[)" + zeros + R"(],"model":"KX241K","vcp_list":"F3:1"})") << "KX271K"
        << true << model << CodeValues{{"F3", 1}} << "KX241K";
    QTest::newRow("too many values beside the list")
        << packed(R"({"other":[)" + zeros + "," + zeros + R"(],"vcp_list":"F3:1"})") << "KX271K"
        << false << "[FAIL] setting file refused: it holds more than 65536 values" << kept << "";
    // The string holds 40,000 commas and 40,000 opening brackets and braces, more than 65,536
    // together, so the row passes only if characters inside strings are not counted. The escaped
    // quotes check that such a quote does not end the string.
    QTest::newRow("commas in strings are no values")
        << packed(R"({"other":")" + QByteArray(",\\\",[{").repeated(20000) +
                  R"(","model":"KX241K","vcp_list":"F3:1"})")
        << "KX271K" << true << model << CodeValues{{"F3", 1}} << "KX241K";
    // The set is found because it is not empty, so its model is logged before the missing list
    // makes the import fail.
    QTest::newRow("official, set without list")
        << packed(R"({"official":{"K":{"model":"KX241K"}},"vcp_list":"F3:9"})") << "KX271K" << false
        << model << kept << "";
}

void TestSettingFile::reader()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, monitor);
    QFETCH(bool, result);
    QFETCH(QString, line);
    QFETCH(CodeValues, values);
    QFETCH(QString, model1);

    QVERIFY(TestFiles::write(settingFile("earlier.mccs"),
                             packed(R"({"model":"M","vcp_list":"10:1"})")));
    if (!file.isNull())
        QVERIFY(TestFiles::write(settingFile("case.mccs"), file));
    auto m = model(monitor);
    // A successful import first gives the model imported data, so a later failure must clear it
    // and not merely leave it empty. The values are then replaced by the marker the rows expect.
    QVERIFY(m->importMCCS("earlier.mccs"));
    m->vcpValues = {{"kept", 1}};

    // Capturing begins after the first import, so its lines cannot satisfy the checks below.
    LogCapture log;
    QCOMPARE(m->importMCCS("case.mccs"), result);
    QVERIFY2(log.contains(line), qPrintable(log.texts().join('\n')));
    QCOMPARE(m->vcpValues, values);
    const QVariantMap data = m->importedData();
    if (!result) {
        QVERIFY(data.isEmpty());
        // The list is logged only for a file that was accepted.
        QVERIFY(!log.contains("Import MCCS vcpList"));
        return;
    }
    QCOMPARE(data.value("model_1"), QVariant(model1));
    QCOMPARE(data.value("filename"), QVariant("case.mccs"));
    // The four entries are mode, parameters, model_1 and filename; monitor_index exists only on
    // the exported side.
    QCOMPARE(data.size(), 4);
}

void TestSettingFile::longTextsLoggedInPart_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<CodeValues>("values");

    // A MiB of the digit 7 overflows an int and reads as 0 when used as a value, but is kept at
    // full length when used as a code.
    const QByteArray megabyte(1 << 20, '7');
    QTest::newRow("a long value") << packed(R"({"model":"KX241K","vcp_list":"F3:)" + megabyte +
                                            R"(;D5:1"})")
                                  << CodeValues{{"F3", 0}, {"D5", 1}};
    QTest::newRow("a long code") << packed(R"({"model":"KX241K","vcp_list":")" + megabyte +
                                           R"(:1"})")
                                 << CodeValues{{QString::fromLatin1(megabyte), 1}};
    QTest::newRow("a long model and mode") << packed(R"({"mode":")" + megabyte + R"(","model":")" +
                                                     megabyte + R"(","vcp_list":"F3:1"})")
                                           << CodeValues{{"F3", 1}};
}

// Read as ever, but no log line holds more than the start of a long text and its length.
void TestSettingFile::longTextsLoggedInPart()
{
    QFETCH(QByteArray, file);
    QFETCH(CodeValues, values);

    QVERIFY(TestFiles::write(settingFile("long.mccs"), file));
    auto m = model();
    LogCapture log;
    QVERIFY(m->importMCCS("long.mccs"));
    QCOMPARE(m->vcpValues, values);
    // The quick look logs the model name as well, so it runs under the same capture and its lines
    // fall under the limit below.
    QVERIFY(MCCSMonitorManager::getModelNameFromMCCS("long.mccs").size() > 0);
    QVERIFY(log.contains(" characters)"));
    for (const QString &text : log.texts())
        QVERIFY2(text.size() < 1024, qPrintable(text.left(300)));
}

void TestSettingFile::inflateBound_data()
{
    QTest::addColumn<QByteArray>("framed");
    QTest::addColumn<bool>("read");
    // 1000 bytes is exactly the bound that the test passes for these rows, so one more byte must
    // tip the result.
    const QByteArray atBound(1000, 'a');
    QTest::newRow("at the bound") << packed(atBound) << true;
    QTest::newRow("a byte past") << packed(atBound + 'a') << false;
    QTest::newRow("past, with a small length") << restated(packed(atBound + 'a'), 10) << false;
    // States 1001 bytes but inflates to two. It must be read: the bound applies to what really
    // comes out, not to what the length claims.
    QTest::newRow("claims to be past") << restated(packed("{}"), 1001) << true;
    QTest::newRow("small length, within") << restated(packed(atBound), 1) << true;
    QTest::newRow("no length") << restated(packed(atBound), 0) << true;
    // Takes off the four checksum bytes and two bytes of compressed data, so the stream never
    // reaches its end.
    QTest::newRow("cut short") << packed(atBound).chopped(6) << false;
    QTest::newRow("length only") << QByteArray(4, '\0') << false;
    // Larger than a step of the inflation.
    QTest::newRow("zeros, 3 MiB") << bomb(3, 3u << 20) << true;
}

// The bound on what a setting file inflates to; a bound of 1000 bytes here.
void TestSettingFile::inflateBound()
{
    QFETCH(QByteArray, framed);
    QFETCH(bool, read);
    // The zeros row gets a bound of 3 << 20 = 3145728 bytes, exactly the size of its text, so it
    // too is read right at the bound.
    const qint64 bound = qstrcmp(QTest::currentDataTag(), "zeros, 3 MiB") == 0 ? 3 << 20 : 1000;
    const QByteArray text = MCCSFile::unpack(framed, bound);
    QCOMPARE(!text.isEmpty(), read);
    // qUncompress serves as the second reader. It is given the true length, because several rows
    // state a false one.
    if (read)
        QCOMPARE(text, qUncompress(restated(framed, quint32(text.size()))));
}

// A 1.5 MB bomb, whether or not its length says what it inflates to, stops at the bound: the
// program grows by little more than the bound, not by the 1.5 GiB the stream would give.
void TestSettingFile::bombTakesLittleMemory()
{
    SKIP_CHILD_UNDER_TSAN();
    // A separate process keeps the memory used by earlier tests out of the figures.
    const ChildProcess::Result child = ChildProcess::runSelf(QStringLiteral("--inflate-child"));
    QVERIFY2(child.ok(), child.err.constData());
    const QList<QByteArray> grown = child.out.trimmed().split(' ');
    QCOMPARE(grown.size(), 2);
    const qint64 honest = grown.at(0).toLongLong();
    const qint64 hidden = grown.at(1).toLongLong();
    // Stands before the sanitizer's skip, so the refusal of both bombs is still tested where
    // memory cannot be measured.
    QVERIFY2(honest >= 0 && hidden >= 0, "a bomb was accepted");
#if defined(UNDER_ADDRESS_SANITIZER)
    QSKIP("resident memory is not measured under AddressSanitizer");
#endif
    // A few MiB at most, far below the bound on what a file may inflate to.
    for (const qint64 grew : {honest, hidden})
        QVERIFY2(grew < 4 * 1024, qPrintable(QString("grew by %1 KiB").arg(grew)));
}

// The row names are passed to the child as they are and select the crafted list there, so renaming
// a row means renaming it in the child's code as well.
void TestSettingFile::craftedLists_data()
{
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("values"); // as the child prints them

    QTest::newRow("colons after an item") << true << QByteArray("F3/2=7");
    // One item with an empty code and an empty value: no characters, length 0, value 0.
    QTest::newRow("colons alone") << true << QByteArray("/0=0");
    QTest::newRow("colons in every item") << true << QByteArray("10/2=1 ").repeated(256).trimmed();
    QTest::newRow("a long value") << true << QByteArray("F3/2=0");
    QTest::newRow("a long code") << true << QByteArray("AAAAAAAA/60000000=1");
    QTest::newRow("semicolons") << false << QByteArray();
    QTest::newRow("values beside the list") << false << QByteArray();
}

// Lists of some 60 MB in files of a few dozen KB: each is read as its items say, or refused,
// and the import grows by a few times the inflated text at most.
void TestSettingFile::craftedLists()
{
    QFETCH(bool, read);
    QFETCH(QByteArray, values);
    SKIP_CHILD_UNDER_TSAN();

    const ChildProcess::Result child =
        ChildProcess::run(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--crafted-child"), QTest::currentDataTag()});
    QVERIFY2(child.ok(), child.err.right(2000).constData());
    const QList<QByteArray> report = child.out.split(' ');
    // Four fields come first: result, inflated size, growth and time. A refused file has nothing
    // after them, and what follows for an accepted one is joined again for the comparison.
    QVERIFY2(report.size() >= 4, child.out.constData());
    qInfo() << "inflated KiB, peak growth KiB, ms:" << report.mid(1, 3);
    QCOMPARE(report.at(0).toInt() == 1, read);
    QCOMPARE(report.mid(4).join(' '), values);
#if defined(UNDER_ADDRESS_SANITIZER)
    QSKIP("resident memory is not measured under AddressSanitizer");
#endif
    // Both figures are in KiB. A text of about 58,593 KiB allows a growth of 4 * 58,593 + 8,192 =
    // 242,564 KiB.
    const qint64 inflated = report.at(1).toLongLong();
    const qint64 grew = report.at(2).toLongLong();
    // A few MiB above that are the allocator's own.
    QVERIFY2(grew <= 4 * inflated + 8 * 1024, qPrintable(QString("grew by %1 KiB").arg(grew)));
}

void TestSettingFile::programFileByPython()
{
    auto m = model();
    // The accented letter, the Chinese character and the quotes check the UTF-8 encoding and the
    // escaping in JSON.
    m->setModelName(QStringLiteral("KX271K \u00fc\u4e2d \"quoted\""));
    // These are the limits of a 32-bit int. The smallest is written as a subtraction because
    // 2147483648 on its own does not fit an int.
    m->vcpValues = {{"F3", 1}, {"4F", NA}, {"10", 2147483647}, {"12", -2147483647 - 1}};
    const QString path = settingFile("out");
    m->exportMCCS(path);
    QVERIFY(m->lastExportSucceeded());

    // Each failed assert ends Python with an error, which runPython returns as false. Compressing
    // again at level 5 must give identical bytes, and sorted keys must give the same text. The
    // final dump escapes non-ASCII characters, so the output does not depend on the terminal's
    // encoding.
    const QString script = QStringLiteral(R"(
import json, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
(length,) = struct.unpack('>I', data[:4])
text = zlib.decompress(data[4:])
assert length == len(text), (length, len(text))
assert data[4:] == zlib.compress(text, 5), 'not the zlib stream of level 5'
obj = json.loads(text.decode('utf-8'))
expected = json.dumps(obj, indent=4, sort_keys=True, ensure_ascii=False) + '\n'
assert text.decode('utf-8') == expected, 'not indented JSON in key order'
sys.stdout.write(json.dumps(obj))
)");
    QByteArray out;
    QVERIFY(runPython(script, {path + ".mccs"}, &out));
    QCOMPARE(QJsonDocument::fromJson(out).object(),
             (QJsonObject{{"mode", "mode_3"},
                          {"model", m->modelName()},
                          {"vcp_list", "F3:1;4F:-99999;10:2147483647;12:-2147483648"}}));
}

void TestSettingFile::pythonFileByProgram_data()
{
    QTest::addColumn<QString>("hint"); // "exact" or a stated length
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("json");

    const QString json =
        R"({"vcp_list": "F3:2;4E:-99999;D5:1", "model": "KX27\u00fc", "mode": "mode_3"})";
    QTest::newRow("level 9, keys unordered") << "exact" << 9 << json;
    QTest::newRow("stated length 0") << "0" << 5 << json;
    QTest::newRow("stated length too small") << "7" << 1 << json;
    // 4294967295 is the largest length the four bytes can state. None of the false lengths may
    // keep a small file from being read.
    QTest::newRow("stated length far too large") << "4294967295" << 5 << json;
}

void TestSettingFile::pythonFileByProgram()
{
    QFETCH(QString, hint);
    QFETCH(int, level);
    QFETCH(QString, json);

    // Python keeps the keys in the order given, not sorted, and writes the umlaut as an escape, so
    // the program meets JSON laid out differently from its own.
    const QString script = QStringLiteral(R"(
import json, struct, sys, zlib
text = json.dumps(json.loads(sys.argv[4])).encode('utf-8')
length = len(text) if sys.argv[2] == 'exact' else int(sys.argv[2])
with open(sys.argv[1], 'wb') as f:
    f.write(struct.pack('>I', length) + zlib.compress(text, int(sys.argv[3])))
)");
    QVERIFY(runPython(script, {settingFile("py.mccs"), hint, QString::number(level), json}));

    auto m = model();
    QVERIFY(m->importMCCS("py.mccs"));
    QCOMPARE(m->vcpValues, (CodeValues{{"F3", 2}, {"4E", NA}, {"D5", 1}}));
    QCOMPARE(m->importedData().value("model_1"), QVariant(QStringLiteral("KX27\u00fc")));
    // The quick look must find the same model name as the full import.
    QCOMPARE(MCCSMonitorManager::getModelNameFromMCCS("py.mccs"), QStringLiteral("KX27\u00fc"));
}

void TestSettingFile::quickLook_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("line");

    QTest::newRow("plain file") << packed(R"({"model":"KX241K","vcp_list":"F3:1"})") << "KX241K"
                                << "[MCCSMonitorManager] getModelNameFromMCCS:  \"KX241K\"";
    QTest::newRow("empty model") << packed(R"({"vcp_list":"F3:1"})") << ""
                                 << "[MCCSMonitorManager] getModelNameFromMCCS:  \"\"";
    QTest::newRow("model not text") << packed(R"({"model":17})") << ""
                                    << "[MCCSMonitorManager] getModelNameFromMCCS:  \"\"";
    // The quick look considers only the top-level model and does not search the groups of an
    // official file, so the name is empty.
    QTest::newRow("official file") << packed(R"({"official":{"K":{"model":"KX241K"}}})") << ""
                                   << "[MCCSMonitorManager] getModelNameFromMCCS:  \"\"";
    QTest::newRow("missing file") << QByteArray() << ""
                                  << "Error: Cannot read file";
    QTest::newRow("plain JSON")
        << QByteArray(R"({"model":"KX241K"})") << ""
        << "[MCCSMonitorManager] Import MCCS Error: JsonDocument is empty. Cannot read file";
    QTest::newRow("compressed array")
        << packed(R"(["KX241K"])") << ""
        << "[MCCSMonitorManager] Import MCCS Error: Document is not an object";
}

void TestSettingFile::quickLook()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, model);
    QFETCH(QString, line);

    if (!file.isNull())
        QVERIFY(TestFiles::write(settingFile("look.mccs"), file));
    LogCapture log;
    // No monitor or model object is involved. Each failure gives an empty name, so only the log
    // line tells a missing file from a broken one or from one without a model.
    QCOMPARE(MCCSMonitorManager::getModelNameFromMCCS("look.mccs"), model);
    QVERIFY2(log.contains(line), qPrintable(log.texts().join('\n')));
}

void TestSettingFile::modeSchema()
{
    auto m = model();
    // Leftovers are planted in both lists: loading a schema must replace the old save codes and
    // also drop the values already read.
    m->vcpValues = {{"F3", 1}};
    m->saveCodes = {{"old", 0}};
    LogCapture log;
    m->loadModeVCPSchema();
    QCOMPARE(m->saveCodes, kMode3);
    QVERIFY(m->vcpValues.isEmpty());
    QVERIFY(log.contains("[MCCSMonitorModel] load mode file from preload list"));
}

void TestSettingFile::missingModeSchema_data()
{
    QTest::addColumn<QString>("modeType");
    QTest::newRow("no mode type") << "";
    QTest::newRow("unknown mode type") << "mode_9";
}

void TestSettingFile::missingModeSchema()
{
    QFETCH(QString, modeType);
    auto m = model();
    m->modeType = modeType;
    // The planted code must be gone afterwards, so a schema that cannot be found clears the list
    // and does not leave the previous one in force.
    m->saveCodes = {{"old", 0}};
    LogCapture log;
    m->loadModeVCPSchema();
    QVERIFY(m->saveCodes.isEmpty());
    QVERIFY(log.contains("[MCCSMonitorModel] load mode file error:  \"KX271K\""));

    // Nothing to export, and a file without codes is refused.
    m->exportMCCS(settingFile("empty"));
    QVERIFY(m->lastExportSucceeded());
    // The export wrote an empty vcp_list, which counts as a success there but is refused on
    // import.
    QVERIFY(!m->importMCCS("empty.mccs"));
}

void TestSettingFile::schemaDefaults_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("def");

    QTest::newRow("number") << R"(code="0xF3" default="12")"
                            << "F3" << 12;
    QTest::newRow("negative") << R"(code="0x1A" default="-5")"
                              << "1A" << -5;
    QTest::newRow("NA") << R"(code="0x4F" default="NA")"
                        << "4F" << NA;
    // An empty or missing default means no value, just like "NA", whereas other text that is not a
    // decimal number becomes 0. The comparison with "NA" is case-sensitive.
    QTest::newRow("empty") << R"(code="0x4F" default="")"
                           << "4F" << NA;
    QTest::newRow("missing") << R"(code="0x4F")"
                             << "4F" << NA;
    QTest::newRow("text") << R"(code="0x10" default="abc")"
                          << "10" << 0;
    QTest::newRow("na is text") << R"(code="0x10" default="na")"
                                << "10" << 0;
    QTest::newRow("hex is text") << R"(code="0x10" default="0x10")"
                                 << "10" << 0;
    // Only the lower-case prefix is removed, and it is removed wherever it occurs: "0x0x10"
    // becomes "10" while "0X10" stays whole.
    QTest::newRow("0X stays") << R"(code="0X10" default="1")"
                              << "0X10" << 1;
    QTest::newRow("every 0x goes") << R"(code="0x0x10" default="1")"
                                   << "10" << 1;
    // An element without a code is still stored, under an empty code.
    QTest::newRow("no code") << R"(default="1")"
                             << "" << 1;
}

void TestSettingFile::schemaDefaults()
{
    QFETCH(QString, attributes);
    QFETCH(QString, code);
    QFETCH(int, def);

    auto m = model();
    m->saveCodes.clear();
    QXmlStreamReader xml("<VCPList><SaveCode " + attributes + "/></VCPList>");
    // getVCPCodeFromSchema expects the reader to stand on the VCPList element already, so it is
    // moved there first.
    xml.readNextStartElement();
    m->getVCPCodeFromSchema(xml);
    QCOMPARE(m->saveCodes, (CodeValues{{code, def}}));
}

void TestSettingFile::schemaStructure_data()
{
    QTest::addColumn<QString>("body"); // inside VCPList
    QTest::addColumn<CodeValues>("codes");
    QTest::addColumn<QString>("warning");

    QTest::newRow("text and comments")
        << "\n  <!-- picture -->\n  <SaveCode code=\"0x10\" default=\"1\"></SaveCode>text"
           "<SaveCode code=\"0x12\" default=\"2\"/>"
        << CodeValues{{"10", 1}, {"12", 2}} << "";
    // The body closes its list and opens a second one, whose code 12 must not be read: parsing
    // stops at the end of the first list.
    QTest::newRow("end of list")
        << "<SaveCode code=\"0x10\" default=\"1\"/></VCPList><VCPList><SaveCode code=\"0x12\"/>"
        << CodeValues{{"10", 1}} << "";
    // A foreign element ends the parsing. Code 10 before it is kept and code 12 after it is never
    // reached.
    QTest::newRow("foreign element")
        << "<SaveCode code=\"0x10\" default=\"1\"/><Other/><SaveCode code=\"0x12\"/>"
        << CodeValues{{"10", 1}} << "[MCCSMonitorModel] parse mode file format error  \"Other\"";
    // The outer element was stored before the inner one was met, so its code remains although the
    // format is reported as wrong.
    QTest::newRow("nested element")
        << "<SaveCode code=\"0x10\" default=\"1\"><Inner/></SaveCode>" << CodeValues{{"10", 1}}
        << "[MCCSMonitorModel] parse mode file format error  \"Inner\"";
}

void TestSettingFile::schemaStructure()
{
    QFETCH(QString, body);
    QFETCH(CodeValues, codes);
    QFETCH(QString, warning);

    auto m = model();
    m->saveCodes.clear();
    QXmlStreamReader xml("<Root><VCPList>" + body + "</VCPList></Root>");
    // The first call enters Root and the second VCPList. Root is there so that a body with two
    // lists is still one well-formed document.
    xml.readNextStartElement();
    xml.readNextStartElement();
    QCOMPARE(xml.name(), QLatin1String("VCPList"));
    LogCapture log;
    m->getVCPCodeFromSchema(xml);
    QCOMPARE(m->saveCodes, codes);
    // Checked both ways: a row without an expected warning must not log a format error at all.
    QCOMPARE(log.contains("parse mode file format error"), !warning.isEmpty());
    if (!warning.isEmpty())
        QVERIFY2(log.contains(warning), qPrintable(log.texts().join('\n')));
}

int main(int argc, char **argv)
{
    // Decided before the application object exists, because a child must not run the tests again
    // and the crafted child creates its own application.
    if (ChildProcess::isChild(argc, argv))
        return childMain(argv[1], argc, argv);
    QGuiApplication app(argc, argv);
    TestSettingFile tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_settingfile.moc"
