/*
 * Checks XPlatform against simulated displays: choosing a screen, entering and leaving full
 * screen, activation, message pumping and screen rotation. Qt Test calls init() before each test
 * and each data row, which installs a new simulated world with two displays laid out like the two
 * Qt screens. The rotation tests then ask XPlatform for a change by screen name and read the
 * outcome from the simulated display settings by device name. State that outlives the world,
 * namely the remembered orientations and the saved screen name, is cleared in init() too. The last
 * test swaps in NativeDisplaySettings over a fake RandR instead.
 */
#include <fakerandr.h>
#include <logcapture.h>
#include <osfixture.h>
#include <testmain.h>

#include <native/nativedisplaysettings.h>
#include <os.h>
#include <osdisplaysettings.h>
#include <sim/simdisplaysettings.h>
#include <sim/simmonitorbus.h>
#include <xplatform.h>

#include <QGuiApplication>
#include <qpa/qwindowsysteminterface.h>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// Once the escapes are resolved this reads \\.\DISPLAY1. init() gives its displays no device name,
// so the tests count on the display added first having this one and the second having kRight.
const QString kLeft = QStringLiteral("\\\\.\\DISPLAY1");
const QString kRight = QStringLiteral("\\\\.\\DISPLAY2");

// Counts the key presses it gets.
class KeyWindow : public QWindow
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

} // namespace

class TestXPlatformWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void preferredScreen();
    void fullScreenKeepsTheFirstFlags();
    void exitFullScreenOtherVisibilities();
    void requestActivate();
    void localeFontName();
    void pumpWindowMessages();
    void orientation_data();
    void orientation();
    void orientationFailures();
    void orientationRestoredAtQuit();
    void nativeOrientationByScreenName();

private:
    // Goes through m_os at each call, because init() replaces the world and a kept reference would
    // point into the old one.
    SimDisplaySettings &displays() { return m_os.world->displaySettings(); }
    // Reads the mode afresh at each call. The result of current() is not passed on, so use this
    // while reading is expected to work; orientationFailures() calls it before it turns on
    // setReadFails().
    OsDisplaySettings::Mode mode(const QString &device)
    {
        OsDisplaySettings::Mode m;
        displays().current(device, &m);
        return m;
    }
    OsFixture m_os;
};

void TestXPlatformWindows::init()
{
    // Must come first: the displays below are added to the bus of the new world.
    m_os = OsFixture::install();
    // The displays of the two screens the offscreen platform shows.
    SimDisplay left;
    // The rectangle has to equal the geometry of the Qt screen "Left", since a screen is matched
    // to its display by where it sits.
    left.geometry = QRect(0, 0, 1920, 1080);
    SimDisplay right;
    right.geometry = QRect(1920, 0, 2560, 1440);
    m_os.world->monitorBus().addDisplay(left);
    m_os.world->monitorBus().addDisplay(right);
    // XPlatform remembers the first orientation of a screen outside the fixture. Without this the
    // "primary is the first seen" row would get the orientation left by an earlier row.
    XPlatform::resetOrientationState();
    // QSettings outlives a single test, and preferredScreen() and fullScreenKeepsTheFirstFlags()
    // both store a screen name there.
    QSettings().remove("screen");
}

void TestXPlatformWindows::preferredScreen()
{
    QCOMPARE(XPlatform::screenNames(), (QStringList{"Left", "Right"}));
    // With nothing saved the primary screen is the preferred one, which is why init() has to
    // remove the key.
    QCOMPARE(XPlatform::preferredScreen(), QGuiApplication::primaryScreen());
    XPlatform::setPreferredScreen("Right");
    QCOMPARE(QSettings().value("screen").toString(), QStringLiteral("Right"));
    QCOMPARE(XPlatform::preferredScreenName(), QStringLiteral("Right"));
    QCOMPARE(XPlatform::screenByName("Right")->geometry(), QRect(1920, 0, 2560, 1440));
    // A screen that is gone: the primary one.
    XPlatform::setPreferredScreen("Gone");
    QCOMPARE(XPlatform::preferredScreenName(), QStringLiteral("Left"));
    QCOMPARE(XPlatform::screenByName("Gone"), QGuiApplication::primaryScreen());
}

