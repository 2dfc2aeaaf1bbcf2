/*
 * Drives the monitor manager against simulated monitors and checks what reaches them, down to the
 * order of the single writes. A test places monitors on the simulated bus, calls enumerate(),
 * triggers an operation, and then compares the recorded bus calls, the signals and the log. Long
 * operations run on pool threads and report through signals on the manager's thread, so tests have
 * to run the event loop before they see the end. init() installs a new simulated system, an empty
 * setting-files folder and a new manager each time, and enumerate() discards its own bus calls and
 * sleeps, so the records show only what the test caused.
 */
#include <logcapture.h>
#include <monitorworld.h>
#include <osfixture.h>
#include <testsettingfiles.h>

#include <context.h>
#include <mccsfile.h>
#include <mccsmonitormanager.h>
#include <mccsplugin.h>
#include <sim/simmonitorbus.h>
#include <xs.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QTranslator>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

// Makes the statically linked QML module known to the engines that singleton() and modulePlugin()
// create.
Q_IMPORT_QML_PLUGIN(MccsPlugin)

using namespace MonitorWorld;
using Bus = SimMonitorBus;
using CodeValues = MCCSMonitorModel::CodeValues;
using Sleeps = QList<qint64>;
using Writes = QList<QPair<int, int>>;

namespace {

// Real milliseconds. It bounds how long a failing test can hang; a passing one goes on as soon as
// its condition holds.
constexpr int kTimeout = 10000;

// The 27 codes of "mode_3" that the models' extension schemas list, in schema order.
const QList<int> kWrittenCodes = {0xF3, 0xD5, 0x4D, 0x7A, 0x89, 0x19, 0x10, 0x12, 0x87,
                                  0x72, 0x16, 0x18, 0x1A, 0x14, 0x59, 0x5A, 0x5B, 0x5C,
                                  0x5D, 0x5E, 0xF0, 0xEA, 0xFE, 0xFF, 0xFD, 0x86, 0xFB};
// The waits after those writes: D5, 4D, 7A, 72 and 86.
const Sleeps kFileDelays = {100, 200, 100, 150, 2000};

// The successful writes of one monitor as (code, value).
Writes writesOf(const QList<Bus::Call> &calls, int monitor)
{
    Writes out;
    for (const Bus::Call &c : calls) {
        if (c.request == Bus::SetVcp && c.ok && c.monitor == monitor)
            out.append({c.code, int(c.value)});
    }
    return out;
}

// Exports take the name without ".mccs", since the manager appends it; for a file on disk the
// suffix belongs in the name.
QString settingFile(const QString &name)
{
    return Context::settingFilesPath() + QLatin1Char('/') + name;
}

// Stores the bytes as given, without packing them, so that a test can also plant a damaged file.
bool writeSettingFile(const QString &name, const QByteArray &bytes)
{
    return XS::saveData(settingFile(name), bytes);
}

// A setting file of the KX271K whose list holds count items, each the text item.
QByteArray listFile(const QByteArray &item, qsizetype count)
{
    return TestSettingFiles::withList(R"("model":"KX271K",)", item, count);
}

// Waits in real time for a condition another thread makes true.
template <typename F>
bool waitUntil(F condition, int timeoutMs = kTimeout)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

class TestMCCSMonitorManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void enumeration_data();
    void enumeration();
    void absentIndex();
    void reenumeration();
    void modelInUseOutlivesEnumeration();
    void exportAndPreview();
    void keepAndDiscard();
    void damagedFile_data();
    void damagedFile();
    void fileValuesChecked_data();
    void fileValuesChecked();
    void gamerValueChecked_data();
    void gamerValueChecked();
    void previewFailures_data();
    void previewFailures();
    void previewWithSomeWritesFailed();
    void colourModes_data();
    void colourModes();
    void colourModeFromAnotherThread();
    void controllerStatus_data();
    void controllerStatus();
    void shortOperations();
    void blinking();
    void exportFailures();
    void destructionWaitsForPreview();
    void singleton();
    void modulePlugin();

private:
    // Fetched through m_os each time, because init() replaces the simulated system and a stored
    // reference would go stale.
    Bus &bus() { return m_os.world->monitorBus(); }
    // One enumeration, to its end.
    bool enumerate();
    // Exports monitor 0 as "<name>.mccs" into the setting-files folder.
    bool exportFirst(const QString &name);
    // Previews and waits for the end; the signal that ended it.
    QString previewAndWait(const QString &file, int gamer, int idx);

    // Declared before the manager so that it is destroyed after it; a running sequence still needs
    // the simulated bus and sleeper.
    OsFixture m_os;
    std::unique_ptr<MCCSMonitorManager> m_manager;
};

void TestMCCSMonitorManager::initTestCase()
{
    // These tables are static and shared by all managers, so loading them once serves every test.
    MCCSMonitorManager::loadModelMappingTable();
    MCCSMonitorManager::loadSupportModelList();
    // Tests that hold one sequence while another runs need two pool threads.
    QThreadPool::globalInstance()->setMaxThreadCount(
        qMax(4, QThreadPool::globalInstance()->maxThreadCount()));
}

void TestMCCSMonitorManager::init()
{
    // Installed before the manager is made, so that the manager works on the simulated system from
    // the start.
    m_os = OsFixture::install();
    QDir(Context::settingFilesPath()).removeRecursively();
    QVERIFY(QDir().mkpath(Context::settingFilesPath()));
    // The flag lives in a process-wide object, and the colour mode tests leave it set.
    Context::instance()->setMonitorBusy(false);
    m_manager = std::make_unique<MCCSMonitorManager>(nullptr);
}

void TestMCCSMonitorManager::cleanup()
{
    // The destructor waits for running sequences, so after this line nothing uses the folder that
    // is removed next.
    m_manager.reset();
    QDir(Context::settingFilesPath()).removeRecursively();
}

bool TestMCCSMonitorManager::enumerate()
{
    QSignalSpy done(m_manager.get(), &MCCSMonitorManager::displayInfoCompleted);
    m_manager->requestDisplayInfo();
    // wait() reports only signals that arrive while it waits; the second condition accepts one
    // that came earlier. A failed enumeration is not watched for and shows as a timeout.
    if (!done.wait(kTimeout) && done.isEmpty())
        return false;
    // Enumerating talks to the monitors too. Clearing calls and sleeps here lets tests compare
    // against exact lists.
    bus().clearCalls();
    m_os.sleeper->clear();
    return true;
}

bool TestMCCSMonitorManager::exportFirst(const QString &name)
{
    // Exporting is synchronous: the file is there, or is known to have failed, when the call
    // returns.
    m_manager->exportMCCS(settingFile(name), 0);
    return QFileInfo::exists(settingFile(name + QStringLiteral(".mccs")));
}

