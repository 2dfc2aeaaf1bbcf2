/*
 * Checks how displays are read and turned through OsDisplaySettings against a table in memory, a
 * fake RandR server and a real Xvfb. The cases on the fake hand it to NativeDisplaySettings, ask
 * for a change, then compare the returned code, the ordered list of requests the fake recorded and
 * the state it ended in. The order counts as much as the content, because the screen must have
 * room for a display before that display is turned. The test functions share no server or settings
 * object, so they can run in any order.
 */
#include <childprocess.h>
#include <fakerandr.h>
#include <logcapture.h>
#include <native/nativedisplaysettings.h>
#include <native/nativexcbrandr.h>
#include <sim/simdisplaysettings.h>
#include <sim/simmonitorbus.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

using Mode = OsDisplaySettings::Mode;

// Two displays side by side as an X server shows them, and a port with nothing plugged in.
std::shared_ptr<FakeRandr> desktop()
{
    // The screen spans both displays: 1920 + 2560 = 4480 wide and, at the taller of the two, 1440
    // high. The rows of change_data() start from this size.
    auto randr = std::make_shared<FakeRandr>();
    randr->addOutput("DP-1", 0, 0, 1920, 1080);
    // HDMI-1 can stand upright or at one quarter turn and nothing else, which gives the rows a
    // rotation that its crtc cannot do.
    randr->addOutput("HDMI-1", 1920, 0, 2560, 1440, NativeRandr::Rotate0 | NativeRandr::Rotate90);
    randr->addDisconnectedOutput("VGA-1");
    return randr;
}

Mode currentOf(OsDisplaySettings &settings, const QString &device)
{
    // -1 is no orientation, so a failed read that leaves the mode alone cannot pass for an upright
    // display.
    Mode mode{0, 0, -1};
    settings.current(device, &mode);
    return mode;
}

} // namespace

class TestOsDisplaySettings : public QObject
{
    Q_OBJECT

private slots:
    void simDisplaySettingsTable();
    void readsOutputsByName();
    void change_data();
    void change();
    void turnedAndMirroredDisplays();
    void refusedRequestsLeaveTheScreen();
    void withoutRandrNothingIsDone();
    void xvfbServer();
};

void TestOsDisplaySettings::simDisplaySettingsTable()
{
    auto bus = std::make_shared<SimMonitorBus>();
    SimDisplay landscape;
    landscape.geometry = QRect(0, 0, 1920, 1080);
    bus->addDisplay(landscape);
    // A default SimDisplay is 2560 wide, as the read of DISPLAY2 shows; displays are numbered from
    // 1 in the order they were added.
    bus->addDisplay(SimDisplay{});
    SimDisplaySettings settings(bus);

    OsDisplaySettings::Mode mode;
    QVERIFY(settings.current("\\\\.\\DISPLAY1", &mode));
    QCOMPARE(mode.width, 1920u);
    QCOMPARE(mode.height, 1080u);
    QCOMPARE(mode.orientation, int(OsDisplaySettings::Default));
    QVERIFY(settings.current("\\\\.\\DISPLAY2", &mode));
    QCOMPARE(mode.width, 2560u);
    QVERIFY(!settings.current("\\\\.\\DISPLAY9", &mode));

    // The size is given as it is after the turn, so 1920x1080 is asked for as 1080x1920.
    QCOMPARE(settings.change("\\\\.\\DISPLAY1", {1080, 1920, OsDisplaySettings::Rotate90}),
             int(OsDisplaySettings::Successful));
    QVERIFY(settings.current("\\\\.\\DISPLAY1", &mode));
    QCOMPARE(mode.orientation, int(OsDisplaySettings::Rotate90));
    QCOMPARE(mode.width, 1080u);

    // A preset result other than success leaves the table alone: DISPLAY2 still reads as Default
    // after the refused turn.
    settings.setChangeResult("\\\\.\\DISPLAY2", OsDisplaySettings::BadMode);
    QCOMPARE(settings.change("\\\\.\\DISPLAY2", {1440, 2560, OsDisplaySettings::Rotate270}),
             int(OsDisplaySettings::BadMode));
    QVERIFY(settings.current("\\\\.\\DISPLAY2", &mode));
    QCOMPARE(mode.orientation, int(OsDisplaySettings::Default));
    settings.setReadFails("\\\\.\\DISPLAY2", true);
    QVERIFY(!settings.current("\\\\.\\DISPLAY2", &mode));
    // The refused change is recorded as well, which makes one entry for DISPLAY1 and one for
    // DISPLAY2.
    QCOMPARE(settings.changes().size(), 2);
}