void TestXPlatformWindows::fullScreenKeepsTheFirstFlags()
{
    XPlatform::setPreferredScreen("Right");
    QWindow window;
    const Qt::WindowFlags original = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    window.setFlags(original);
    window.setGeometry(100, 100, 640, 480);

    // Entered twice on purpose. At the second call the window already has its full screen flags;
    // saving those would lose the original ones and leave exitFullScreen() nothing useful to
    // restore.
    XPlatform::enterFullScreen(&window);
    XPlatform::enterFullScreen(&window);
    QCOMPARE(window.property("_x_flags").toInt(), int(original));
    QVERIFY(window.flags() & Qt::FramelessWindowHint);
    QCOMPARE(window.screen()->name(), QStringLiteral("Right"));
    // Retried, because the platform may report the new geometry only once events are processed.
    QTRY_COMPARE(window.geometry(), QRect(1920, 0, 2560, 1440));
    // Full screen here means a frameless window with the size of the screen; the visibility stays
    // Windowed and does not become QWindow::FullScreen.
    QCOMPARE(window.visibility(), QWindow::Windowed);

    XPlatform::exitFullScreen(&window, QWindow::Windowed);
    QCOMPARE(window.flags(), original);
    // A missing dynamic property reads as a null QVariant, so this shows that the saved flags are
    // gone and the next enterFullScreen() can save anew.
    QVERIFY(window.property("_x_flags").isNull());
    // The offscreen platform puts the frame back around the client area, which moves it.
    QCOMPARE(window.geometry().size(), window.screen()->availableGeometry().size());
    QCOMPARE(window.visibility(), QWindow::Windowed);
}

void TestXPlatformWindows::exitFullScreenOtherVisibilities()
{
    QWindow window;
    window.setFlags(Qt::Window);
    XPlatform::enterFullScreen(&window);
    const Qt::WindowFlags full = window.flags();

    // FullScreen as the visibility to go to changes nothing: flags, saved flags and visibility all
    // stay as enterFullScreen() left them.
    XPlatform::exitFullScreen(&window, QWindow::FullScreen);
    QCOMPARE(window.flags(), full);
    QVERIFY(!window.property("_x_flags").isNull());
    QCOMPARE(window.visibility(), QWindow::Windowed);

    // Minimising keeps the saved flags for the way back.
    XPlatform::exitFullScreen(&window, QWindow::Minimized);
    QTRY_COMPARE(window.visibility(), QWindow::Minimized);
    QVERIFY(!window.property("_x_flags").isNull());
    QCOMPARE(window.flags(), full);

    // Leaves for real this time, from the minimised state, and still gets back the flags saved
    // before the first enterFullScreen().
    XPlatform::exitFullScreen(&window, QWindow::Maximized);
    QCOMPARE(window.flags(), Qt::WindowFlags(Qt::Window));
    QVERIFY(window.property("_x_flags").isNull());
}

void TestXPlatformWindows::requestActivate()
{
    QWindow first;
    QWindow second;
    first.show();
    second.show();
    // Makes the second window active first, so that the first one becoming active below can be put
    // down to XPlatform.
    second.requestActivate();
    QTRY_VERIFY(second.isActive());
    XPlatform::requestActivate(&first);
    QTRY_VERIFY(first.isActive());
    // An active window stays as it is.
    XPlatform::requestActivate(&first);
    QVERIFY(first.isActive());
}

void TestXPlatformWindows::localeFontName()
{
    QCOMPARE(XPlatform::localeFontName("Noto Sans"), QStringLiteral("Noto Sans"));
}