// The names of the signals are strung together, so a preview that ends twice returns something
// like "fileDamagedmonitorHandleError" and fails the caller's comparison. An empty result means
// that no signal came within the timeout.
QString TestMCCSMonitorManager::previewAndWait(const QString &file, int gamer, int idx)
{
    QString end;
    QEventLoop ended;
    QList<QMetaObject::Connection> connections;
    auto on = [&](auto signal, const char *name) {
        // With the test object as context, the lambda runs on the test's thread even if the signal
        // comes from a worker, so the string needs no lock.
        connections.append(connect(m_manager.get(), signal, this, [&end, &ended, name] {
            end += QLatin1String(name);
            ended.quit();
        }));
    };
    on(&MCCSMonitorManager::previewCompleted, "previewCompleted");
    on(&MCCSMonitorManager::fileDamaged, "fileDamaged");
    on(&MCCSMonitorManager::monitorHandleError, "monitorHandleError");
    m_manager->preview(file, gamer, idx);
    QTimer::singleShot(kTimeout, &ended, &QEventLoop::quit);
    // The end may already have been reported inside preview(). A quit() before exec() has no
    // effect, so entering the loop then would wait for the whole timeout.
    if (end.isEmpty())
        ended.exec();
    // Nothing else follows.
    QCoreApplication::processEvents();
    // The lambdas refer to local variables; left connected, they would write to a dead stack frame
    // at the next preview.
    for (const auto &c : std::as_const(connections))
        disconnect(c);
    return end;
}

void TestMCCSMonitorManager::enumeration_data()
{
    QTest::addColumn<QList<SimMonitor>>("monitors");
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QStringList>("supported"); // getDisplayModelByIdx
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QStringList>("serials");

    QTest::newRow("no monitor") << QList<SimMonitor>{} << QStringList{} << QStringList{}
                                << QStringList{} << QStringList{};
    QTest::newRow("one supported")
        << QList<SimMonitor>{kx("KX271K", "4b11", "VLM0000001")} << QStringList{"KX271K"}
        << QStringList{"KX271K"} << QStringList{"DP1"} << QStringList{"VLM0000001"};
    // An unsupported monitor keeps its place in the table, with its name and serial number, but it
    // has no known port, no colour modes and no controller support.
    QTest::newRow("supported and unsupported")
        << QList<SimMonitor>{kx("KX271K", "4b11", "VLM0000001"),
                             kx("Generic 24", "ffff", "GEN0000002")}
        << QStringList{"KX271K", "Generic 24"} << QStringList{"KX271K", ""}
        << QStringList{"DP1", "unknown"} << QStringList{"VLM0000001", "GEN0000002"};
}

void TestMCCSMonitorManager::enumeration()
{
    QFETCH(QList<SimMonitor>, monitors);
    QFETCH(QStringList, models);
    QFETCH(QStringList, supported);
    QFETCH(QStringList, ports);
    QFETCH(QStringList, serials);

    // Without monitors no display is added either, so the enumeration meets a system with nothing
    // attached and must still complete.
    if (!monitors.isEmpty())
        addDisplay(*m_os.world, monitors);
    QStringList order;
    QList<QThread *> threads;
    // All three signals feed one list, which makes their order and an unexpected "failed" visible
    // in a single comparison.
    for (auto [signal, name] : {std::pair{&MCCSMonitorManager::modelListChanged, "list"},
                                std::pair{&MCCSMonitorManager::displayInfoCompleted, "done"},
                                std::pair{&MCCSMonitorManager::displayInfoFailed, "failed"}}) {
        // The name is copied explicitly because not every language version lets a lambda capture a
        // structured binding directly.
        connect(m_manager.get(), signal, this, [&order, &threads, name = name] {
            order.append(QLatin1String(name));
            threads.append(QThread::currentThread());
        });
    }
    LogCapture log;
    m_manager->requestDisplayInfo();
    // The list of names must be renewed before completion is announced, so that whoever reacts to
    // the completion already reads the new names.
    QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{"list", "done"}), kTimeout);
    // The work runs elsewhere, but both signals must arrive on the manager's thread, which is the
    // test's.
    QCOMPARE(threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
    QVERIFY(log.contains("[MCCSMonitorManager] requestDisplayInfo called, monitor count:  " +
                         QString::number(models.size())));

    QCOMPARE(m_manager->getDisplayNumber(), models.size());
    QCOMPARE(m_manager->modelList(), models);
    QCOMPARE(m_manager->property("modelList").toStringList(), models);
    for (int i = 0; i < models.size(); ++i) {
        QCOMPARE(m_manager->modelName(i), models.at(i));
        QCOMPARE(m_manager->getDisplayModelByIdx(i), supported.at(i));
        QCOMPARE(
            m_manager->getModelAndPortByIdx(i),
            (QVariantMap{{"model_1", models.at(i)}, {"port", ports.at(i)}, {"monitor_index", i}}));
        QCOMPARE(m_manager->getSerialNumber(i), serials.at(i));
        const bool isSupported = !supported.at(i).isEmpty();
        QCOMPARE(m_manager->isSupportOrbdial(i), isSupported);
        QCOMPARE(m_manager->isSupportAutoGameMode(i), isSupported);
        const QStringList modes = isSupported ? QStringList{"FPS1",   "FPS2",   "FPS3",  "Gamer1",
                                                            "Gamer2", "Gamer3", "Movie", "Standard"}
                                              : QStringList{};
        QCOMPARE(m_manager->getColorModeListByIdx(i), modes);
    }
    QCOMPARE(m_manager->liveModelCount(), models.size());

    QSignalSpy listChanged(m_manager.get(), &MCCSMonitorManager::modelListChanged);
    // Asking for an update announces the list once even though nothing in it has changed.
    m_manager->updateModelList();
    QCOMPARE(listChanged.size(), 1);
    QCOMPARE(m_manager->modelList(), models);
}