void TestOsDisplaySettings::readsOutputsByName()
{
    auto randr = desktop();
    NativeDisplaySettings settings(randr);
    QVERIFY(settings.isSupported());
    // A display is named after the screen Qt shows on it.
    QCOMPARE(settings.screenDevice("HDMI-1"), QStringLiteral("HDMI-1"));
    Mode mode;
    QVERIFY(settings.current("HDMI-1", &mode));
    QCOMPARE(mode.width, 2560u);
    QCOMPARE(mode.height, 1440u);
    QCOMPARE(mode.orientation, int(OsDisplaySettings::Default));
    QVERIFY(settings.current("DP-1", &mode));
    QCOMPARE(mode.width, 1920u);
    // A port without a display, a Windows style name and a name in other letter case all match
    // nothing.
    QVERIFY(!settings.current("VGA-1", &mode));
    QVERIFY(!settings.current("\\\\.\\DISPLAY1", &mode));
    QVERIFY(!settings.current("dp-1", &mode));
    QCOMPARE(settings.change("VGA-1", {1024, 768, OsDisplaySettings::Default}),
             int(OsDisplaySettings::Failed));
    // Neither the reads nor the change refused for its device sent the server a request to change
    // anything.
    QVERIFY(randr->calls().isEmpty());
}

// A size request lists pixels and then millimetres at 96 dots per inch with the fraction dropped:
// 4480 * 25.4 / 96 gives 1185, 2560 gives 677. An orientation n is sent as the rotation bit 1 <<
// n, so 1 becomes 2 and 2 becomes 4.
void TestOsDisplaySettings::change_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<quint32>("width");
    QTest::addColumn<quint32>("height");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QSize>("screen");

    // The screen as desktop() sets it up; rows that are refused or need no other size must end
    // with it.
    const QSize both(4480, 1440);
    // Rotations are counter-clockwise in RandR as in Windows; bit 2 is a quarter turn.
    QTest::newRow("upside down, same room")
        << "DP-1" << 1920u << 1080u << 2 << 0 << QStringList{"crtc 66 rotation 4 at 0,0 1920x1080"}
        << both;
    // Sideways the right display is taller than the screen: grow it, rotate, then fit it.
    QTest::newRow("portrait needs a taller screen")
        << "HDMI-1" << 1440u << 2560u << 1 << 0
        << QStringList{"size 4480x2560 1185x677", "crtc 69 rotation 2 at 1920,0 1440x2560",
                       "size 3360x2560 889x677"}
        << QSize(3360, 2560);
    // The left one turned sideways needs more height only, and keeps the width in use.
    QTest::newRow("portrait grows the height")
        << "DP-1" << 1080u << 1920u << 1 << 0
        << QStringList{"size 4480x1920 1185x508", "crtc 66 rotation 2 at 0,0 1080x1920"}
        << QSize(4480, 1920);
    // The display already is as asked, so success is reported without a request.
    QTest::newRow("already so") << "DP-1" << 1920u << 1080u << 0 << 0 << QStringList{} << both;
    // A quarter turn swaps the sides, so orientation 1 on DP-1 goes with 1080x1920; the unswapped
    // size is refused before anything is sent.
    QTest::newRow("size that does not go with it")
        << "DP-1" << 1920u << 1080u << 1 << -2 << QStringList{} << both;
    // Orientation 2 needs rotation bit 4, while HDMI-1 offers 1 and 2.
    QTest::newRow("rotation the crtc cannot do")
        << "HDMI-1" << 2560u << 1440u << 2 << -2 << QStringList{} << both;
    // Valid orientations are 0 to 3. Shifted like the others, 4 would give 16, which is a
    // reflection in RandR and no rotation, so the range has to be checked first.
    QTest::newRow("no such orientation")
        << "DP-1" << 1920u << 1080u << 4 << -2 << QStringList{} << both;
    QTest::newRow("negative orientation")
        << "DP-1" << 1920u << 1080u << -1 << -2 << QStringList{} << both;
    // An unknown name gives -1, unlike the -2 for a known display that cannot take the mode.
    QTest::newRow("unknown output") << "DP-9" << 1920u << 1080u << 2 << -1 << QStringList{} << both;
}