void TestXPlatformWindows::pumpWindowMessages()
{
    // During long work on this thread posted work (painting among it) goes on; input from the
    // windowing system is kept for the event loop, not delivered in the middle of the work.
    KeyWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool posted = false;
    // A queued call is posted to this object and runs when posted events are processed, which
    // nothing but the pump does before the check.
    QMetaObject::invokeMethod(
        this, [&] { posted = true; }, Qt::QueuedConnection);
    // Asynchronous delivery puts the key press in the window system queue. Synchronous delivery
    // would hand it to the window right here, before the pump is tried.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        &window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    XPlatform::pumpWindowMessages();
    QVERIFY(posted);
    QCOMPARE(window.keys, 0);
    // The one event left is the key press: it was held back, not dropped.
    QCOMPARE(QWindowSystemInterface::windowSystemEventsQueued(), 1);
    // Qt delivers it at the event loop's next wake-up; here it is handed over at once.
    QWindowSystemInterface::flushWindowSystemEvents();
    QCOMPARE(window.keys, 1);
}

void TestXPlatformWindows::orientation_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("changed");
    using Mode = OsDisplaySettings;
    // The width and height columns hold the mode expected afterwards. A quarter turn swaps the
    // sides, so 1920x1080 becomes 1080x1920; a half turn leaves them.
    QTest::newRow("portrait") << int(Mode::Default) << int(Qt::PortraitOrientation) << 1080 << 1920
                              << int(Mode::Rotate90) << true;
    QTest::newRow("inverted portrait") << int(Mode::Default) << int(Qt::InvertedPortraitOrientation)
                                       << 1080 << 1920 << int(Mode::Rotate270) << true;
    QTest::newRow("inverted landscape")
        << int(Mode::Default) << int(Qt::InvertedLandscapeOrientation) << 1920 << 1080
        << int(Mode::Rotate180) << true;
    // The display already stands as asked: the request succeeds, yet no change is made.
    QTest::newRow("same again") << int(Mode::Rotate90) << int(Qt::PortraitOrientation) << 1080
                                << 1920 << int(Mode::Rotate90) << false;
    // After the reset in init() the first orientation seen is the start value, Rotate180, so that
    // is what the primary orientation resolves to and nothing has to change.
    QTest::newRow("primary is the first seen")
        << int(Mode::Rotate180) << int(Qt::PrimaryOrientation) << 1920 << 1080
        << int(Mode::Rotate180) << false;
    // A value no enumerator names, inside the enum's range (beyond it the conversion itself
    // would be undefined).
    QTest::newRow("unlisted value")
        << int(Mode::Default) << 3 << 1920 << 1080 << int(Mode::Default) << false;
}

void TestXPlatformWindows::orientation()
{
    QFETCH(int, start);
    QFETCH(int, orientation);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, result);
    QFETCH(bool, changed);
    // The quarter turns have odd values, so an odd start needs the sides swapped to be a
    // consistent mode: Rotate90 starts as 1080x1920.
    const bool sideways = start % 2;
    // Sets the state directly and is not counted in changes(), so the count below covers just what
    // XPlatform did.
    displays().setMode(kLeft, {sideways ? 1080u : 1920u, sideways ? 1920u : 1080u, start});
    QVERIFY(XPlatform::requestOrientation("Left", Qt::ScreenOrientation(orientation)));
    QCOMPARE(displays().changes().size(), changed ? 1 : 0);
    QCOMPARE(mode(kLeft).width, quint32(width));
    QCOMPARE(mode(kLeft).height, quint32(height));
    QCOMPARE(mode(kLeft).orientation, result);
    QCOMPARE(mode(kRight).orientation, int(OsDisplaySettings::Default));
}