void TestMCCSMonitorManager::absentIndex()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    // With one monitor the only valid index is 0, so these are its neighbours on both sides.
    for (int idx : {-1, 1}) {
        QCOMPARE(m_manager->modelName(idx), QString());
        QCOMPARE(m_manager->getDisplayModelByIdx(idx), QString());
        QCOMPARE(m_manager->getColorModeListByIdx(idx), QStringList());
        QCOMPARE(m_manager->getModelAndPortByIdx(idx), QVariantMap());
        QCOMPARE(m_manager->getSerialNumber(idx), QString());
        QCOMPARE(m_manager->getVCPMode(idx), -1);
        QVERIFY(!m_manager->isSupportOrbdial(idx));
        QVERIFY(!m_manager->isSupportAutoGameMode(idx));
        QVERIFY(!m_manager->getOrbdialStatusInternal(idx));
        QVERIFY(!m_manager->getSyncOrbdialModeInternal(idx));
        QVERIFY(!m_manager->checkMonitorIsIdleInternal(idx));
        // These four return nothing. That they did nothing is shown after the loop, by a bus
        // without calls and a folder without the file.
        m_manager->changeVCPMode(24, idx);
        m_manager->saveGaming(24, idx);
        m_manager->setOrbdialGamerMode(24, idx);
        m_manager->exportMCCS(settingFile(QStringLiteral("absent")), idx);
        // Created only now, so it counts the one error that blinkDisplay() reports for this index.
        QSignalSpy error(m_manager.get(), &MCCSMonitorManager::monitorHandleError);
        QVERIFY(!m_manager->blinkDisplay(idx));
        QCOMPARE(error.size(), 1);
    }
    QVERIFY(bus().calls().isEmpty());
    QVERIFY(!QFileInfo::exists(settingFile(QStringLiteral("absent.mccs"))));
    QVERIFY(m_manager->getExportedData().isEmpty());
}

void TestMCCSMonitorManager::reenumeration()
{
    addDisplay(*m_os.world, {kx("KX271K"), kx("KX251X+", "5801")});
    QVERIFY(enumerate());
    QCOMPARE(m_manager->liveModelCount(), 2);

    // The table is empty from the start of an enumeration; the names stay until its end.
    QSignalSpy done(m_manager.get(), &MCCSMonitorManager::displayInfoCompleted);
    m_manager->requestDisplayInfo();
    // Checked before the event loop runs again, so the end of the enumeration cannot have been
    // handled yet.
    QCOMPARE(m_manager->getDisplayNumber(), 0);
    QCOMPARE(m_manager->modelList(), (QStringList{"KX271K", "KX251X+"}));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kTimeout);
    QCOMPARE(m_manager->getDisplayNumber(), 2);
    // The replaced models are gone.
    QCOMPARE(m_manager->liveModelCount(), 2);

    // clear() takes the monitors off the bus, whereas clearCalls() only forgets the recorded
    // calls.
    bus().clear();
    addDisplay(*m_os.world, {kx("KX251X+", "5801")});
    QVERIFY(enumerate());
    QCOMPARE(m_manager->modelList(), QStringList{"KX251X+"});
    QCOMPARE(m_manager->liveModelCount(), 1);
}

void TestMCCSMonitorManager::modelInUseOutlivesEnumeration()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    QVERIFY(exportFirst(QStringLiteral("held")));

    // The preview waits in its longest delay while an enumeration is asked for.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    // The hook runs on the thread of the sequence, in place of the sleep, so blocking here freezes
    // the preview while the test goes on.
    m_os.sleeper->setHook([&, released](qint64 ms) {
        if (ms == 2000) {
            holding = true;
            released.wait();
        }
    });
    QStringList order;
    connect(m_manager.get(), &MCCSMonitorManager::previewCompleted, this,
            [&order] { order.append("preview"); });
    connect(m_manager.get(), &MCCSMonitorManager::displayInfoCompleted, this,
            [&order] { order.append("enumeration"); });
    m_manager->preview(QStringLiteral("held.mccs"), 24, 0);
    // The preview must have reached its long wait before the enumeration is asked for, or the two
    // could run in the other order.
    QVERIFY(waitUntil([&] { return holding.load(); }));

    m_manager->requestDisplayInfo();
    // Two counts tell the story: the table is emptied at once, while the model stays alive because
    // the preview still holds it.
    QCOMPARE(m_manager->getDisplayNumber(), 0);
    QCOMPARE(m_manager->liveModelCount(), 1); // out of the table, still in use

    // The enumeration waits for the preview, which ends with the picture restored; then
    // the old model goes.
    release.set_value();
    QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{"preview", "enumeration"}), kTimeout);
    m_os.sleeper->setHook({});
    // The preview was cut off from the table halfway, yet it still had to switch the picture back
    // on through the model it held.
    QVERIFY(!bus().monitor(0).blanked);
    Writes blanking;
    // 0xF6 blanks the picture with 1 and restores it with 0. Exactly one pair in this order shows
    // that the enumeration did not disturb the preview.
    for (const auto &write : writesOf(bus().calls(), 0)) {
        if (write.first == 0xF6)
            blanking.append(write);
    }
    QCOMPARE(blanking, (Writes{{0xF6, 1}, {0xF6, 0}}));
    // Retried, since the old model may be released a little after the completion signal.
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->liveModelCount(), 1, kTimeout);
    QCOMPARE(m_manager->getDisplayNumber(), 1);
}