void TestOsDisplaySettings::change()
{
    QFETCH(QString, device);
    QFETCH(quint32, width);
    QFETCH(quint32, height);
    QFETCH(int, orientation);
    QFETCH(int, result);
    QFETCH(QStringList, calls);
    QFETCH(QSize, screen);

    auto randr = desktop();
    NativeDisplaySettings settings(randr);
    // Read before the change, so that a refused request can be shown to have left the mode as it
    // was.
    const Mode before = currentOf(settings, device);
    QCOMPARE(settings.change(device, {width, height, orientation}), result);
    // Compares the order too: growing has to come before the rotation, as the turned display would
    // otherwise reach below the screen, and shrinking has to come after it.
    QCOMPARE(randr->calls(), calls);
    const NativeRandr::Screen state = randr->state();
    QCOMPARE(QSize(int(state.width), int(state.height)), screen);
    const Mode after = currentOf(settings, device);
    if (result == OsDisplaySettings::Successful) {
        QCOMPARE(after.width, width);
        QCOMPARE(after.height, height);
        QCOMPARE(after.orientation, orientation);
    } else {
        QCOMPARE(after.orientation, before.orientation);
        QCOMPARE(after.width, before.width);
    }
}

void TestOsDisplaySettings::turnedAndMirroredDisplays()
{
    auto randr = std::make_shared<FakeRandr>();
    // A square display has the same size at any turn, so the request below differs from the
    // present mode in orientation alone.
    const quint32 crtc = randr->addOutput("DP-1", 0, 0, 1920, 1920);
    randr->setRotation(crtc, NativeRandr::Rotate270 | NativeRandr::ReflectX);
    NativeDisplaySettings settings(randr);
    // The crtc holds a reflection bit beside the rotation bit; it must be left out when the
    // orientation is worked out.
    QCOMPARE(currentOf(settings, "DP-1").orientation, int(OsDisplaySettings::Rotate270));

    // Turned back upright, the mirroring stays.
    QCOMPARE(settings.change("DP-1", {1920, 1920, OsDisplaySettings::Default}),
             int(OsDisplaySettings::Successful));
    QCOMPARE(randr->state().crtcs.first().rotation,
             quint16(NativeRandr::Rotate0 | NativeRandr::ReflectX));

    // A sideways display reads with its size turned.
    auto wide = std::make_shared<FakeRandr>();
    const quint32 side = wide->addOutput("HDMI-1", 0, 0, 2560, 1440);
    wide->setRotation(side, NativeRandr::Rotate90);
    NativeDisplaySettings other(wide);
    const Mode mode = currentOf(other, "HDMI-1");
    QCOMPARE(mode.width, 1440u);
    QCOMPARE(mode.height, 2560u);
    QCOMPARE(mode.orientation, int(OsDisplaySettings::Rotate90));
}

void TestOsDisplaySettings::refusedRequestsLeaveTheScreen()
{
    // Made before the request, so that it catches the line logged during it.
    LogCapture log;
    auto randr = desktop();
    NativeDisplaySettings settings(randr);

    // The server refuses the rotation: the screen goes back to its size.
    randr->setCrtcStatus(NativeRandr::Failed);
    QCOMPARE(settings.change("HDMI-1", {1440, 2560, OsDisplaySettings::Rotate90}),
             int(OsDisplaySettings::Failed));
    // The screen had grown before the rotation was refused, so a third request undoes that: 1440
    // high again, which is 381 mm.
    QCOMPARE(randr->calls(),
             (QStringList{"size 4480x2560 1185x677", "crtc 69 rotation 2 at 1920,0 1440x2560",
                          "size 4480x1440 1185x381"}));
    QVERIFY(log.contains("[FAIL] RandR refused to rotate \"HDMI-1\" status: 3"));
    QCOMPARE(randr->state().height, 1440u);
    QCOMPARE(currentOf(settings, "HDMI-1").orientation, int(OsDisplaySettings::Default));

    // The screen cannot grow: nothing is rotated.
    auto second = desktop();
    NativeDisplaySettings other(second);
    second->setScreenSizeFails(true);
    QCOMPARE(other.change("HDMI-1", {1440, 2560, OsDisplaySettings::Rotate90}),
             int(OsDisplaySettings::Failed));
    // The fake records a request even when it fails it. No size is put back, since the screen had
    // not changed.
    QCOMPARE(second->calls(), QStringList{"size 4480x2560 1185x677"});
    QCOMPARE(currentOf(other, "HDMI-1").orientation, int(OsDisplaySettings::Default));

    // Larger than the server can hold at all.
    auto tall = std::make_shared<FakeRandr>();
    tall->addOutput("DP-1", 0, 0, 8000, 1000);
    tall->addOutput("DP-2", 0, 1000, 8000, 1000);
    NativeDisplaySettings third(tall);
    // Turned, DP-2 would reach from y 1000 down to 9000. The limit is checked before the first
    // request, so there is nothing to undo.
    QCOMPARE(third.change("DP-2", {1000, 8000, OsDisplaySettings::Rotate270}),
             int(OsDisplaySettings::BadMode));
    QVERIFY(tall->calls().isEmpty());
}