void TestXPlatformWindows::orientationFailures()
{
    LogCapture log;
    displays().setChangeResult(kRight, OsDisplaySettings::BadMode);
    QVERIFY(!XPlatform::requestOrientation("Right", Qt::PortraitOrientation));
    // The number in the message is the result of the change call, here BadMode.
    QVERIFY(log.contains("[FAIL] can't change current display settings, err: -2"));
    QCOMPARE(mode(kRight).orientation, int(OsDisplaySettings::Default));

    // The current mode is read before a change is tried, so this failure is reported although the
    // BadMode result is still set.
    displays().setReadFails(kRight, true);
    QVERIFY(!XPlatform::requestOrientation("Right", Qt::PortraitOrientation));
    QVERIFY(log.contains("[FAIL] can't get current display settings"));

    // No display where the screen is.
    m_os.world->monitorBus().clear();
    // Asks for "Left", whose settings still work, so that the empty bus is the sole cause of the
    // failure.
    QVERIFY(!XPlatform::requestOrientation("Left", Qt::PortraitOrientation));
    QVERIFY(log.contains("[FAIL] can't get current monitor info"));
}

void TestXPlatformWindows::orientationRestoredAtQuit()
{
    // "Left" goes from Default to Rotate90, back to Default and on to Rotate270, which is three
    // changes; "Right" adds the fourth.
    QVERIFY(XPlatform::requestOrientation("Left", Qt::PortraitOrientation));
    QVERIFY(XPlatform::requestOrientation("Left", Qt::LandscapeOrientation));
    QVERIFY(XPlatform::requestOrientation("Left", Qt::InvertedPortraitOrientation));
    QVERIFY(XPlatform::requestOrientation("Right", Qt::InvertedLandscapeOrientation));
    QCOMPARE(displays().changes().size(), 4);

    QObject guard;
    // exit() has an effect only while the event loop runs, so it is left to a timer that fires
    // inside exec().
    QTimer::singleShot(0, &guard, [] { QCoreApplication::exit(0); });
    QCOMPARE(QCoreApplication::exec(), 0);
    // One restore for each rotated screen, to the first orientation seen.
    QCOMPARE(displays().changes().size(), 6);
    QCOMPARE(mode(kLeft).orientation, int(OsDisplaySettings::Default));
    QCOMPARE(mode(kLeft).width, 1920u);
    QCOMPARE(mode(kRight).orientation, int(OsDisplaySettings::Default));
    QCOMPARE(mode(kRight).width, 2560u);
}

void TestXPlatformWindows::nativeOrientationByScreenName()
{
    // The outputs carry the screens' names but sit elsewhere, and the monitor bus knows no
    // display: only the name can lead to the right one.
    auto randr = std::make_shared<FakeRandr>();
    // The outputs are placed the other way round from the screens: a lookup by position would turn
    // "Left" when "Right" is asked for.
    randr->addOutput("Right", 0, 0, 2560, 1440);
    randr->addOutput("Left", 2560, 0, 1920, 1080);
    auto settings = std::make_shared<NativeDisplaySettings>(randr);
    Os::setDisplaySettings(settings);
    m_os.world->monitorBus().clear();
    QVERIFY(XPlatform::isSupported(5)); // PlatformControlOrientation

    QVERIFY(XPlatform::requestOrientation("Right", Qt::PortraitOrientation));
    OsDisplaySettings::Mode m;
    QVERIFY(settings->current("Right", &m));
    QCOMPARE(m.orientation, int(OsDisplaySettings::Rotate90));
    // The 2560x1440 output stands on its side, so its width is now 1440.
    QCOMPARE(m.width, 1440u);
    QVERIFY(settings->current("Left", &m));
    QCOMPARE(m.orientation, int(OsDisplaySettings::Default));

    // Without RandR the feature is not offered, and asking fails as reading fails.
    LogCapture log;
    // The settings object shares this randr, so it notices the loss without being set up again.
    randr->setAvailable(false);
    QVERIFY(!XPlatform::isSupported(5));
    QVERIFY(!XPlatform::requestOrientation("Left", Qt::PortraitOrientation));
    QVERIFY(log.contains("[FAIL] can't get current display settings"));
    QVERIFY(!log.contains("[FAIL] can't get current monitor info"));
}

// The tests depend on the screens this main provides: "Left", the primary one, at 0,0 with
// 1920x1080, and "Right" beside it with 2560x1440.
PRISMLANE_TWO_SCREEN_MAIN(TestXPlatformWindows)

#include "tst_xplatformwindows.moc"