void TestMCCSMonitorManager::exportAndPreview()
{
    // The first monitor's settings differ from the defaults in every code.
    SimMonitor first = kx("KX271K", "4b11", "VLM0000001");
    // Shifts each value by 3 to 7 and sets the maximum to 300. For the brightness, 0x10 is 16 and
    // 16 % 5 is 1, so the default of 90 becomes 94. A default written by mistake would therefore
    // be noticed.
    for (int code : kWrittenCodes)
        first.setFeature(code, first.value(code) + 3 + quint32(code % 5), 300);
    addDisplay(*m_os.world, {first, kx("KX251X+", "5801", "VLM0000002")});
    QVERIFY(enumerate());

    LogCapture log;
    m_manager->exportMCCS(settingFile(QStringLiteral("shared")), 0);
    // One read for each code the model has; the two codes added below appear in the file but are
    // not read.
    QCOMPARE(bus().calls(Bus::GetVcp).size(), kWrittenCodes.size());
    QStringList items;
    QList<int> codes = kWrittenCodes;
    // The second insertion moves behind the first, so the list starts F3, D5, 4D, 4F, 4E, 7A.
    codes.insert(3, 0x4F);
    codes.insert(4, 0x4E);
    for (int code : std::as_const(codes)) {
        // Two upper-case hex digits, for example "10:94" for the brightness. The case matters,
        // because an import does not recognise lower-case codes.
        const QString text = QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
        // -99999 marks a code that this model lacks.
        items.append(text + QLatin1Char(':') +
                     (code == 0x4F || code == 0x4E ? QStringLiteral("-99999")
                                                   : QString::number(first.value(code))));
    }
    const QString parameters = items.join(QLatin1Char(';'));
    QCOMPARE(m_manager->getExportedData(), (QVariantMap{{"model_1", "KX271K"},
                                                        {"mode", "mode_3"},
                                                        {"filename", "shared"},
                                                        {"parameters", parameters},
                                                        {"monitor_index", 0}}));
    QVERIFY(log.contains("[MCCSMonitorManager] exportMCCS done"));
    QCOMPARE(MCCSMonitorManager::getModelNameFromMCCS(QStringLiteral("shared.mccs")),
             QStringLiteral("KX271K"));

    bus().clearCalls();
    // Records the thread on which completion is reported, since the preview itself runs on another
    // one.
    QList<QThread *> threads;
    connect(m_manager.get(), &MCCSMonitorManager::previewCompleted, this,
            [&threads] { threads.append(QThread::currentThread()); });
    // The file comes from monitor 0 and is applied to monitor 1, a different model. The value 25
    // selects slot 2.
    QCOMPARE(previewAndWait(QStringLiteral("shared.mccs"), 25, 1),
             QStringLiteral("previewCompleted"));
    QCOMPARE(threads, QList<QThread *>{QThread::currentThread()});

    // Blanked, slot 2 selected, the file written code by code, the picture restored.
    Writes expected{{0xF6, 1}, {0xDC, 25}};
    for (int code : kWrittenCodes)
        expected.append({code, int(first.value(code))});
    expected.append({0xF6, 0});
    QCOMPARE(writesOf(bus().calls(), 1), expected);
    // A preview touches only the monitor it was asked for, even though the file came from the
    // other one.
    QVERIFY(writesOf(bus().calls(), 0).isEmpty());
    // The record was last cleared by enumerate(), so this also shows that the export did not wait
    // at all.
    QCOMPARE(m_os.sleeper->sleeps(), kFileDelays);
    const SimMonitor second = bus().monitor(1);
    QVERIFY(!second.blanked);
    for (int code : kWrittenCodes)
        QCOMPARE(second.value(code), first.value(code));
    QCOMPARE(second.value(0xDC), 25u);

    // "model_1" is the model named in the file and "model_2" the one it was applied to. "gamer" is
    // the slot number, not the value written: 25 gives 2.
    QCOMPARE(m_manager->getImportedData(), (QVariantMap{{"model_1", "KX271K"},
                                                        {"model_2", "KX251X+"},
                                                        {"mode", "mode_3"},
                                                        {"filename", "shared.mccs"},
                                                        {"parameters", parameters},
                                                        {"gamer", 2},
                                                        {"monitor_index", 1}}));
}

// Plays through the two ways a user can leave a preview. The preview only shows the settings;
// keeping or discarding them takes separate calls afterwards.
void TestMCCSMonitorManager::keepAndDiscard()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    QVERIFY(exportFirst(QStringLiteral("mine")));
    bus().updateMonitor(0, [](SimMonitor &s) { s.setFeature(0xDC, 24); }); // slot 1 showing

    QCOMPARE(previewAndWait(QStringLiteral("mine.mccs"), 26, 0),
             QStringLiteral("previewCompleted"));
    // The slot values 24, 25 and 26 are reported as the numbers 1, 2 and 3.
    QCOMPARE(m_manager->getImportedData().value("gamer"), QVariant(3));
    QCOMPARE(m_manager->getVCPMode(0), 26);

    // Keep: the slot stores the settings, the controller follows.
    bus().clearCalls();
    // 0xD9 stores what is showing into the slot. 0xED tells the controller which slot to use, and
    // is written only while one is connected.
    m_manager->saveGaming(26, 0);
    m_manager->setOrbdialGamerMode(26, 0);
    QCOMPARE(writesOf(bus().calls(), 0), (Writes{{0xD9, 26}, {0xED, 26}}));

    // Discard: back to the slot shown before.
    QCOMPARE(previewAndWait(QStringLiteral("mine.mccs"), 25, 0),
             QStringLiteral("previewCompleted"));
    bus().clearCalls();
    // The preview leaves its own slot, 25, selected. Going back to 24 is up to the caller, who has
    // to remember the earlier value.
    m_manager->changeVCPMode(24, 0);
    QCOMPARE(writesOf(bus().calls(), 0), (Writes{{0xDC, 24}}));
    QCOMPARE(m_manager->getVCPMode(0), 24);
}

void TestMCCSMonitorManager::damagedFile_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QString>("line");    // the refusal

    const QString empty = "[MCCSMonitorModel] Import MCCS Error: JsonDocument is empty. Cannot "
                          "read file";
    const QString tooMany = "[MCCSMonitorModel] Import MCCS Error: too many items";
    const QByteArray good = MCCSFile::pack({{"model", "KX271K"}, {"vcp_list", "10:50;12:40"}});
    QByteArray checksum = good;
    // Flips a single bit in the last of the four checksum bytes, the smallest damage possible,
    // while the content itself stays intact.
    checksum[checksum.size() - 1] = char(checksum.back() ^ 0x01);

    QTest::newRow("missing file") << QByteArray() << "Error: Cannot read file";
    QTest::newRow("plain JSON") << QByteArray(R"({"model":"KX271K","vcp_list":"F3:1"})") << empty;
    // This file unpacks without trouble, so the expected line is the ordinary one that names the
    // model; it counts as damaged because it holds nothing to apply.
    QTest::newRow("empty vcp_list") << MCCSFile::pack({{"model", "KX271K"}, {"vcp_list", ""}})
                                    << "[MCCSMonitorModel] Import MCCS model:  \"KX271K\"";
    QTest::newRow("truncated") << good.left(good.size() / 2) << empty;
    // Drops the last four bytes, which are the checksum.
    QTest::newRow("no checksum") << good.chopped(4) << empty;
    QTest::newRow("wrong checksum") << checksum << empty;
    // One item more than there are VCP codes.
    QTest::newRow("257 items") << listFile("10:1", 257) << tooMany;
    // About 29 KB each, which took minutes and hundreds of megabytes of log item by item.
    QTest::newRow("30,000,001 empty items") << listFile("", 30000001) << tooMany;
    QTest::newRow("6,000,001 pairs") << listFile("10:1", 6000001) << tooMany;
}