void TestOsDisplaySettings::withoutRandrNothingIsDone()
{
    auto randr = desktop();
    randr->setAvailable(false);
    NativeDisplaySettings settings(randr);
    QVERIFY(!settings.isSupported());
    // With a null mode the call has to return before it writes a result.
    QVERIFY(!settings.current("DP-1", nullptr));
    QCOMPARE(settings.change("DP-1", {1920, 1080, OsDisplaySettings::Rotate180}),
             int(OsDisplaySettings::Failed));
    QVERIFY(randr->calls().isEmpty());

    // No X server to talk to.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    NativeDisplaySettings none(std::make_shared<NativeXcbRandr>());
    QVERIFY(!none.isSupported());
    QVERIFY(!none.current("DP-1", nullptr));
    QCOMPARE(none.change("DP-1", {1920, 1080, OsDisplaySettings::Rotate180}),
             int(OsDisplaySettings::Failed));
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so both are left as they were found.
    if (!display.isNull())
        qputenv("DISPLAY", display);
    QTemporaryDir dir;
    // The path lies in a new empty folder, so no server listens there and the failed connection
    // shows as not available.
    NativeXcbRandr nowhere(QFile::encodeName(dir.filePath("no-socket")));
    QVERIFY(!nowhere.available());
}

void TestOsDisplaySettings::xvfbServer()
{
    SKIP_CHILD_UNDER_TSAN();
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    // Xvfb picks a free display number and writes it to the pipe it is given.
    QProcess server;
    server.setProgram(xvfb);
    // -displayfd 1 sends the number to standard output, where QProcess can read it.
    server.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    server.start();
    QVERIFY(server.waitForStarted());
    QByteArray number;
    // The macro evaluates its expression again until it holds, so the output is added up: the
    // digits may come in pieces, and the newline tells that the number is complete.
    QTRY_VERIFY_WITH_TIMEOUT((number += server.readAllStandardOutput()).contains('\n'), 20000);
    const QByteArray display = ':' + number.trimmed();

    auto randr = std::make_shared<NativeXcbRandr>(display);
    QVERIFY(randr->available());
    NativeRandr::Screen screen;
    QVERIFY(randr->screen(&screen));
    QCOMPARE(screen.width, 1280u);
    QCOMPARE(screen.height, 1024u);
    QVERIFY(screen.maxWidth >= 1280u);
    QVERIFY(!screen.outputs.isEmpty());
    QVERIFY(!screen.crtcs.isEmpty());
    const NativeRandr::Output output = screen.outputs.first();
    QVERIFY(output.connected);

    NativeDisplaySettings settings(randr);
    Mode mode;
    QVERIFY(settings.current(output.name, &mode));
    QCOMPARE(mode.width, 1280u);
    QCOMPARE(mode.height, 1024u);
    QCOMPARE(mode.orientation, int(OsDisplaySettings::Default));
    // Turning upside down needs no other size; whether this server can do it, it says so.
    const bool canTurn = screen.crtcs.first().rotations & NativeRandr::Rotate180;
    const int result = settings.change(output.name, {1280, 1024, OsDisplaySettings::Rotate180});
    QCOMPARE(result,
             canTurn ? int(OsDisplaySettings::Successful) : int(OsDisplaySettings::BadMode));
    // Read again in both outcomes: a refused turn has to leave the display upright.
    QVERIFY(settings.current(output.name, &mode));
    QCOMPARE(mode.orientation,
             canTurn ? int(OsDisplaySettings::Rotate180) : int(OsDisplaySettings::Default));

    server.terminate();
    QVERIFY(server.waitForFinished(10000));
}

// Runs under a QCoreApplication, so the test program itself starts without a display.
QTEST_GUILESS_MAIN(TestOsDisplaySettings)
#include "tst_osdisplaysettings.moc"