// A file that cannot be read ends as damaged with the picture restored and no value written;
// one line says why, and little else is logged of it. A list longer than the code space is
// refused before the monitor is touched at all.
void TestMCCSMonitorManager::damagedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, line);

    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    QVERIFY(exportFirst(QStringLiteral("good")));
    // A successful preview comes first, so that there is an earlier import result which the
    // failure must leave untouched. It also leaves slot value 24 selected.
    QCOMPARE(previewAndWait(QStringLiteral("good.mccs"), 24, 0),
             QStringLiteral("previewCompleted"));
    const QVariantMap earlier = m_manager->getImportedData();
    // A null array stands for the missing file, so nothing is written in that case.
    if (!file.isNull())
        QVERIFY(writeSettingFile(QStringLiteral("bad.mccs"), file));

    bus().clearCalls();
    LogCapture log;
    QCOMPARE(previewAndWait(QStringLiteral("bad.mccs"), 25, 0), QStringLiteral("fileDamaged"));
    if (line.endsWith(QStringLiteral("too many items"))) {
        // The item count is checked before the picture is blanked, so there is not one call on the
        // bus and the slot from the earlier preview still shows.
        QVERIFY2(bus().calls().isEmpty(), qPrintable(QString::number(bus().calls().size())));
        QCOMPARE(bus().monitor(0).value(0xDC), 24u);
    } else {
        // In the other cases the monitor is already blanked and the slot selected when the file
        // turns out to be unusable, so the restore has to follow and no value may lie between.
        QCOMPARE(writesOf(bus().calls(), 0), (Writes{{0xF6, 1}, {0xDC, 25}, {0xF6, 0}}));
    }
    QVERIFY(!bus().monitor(0).blanked);
    QCOMPARE(m_manager->getImportedData(), earlier);
    QCOMPARE(log.count(line), 1);
    qsizetype logged = 0;
    // Adds up the length of the whole log. The limit of 1024 characters holds for lists of
    // millions of items too, so nothing may be logged per item.
    for (const QString &text : log.texts())
        logged += text.size();
    QVERIFY2(logged < 1024, qPrintable(log.texts().join('\n').left(2048)));
}

void TestMCCSMonitorManager::fileValuesChecked_data()
{
    QTest::addColumn<QString>("list");  // the file's "vcp_list"
    QTest::addColumn<bool>("exported"); // the monitor's settings were read before
    QTest::addColumn<QString>("end");
    QTest::addColumn<Writes>("values"); // written between slot selection and restore
    QTest::addColumn<QString>("logged");

    // The logged texts are compared as they stand, including the doubled spaces between their
    // parts.
    const QString range = "[MCCSMonitorModel][setAllVcp] value out of range, skip vcp code: ";
    const QString none = "[MCCSMonitorManager] importMCCS: no value of the file applies";
    QTest::newRow("negative brightness")
        << "10:-5" << false << "fileDamaged" << Writes{} << range + " \"10\"  value:  -5";
    // A value has to fit in 16 bits, so 65535 is the upper limit and 70000 is refused.
    QTest::newRow("above 16 bits")
        << "12:70000" << false << "fileDamaged" << Writes{} << range + " \"12\"  value:  70000";
    // The number does not fit an int either; it is held at the largest int, 2147483647, rather
    // than wrapping round to a value that might look valid.
    QTest::newRow("beyond the int range") << "12:99999999999" << false << "fileDamaged" << Writes{}
                                          << range + " \"12\"  value:  2147483647";
    // Neither "f3" nor "x" is taken as a code, so nothing remains to be written and the file
    // counts as damaged.
    QTest::newRow("only unknown and lower-case codes")
        << "f3:5;x:1" << false << "fileDamaged" << Writes{} << none;
    QTest::newRow("only a code the model lacks")
        << "4F:-99999" << false << "fileDamaged" << Writes{} << none;
    // 101 would pass the 16-bit check. It is refused because the export before it had read 100 as
    // this monitor's maximum, hence the true in the second column.
    QTest::newRow("above the maximum read at export")
        << "10:101" << true << "fileDamaged" << Writes{}
        << "[MCCSMonitorModel][setAllVcp] value above the maximum, skip vcp code:  \"10\"  "
           "value:  101  maximum:  100";
    // A bad value is skipped and does not spoil the rest: only 0x12 is written, and that is enough
    // for the preview to complete.
    QTest::newRow("the good values go on")
        << "10:-5;12:40" << false << "previewCompleted" << Writes{{0x12, 40}} << range + " \"10\"";
    // Unlike -5, the marker -99999 is not refused as negative but replaced, here by 90 for the
    // brightness.
    QTest::newRow("NA takes the default")
        << "10:-99999" << true << "previewCompleted" << Writes{{0x10, 90}} << QString();
}

void TestMCCSMonitorManager::fileValuesChecked()
{
    QFETCH(QString, list);
    QFETCH(bool, exported);
    QFETCH(QString, end);
    QFETCH(Writes, values);
    QFETCH(QString, logged);

    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    // Exporting makes the manager read the monitor's maximum values, which some rows need for the
    // check.
    if (exported)
        QVERIFY(exportFirst(QStringLiteral("earlier")));
    QVERIFY(writeSettingFile(
        QStringLiteral("shared.mccs"),
        MCCSFile::pack({{"mode", "mode_3"}, {"model", "KX271K"}, {"vcp_list", list}})));
    bus().clearCalls();
    LogCapture log;
    QCOMPARE(previewAndWait(QStringLiteral("shared.mccs"), 24, 0), end);
    // The values always lie between blanking, slot selection and restore. That frame is there even
    // when no value of the file could be used.
    QCOMPARE(writesOf(bus().calls(), 0),
             (Writes{{0xF6, 1}, {0xDC, 24}} + values + Writes{{0xF6, 0}}));
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.texts().join('\n')));
    QCOMPARE(m_manager->getImportedData().isEmpty(), end == QLatin1String("fileDamaged"));
}

// Only 24, 25 and 26 are accepted. The rows take the neighbours of that range and the slot number
// that could be mistaken for a value.
void TestMCCSMonitorManager::gamerValueChecked_data()
{
    QTest::addColumn<int>("gamer");
    QTest::newRow("below the first slot") << 23;
    QTest::newRow("above the last slot") << 27;
    QTest::newRow("a slot number, not a value") << 1;
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
}

void TestMCCSMonitorManager::gamerValueChecked()
{
    QFETCH(int, gamer);

    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    // The file is a good one, so the refusal can only come from the slot value.
    QVERIFY(exportFirst(QStringLiteral("file")));
    bus().clearCalls();
    LogCapture log;
    QCOMPARE(previewAndWait(QStringLiteral("file.mccs"), gamer, 0),
             QStringLiteral("monitorHandleError"));
    // The value is checked before blanking, so a wrong one does not even make the picture flicker.
    QVERIFY(writesOf(bus().calls(), 0).isEmpty());
    QVERIFY(!bus().monitor(0).blanked);
    QVERIFY(m_manager->getImportedData().isEmpty());
    QVERIFY(log.contains("[FAIL] [MCCSMonitorManager] preview: no gamer slot"));
}

void TestMCCSMonitorManager::previewFailures_data()
{
    QTest::addColumn<QString>("scenario");
    // Successful writes only; the attempts that failed are examined separately at the end of the
    // test.
    QTest::addColumn<Writes>("written");
    QTest::addColumn<bool>("blanked"); // afterwards

    Writes firstCodes;
    for (int code : kWrittenCodes.mid(0, 7)) // up to the brightness
        firstCodes.append({code, int(kx("KX271K").value(code))});

    // The restore is attempted here too but fails like the blanking, so no write is recorded and
    // the picture never went dark.
    QTest::newRow("blanking fails") << "blank" << Writes{} << false;
    QTest::newRow("slot selection fails") << "slot" << Writes{{0xF6, 1}, {0xF6, 0}} << false;
    // No value of the file taken; the monitor answers again for the restore.
    QTest::newRow("stops answering mid-preview")
        << "values" << Writes{{0xF6, 1}, {0xDC, 24}, {0xF6, 0}} << false;
    // Nothing answers after the brightness, so the restore is tried and fails.
    QTest::newRow("stops answering for good")
        << "midway" << Writes{{0xF6, 1}, {0xDC, 24}} + firstCodes << true;
    QTest::newRow("absent index") << "index" << Writes{} << false;
}

void TestMCCSMonitorManager::previewFailures()
{
    QFETCH(QString, scenario);
    QFETCH(Writes, written);
    QFETCH(bool, blanked);

    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    QVERIFY(exportFirst(QStringLiteral("file")));
    bus().clearCalls();
    bus().updateMonitor(0, [&](SimMonitor &s) {
        // With -1 the refusal does not wear off, so the manager's retries fail as well.
        if (scenario == QLatin1String("blank"))
            s.fail(0xF6, -1, SimMonitor::Write);
        if (scenario == QLatin1String("slot"))
            s.fail(0xDC, -1, SimMonitor::Write);
        // Only the file's codes are refused. Blanking, slot selection and restore still work,
        // which separates this case from a monitor that is gone.
        if (scenario == QLatin1String("values")) {
            for (int code : kWrittenCodes)
                s.fail(code, -1, SimMonitor::Write);
        }
        // The brightness write itself still succeeds and then switches the monitor's replies off.
        // That is why 0x10 is among the recorded writes but nothing after it, not even the
        // restore.
        if (scenario == QLatin1String("midway"))
            s.sideEffects.insert(0x10, [](SimMonitor &m, quint32) { m.ddc = false; });
    });

    LogCapture log;
    // Only index 0 exists, so 3 is absent.
    const int idx = scenario == QLatin1String("index") ? 3 : 0;
    QCOMPARE(previewAndWait(QStringLiteral("file.mccs"), 24, idx),
             QStringLiteral("monitorHandleError"));
    QCOMPARE(writesOf(bus().calls(), 0), written);
    QCOMPARE(bus().monitor(0).blanked, blanked);
    QVERIFY(m_manager->getImportedData().isEmpty());
    if (scenario == QLatin1String("index")) {
        // There is no monitor to restore, so the checks below do not apply.
        QVERIFY(bus().calls().isEmpty());
        return;
    }
    // The restore was tried on every path.
    QVERIFY(!bus().calls().isEmpty());
    // Taken from the raw record, because writesOf() would hide a restore that was attempted and
    // failed.
    const Bus::Call last = bus().calls().last();
    QCOMPARE(last.request, Bus::SetVcp);
    QCOMPARE(last.code, 0xF6);
    QCOMPARE(last.value, 0u);
    if (scenario == QLatin1String("values"))
        QVERIFY(log.contains("[FAIL] [MCCSMonitorManager] preview: no value was written"));
}

void TestMCCSMonitorManager::previewWithSomeWritesFailed()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    QVERIFY(exportFirst(QStringLiteral("file")));
    // One refused code out of 27 does not fail the preview. The error is reserved for the case
    // where no value at all could be written, as in the "values" scenario of previewFailures().
    bus().updateMonitor(0, [](SimMonitor &s) { s.fail(0x86, -1, SimMonitor::Write); });
    QCOMPARE(previewAndWait(QStringLiteral("file.mccs"), 24, 0),
             QStringLiteral("previewCompleted"));
    QVERIFY(!bus().monitor(0).blanked);
}

void TestMCCSMonitorManager::colourModes_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<VmAppSetting::ColorMode>("mode");
    QTest::addColumn<bool>("firstFails");
    QTest::addColumn<QList<int>>("modes"); // DC written per monitor, -1: nothing
    QTest::addColumn<QString>("signal");

    // Both monitors of the model, the first and the third, are switched; the one between them is
    // of another model and stays as it is.
    QTest::newRow("by name") << "KX271K" << MCCSMonitorManager::colorModeMapping("FPS2") << false
                             << QList<int>{0x16, -1, 0x16} << "setColorModeCompleted";
    QTest::newRow("by value") << "KX251X+" << VmAppSetting::ModeGamer3 << false
                              << QList<int>{-1, 0x1A, -1} << "setColorModeCompleted";
    // Having no monitor of the model counts as success: there was nothing to do and nothing
    // failed.
    QTest::newRow("no monitor of the model") << "KX241K" << VmAppSetting::ModeFPS1 << false
                                             << QList<int>{-1, -1, -1} << "setColorModeCompleted";
    // This mode is not among those the model offers, so it is refused without any write.
    QTest::newRow("mode missing") << "KX271K" << VmAppSetting::ModeRTS << false
                                  << QList<int>{-1, -1, -1} << "monitorHandleError";
    QTest::newRow("first fails, second untouched")
        << "KX271K" << VmAppSetting::ModeMovie << true << QList<int>{-1, -1, -1}
        << "monitorHandleError";
}

void TestMCCSMonitorManager::colourModes()
{
    QFETCH(QString, model);
    QFETCH(VmAppSetting::ColorMode, mode);
    QFETCH(bool, firstFails);
    QFETCH(QList<int>, modes);
    QFETCH(QString, signal);

    addDisplay(*m_os.world, {kx("KX271K"), kx("KX251X+", "5801"), kx("KX271K")});
    QVERIFY(enumerate());
    if (firstFails)
        bus().updateMonitor(0, [](SimMonitor &s) { s.fail(0xDC, -1, SimMonitor::Write); });

    QString end;
    connect(m_manager.get(), &MCCSMonitorManager::setColorModeCompleted, this,
            [&end] { end += "setColorModeCompleted"; });
    connect(m_manager.get(), &MCCSMonitorManager::monitorHandleError, this,
            [&end] { end += "monitorHandleError"; });
    m_manager->setColorMode(model, mode);
    QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty(), kTimeout);
    // Lets a second signal arrive, which would be appended and spoil the comparison.
    QCoreApplication::processEvents();
    QCOMPARE(end, signal);
    // Holds after a failure as well: the flag is set by the request and is not taken back when it
    // goes wrong.
    QVERIFY(Context::instance()->isMonitorBusy());
    for (int i = 0; i < modes.size(); ++i) {
        const auto expected = modes.at(i) < 0 ? Writes{} : Writes{{0xDC, modes.at(i)}};
        QCOMPARE(writesOf(bus().calls(), i), expected);
    }
    // The first monitor gets three attempts. A fourth call would mean that the third monitor, of
    // the same model, had been tried after the error.
    if (firstFails) // tried, given up, and the second monitor left alone
        QCOMPARE(bus().calls(Bus::SetVcp).size(), 3);
}

void TestMCCSMonitorManager::colourModeFromAnotherThread()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    QList<QThread *> threads;
    connect(m_manager.get(), &MCCSMonitorManager::setColorModeCompleted, this,
            [&threads] { threads.append(QThread::currentThread()); });
    // The internal variant does its work on the calling thread, so the write is finished once the
    // thread has been joined and can be checked without waiting.
    std::thread background(
        [this] { m_manager->setColorModeInternal("KX271K", VmAppSetting::ModeGamer1); });
    background.join();
    QVERIFY(Context::instance()->isMonitorBusy());
    QCOMPARE(writesOf(bus().calls(), 0), (Writes{{0xDC, 0x18}}));
    // Reported on the manager's thread.
    QTRY_COMPARE_WITH_TIMEOUT(threads, QList<QThread *>{QThread::currentThread()}, kTimeout);
}

void TestMCCSMonitorManager::controllerStatus_data()
{
    // The value packs two facts. The low byte is 2 for a connected controller and 1 for a
    // disconnected one, while a high byte of 1 means that it follows the monitor. 0x0102 is thus
    // both, and 0x0101 follows without being connected.
    QTest::addColumn<int>("value"); // VCP 0xED; -1: the reads fail
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("sync");

    QTest::newRow("connected, following the monitor") << 0x0102 << true << true;
    QTest::newRow("connected") << 0x0002 << true << false;
    QTest::newRow("disconnected") << 0x0101 << false << true;
    QTest::newRow("reads fail") << -1 << false << false;
}

void TestMCCSMonitorManager::controllerStatus()
{
    QFETCH(int, value);
    QFETCH(bool, connected);
    QFETCH(bool, sync);

    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    bus().updateMonitor(0, [&](SimMonitor &s) {
        // A failed read must come out as "not connected" and "not following" rather than as
        // whatever an unread value would decode to.
        if (value < 0)
            s.fail(0xED, -1, SimMonitor::Read);
        else
            s.setFeature(0xED, quint32(value), 0xFFFF);
    });
    LogCapture log;
    QCOMPARE(m_manager->getOrbdialStatusInternal(0), connected);
    QCOMPARE(m_manager->getSyncOrbdialModeInternal(0), sync);
    QCOMPARE(log.contains("[MCCSMonitorManager] getOrbdialGamerMode failed!! idx:  0"), value < 0);

    QSignalSpy status(m_manager.get(), &MCCSMonitorManager::orbdialConnected);
    // The variant without "Internal" reports by signal, so the result is awaited through the event
    // loop.
    m_manager->getOrbdialStatus(0);
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, kTimeout);
    QCOMPARE(status.first().first().toBool(), connected);

    // The controller's slot is written only while it is connected.
    bus().clearCalls();
    m_manager->setOrbdialGamerMode(25, 0);
    const auto expected = connected ? Writes{{0xED, 25}} : Writes{};
    QCOMPARE(writesOf(bus().calls(), 0), expected);
    // A caller gets no return value, so the log line is the sign that the slot was not passed on.
    QCOMPARE(log.contains("[MCCSMonitorManager] setOrbdialGamerMode failed, Orbdial disconnect!!!"),
             !connected);
}

void TestMCCSMonitorManager::shortOperations()
{
    // The adapter's name is known only after an enumeration.
    QCOMPARE(m_manager->getGraphicCardData(), QString());
    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    QCOMPARE(m_manager->getGraphicCardData(), QStringLiteral("Simulated Graphics Adapter"));

    QCOMPARE(m_manager->getVCPMode(0), 0);
    m_manager->changeVCPMode(25, 0);
    QCOMPARE(m_manager->getVCPMode(0), 25);
    m_manager->saveGaming(25, 0);
    QCOMPARE(writesOf(bus().calls(), 0), (Writes{{0xDC, 25}, {0xD9, 25}}));
    QVERIFY(m_manager->checkMonitorIsIdleInternal(0));
    // With this value in 0xDF the monitor no longer counts as idle.
    bus().updateMonitor(0, [](SimMonitor &s) { s.setFeature(0xDF, 0x0201); });
    QVERIFY(!m_manager->checkMonitorIsIdleInternal(0));
    bus().updateMonitor(0, [](SimMonitor &s) { s.fail(0xDC, -1, SimMonitor::Read); });
    QCOMPARE(m_manager->getVCPMode(0), -1);
    // The record holds nothing else, so the successful operations above did not wait.
    QCOMPARE(m_os.sleeper->sleeps(), (Sleeps{100, 100, 100})); // the failed read's retries
}

void TestMCCSMonitorManager::blinking()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    QSignalSpy error(m_manager.get(), &MCCSMonitorManager::monitorHandleError);
    QVERIFY(m_manager->blinkDisplay(0));
    QCOMPARE(error.size(), 0);
    // The blinking changes the brightness for a moment, so it must put back the value it found,
    // 90.
    QCOMPARE(bus().monitor(0).value(0x10), 90u);

    // The brightness has to be read first in order to be restored later. If that read fails,
    // blinking has to be refused, as the old value would be lost.
    bus().updateMonitor(0, [](SimMonitor &s) { s.fail(0x10, -1, SimMonitor::Read); });
    bus().clearCalls();
    LogCapture log;
    QVERIFY(!m_manager->blinkDisplay(0));
    QCOMPARE(error.size(), 1);
    QVERIFY(log.contains("[MCCSMonitorManager] blinkDisplay monitorHandleError"));
    // Not blinked at all: the picture keeps its luminance.
    QVERIFY(writesOf(bus().calls(), 0).isEmpty());
    QCOMPARE(bus().monitor(0).value(0x10), 90u);
}

void TestMCCSMonitorManager::exportFailures()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    // A good export first, so that there is a result for the failed one to clear; stale data must
    // not pass for the outcome of the last call.
    QVERIFY(exportFirst(QStringLiteral("earlier")));
    QVERIFY(!m_manager->getExportedData().isEmpty());
    QSignalSpy error(m_manager.get(), &MCCSMonitorManager::monitorHandleError);
    QSignalSpy fileError(m_manager.get(), &MCCSMonitorManager::exportFileFailed);

    // A target that cannot be written: a folder of that name is in the way. That is a file
    // error naming the file, not a monitor error.
    QVERIFY(QDir().mkpath(settingFile(QStringLiteral("taken.mccs"))));
    LogCapture log;
    m_manager->exportMCCS(settingFile(QStringLiteral("taken")), 0);
    QCOMPARE(error.size(), 0);
    QCOMPARE(fileError.size(), 1);
    // The signal carries the name including the suffix that the manager added, not the name the
    // caller passed.
    QCOMPARE(fileError.at(0).at(0).toString(), settingFile(QStringLiteral("taken.mccs")));
    QVERIFY(m_manager->getExportedData().isEmpty());
    QVERIFY(QFileInfo(settingFile(QStringLiteral("taken.mccs"))).isDir());
    QVERIFY(log.contains("[FAIL] [MCCSMonitorManager] exportMCCS: file not written"));
    QVERIFY(!log.contains("[MCCSMonitorManager] exportMCCS done"));

    // A read that fails: no file.
    QVERIFY(exportFirst(QStringLiteral("earlier")));
    // 0x12 comes after the brightness in the list, so the export fails with several codes already
    // read; no partial file may remain.
    bus().updateMonitor(0, [](SimMonitor &s) { s.fail(0x12, -1, SimMonitor::Read); });
    m_manager->exportMCCS(settingFile(QStringLiteral("unread")), 0);
    QCOMPARE(error.size(), 1);
    // Still one, from the folder case: a read that fails is a monitor error, not a file error.
    QCOMPARE(fileError.size(), 1);
    QVERIFY(m_manager->getExportedData().isEmpty());
    QVERIFY(!QFileInfo::exists(settingFile(QStringLiteral("unread.mccs"))));
    QVERIFY(log.contains("[MCCSMonitorManager] getAllVcp monitorHandleError"));
}

// Destroying the manager during a preview must not leave the monitor blanked or half written, so
// the destructor has to wait for the sequence.
void TestMCCSMonitorManager::destructionWaitsForPreview()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    QVERIFY(enumerate());
    QVERIFY(exportFirst(QStringLiteral("file")));
    bus().clearCalls();

    // The preview is held in its first delay until the destructor waits for it.
    LogCapture log;
    std::atomic<bool> holding{false};
    m_os.sleeper->setHook([&](qint64) {
        // exchange() returns the previous state, so only the first delay is held and the later
        // ones pass straight through.
        if (holding.exchange(true))
            return;
        // The preview goes on only after the destructor has logged that it is waiting, which
        // guarantees that the two really overlap.
        waitUntil(
            [&] { return log.contains("[MCCSMonitorManager] waiting for running sequences:"); });
    });
    QSignalSpy completed(m_manager.get(), &MCCSMonitorManager::previewCompleted);
    m_manager->preview(QStringLiteral("file.mccs"), 24, 0);
    // Without this the manager could be destroyed before the preview had begun.
    QVERIFY(waitUntil([&] { return holding.load(); }));
    m_manager.reset();
    // The hook refers to local variables of this test, so it must not outlive them.
    m_os.sleeper->setHook({});

    // It ran to its end: every value written and the picture restored.
    QCOMPARE(writesOf(bus().calls(), 0).size(), kWrittenCodes.size() + 3);
    QVERIFY(!bus().monitor(0).blanked);
    // Delivers whatever is still queued, so that a late signal would be counted.
    QCoreApplication::processEvents();
    QCOMPARE(completed.size(), 0); // nothing arrives from a manager that is gone
}

void TestMCCSMonitorManager::singleton()
{
    MCCSMonitorManager *manager = MCCSMonitorManager::instance();
    QCOMPARE(MCCSMonitorManager::instance(), manager);
    QVERIFY(MCCSMonitorManager::isSupportedModel("KX271K"));
    QCOMPARE(MCCSMonitorManager::getModelGroup("KX271K"), QStringLiteral("K"));

    {
        // The inner scope destroys the engine, so that the checks after it show whether the
        // singleton outlives it.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Mccs\nItem {\n"
                          "    property QtObject manager: MCCSMonitorManager\n"
                          "    property int count: MCCSMonitorManager.getDisplayNumber()\n"
                          "    property bool supported: "
                          "MCCSMonitorManager.supportModelList.indexOf(\"KX271K\") >= 0\n}\n",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("manager").value<QObject *>(), manager);
        // The singleton is a different object from m_manager and has enumerated nothing, hence no
        // displays.
        QCOMPARE(object->property("count").toInt(), 0);
        QVERIFY(object->property("supported").toBool());
    }
    // The engine did not own it.
    QCOMPARE(MCCSMonitorManager::instance(), manager);
    QCOMPARE(manager->getDisplayNumber(), 0);
}

// The module's plugin is the program's own, on the framework's plugin base; the module has
// no translations folder of its own, so importing it installs none.
void TestMCCSMonitorManager::modulePlugin()
{
    const auto translators = [] {
        // Objects given to deleteLater() count as children until their event is handled. Flushing
        // these events first keeps the two counts comparable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QCoreApplication::instance()->findChildren<QTranslator *>().size();
    };
    const qsizetype before = translators();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    QQmlComponent component(&engine);
    component.setData("import Mccs\nimport QtQml\nQtObject {}\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));

    // Imported here and by the plugin's own initialiser: one object either way.
    QSet<QObject *> plugins;
    const QList<QStaticPlugin> statics = QPluginLoader::staticPlugins();
    for (const QStaticPlugin &plugin : statics) {
        // Other static plugins may be linked in as well; the module's URI in the metadata picks
        // out the right one.
        const QJsonArray uris = plugin.metaData().value("uri").toArray();
        if (!uris.contains(QJsonValue("Mccs")))
            continue;
        QObject *instance = plugin.instance();
        // A set, because the same plugin may be registered twice; what counts is the number of
        // distinct objects.
        plugins.insert(instance);
        QVERIFY(qobject_cast<MccsPlugin *>(instance));
        QVERIFY(qobject_cast<XQmlPlugin *>(instance));
    }
    QCOMPARE(plugins.size(), 1);
    QCOMPARE(translators(), before);
}

// Needs an application with a GUI, unlike the data collection tests, because singleton() creates a
// QtQuick item.
QTEST_MAIN(TestMCCSMonitorManager)
#include "tst_mccsmonitormanager.moc"
