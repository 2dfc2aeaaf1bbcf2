// The platform layer's windows and screens: full screen, activation, orientation, the
// preferred screen and the screens' names.
#include "xplatform.h"

#include <os.h>
#include <osdisplaysettings.h>
#include <osmonitorbus.h>
#include <ossettingsformat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QtDebug>
#include <QWindow>

#include <optional>

namespace {

// The dynamic property that keeps a window's flags from before full screen. While it is set, the
// window counts as full screen.
const char *const kFlagsProperty = "_x_flags";

// The orientation of the first display rotated, which every restore at quit goes back to,
// and the screens whose restore is arranged.
struct OrientationState
{
    // Guards the two members below. It is held only while they are read or written, not during a
    // display change.
    QMutex mutex;
    std::optional<int> initial;
    QSet<QString> restoring;
};

OrientationState &orientationState()
{
    static OrientationState state;
    return state;
}

// The display whose rectangle starts where the screen does, or 0.
OsMonitorBus::DisplayHandle displayAt(const QPoint &topLeft)
{
    OsMonitorBus &bus = Os::monitorBus();
    OsMonitorBus::DisplayHandle found = 0;
    bus.enumDisplayMonitors([&](OsMonitorBus::DisplayHandle display) {
        // Only the corner is compared, not the size, so a screen whose size Qt gives in
        // device-independent pixels can still match.
        OsMonitorBus::MonitorInfo info;
        if (bus.monitorInfo(display, &info) && info.rcMonitor.topLeft() == topLeft) {
            found = display;
            return false;
        }
        return true;
    });
    return found;
}

// Relies on the quarter turns having odd values (90 and 270 degrees) and the upright ones even
// values.
bool isSideways(int orientation)
{
    return orientation % 2 != 0;
}

} // namespace

// Full screen here is a frameless window laid over the preferred screen in the normal state, not
// QWindow::FullScreen. Without any screen the window keeps its geometry and only loses its frame.
void XPlatform::enterFullScreen(QWindow *window)
{
    if (!window)
        return;
    // Only the first call saves the flags. A second save would store the frameless ones, and
    // exitFullScreen could not bring the frame back.
    if (window->property(kFlagsProperty).isNull()) {
        window->setProperty(kFlagsProperty, int(window->flags()));
        window->setFlags(window->flags() | Qt::FramelessWindowHint);
    }
    // Runs on repeated calls too, so a window that is already full screen moves when the preferred
    // screen has changed.
    if (QScreen *screen = preferredScreen()) {
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
    }
    window->showNormal();
}

// Undoes enterFullScreen for Windowed and Maximized. For other values, such as Minimized, only the
// visibility is set and the saved flags stay for a later exit.
void XPlatform::exitFullScreen(QWindow *window, int visibility)
{
    if (!window || visibility == QWindow::FullScreen)
        return;
    if (visibility == QWindow::Windowed || visibility == QWindow::Maximized) {
        // Taken before the frame comes back, which may move the window's client area.
        const QScreen *screen = window->screen();
        const bool fillsScreen = screen && window->geometry() == screen->geometry();
        const QVariant saved = window->property(kFlagsProperty);
        if (!saved.isNull()) {
            window->setFlags(Qt::WindowFlags(saved.toInt()));
            // An invalid QVariant removes the property, so the next enterFullScreen saves the
            // flags afresh.
            window->setProperty(kFlagsProperty, QVariant());
        }
        // A window that still covers the whole screen shrinks to the part the taskbar leaves free:
        // 1920x1080 with a 40-pixel bar at the bottom becomes 1920x1040. A window of another size
        // keeps its geometry.
        if (fillsScreen)
            window->setGeometry(screen->availableGeometry());
    }
    window->setVisibility(QWindow::Visibility(visibility));
}

void XPlatform::requestActivate(QWindow *window)
{
    if (!window || window->isActive())
        return;
    window->raise();
    window->requestActivate();
}

// Returns true when the display has the wanted orientation or the value is none of the five
// handled. It returns false when no screen, display or mode is found or the system refuses the
// change. An unknown screen name means the primary screen, as in screenByName.
bool XPlatform::requestOrientation(const QString &screenName, Qt::ScreenOrientation orientation)
{
    const QScreen *screen = screenByName(screenName);
    if (!screen)
        return false;
    OsDisplaySettings &settings = Os::displaySettings();
    // A native display carries its screen's name; otherwise it is the one where the screen
    // starts.
    QString device = settings.screenDevice(screen->name());
    if (device.isEmpty()) {
        OsMonitorBus::MonitorInfo info;
        const OsMonitorBus::DisplayHandle display = displayAt(screen->geometry().topLeft());
        if (!display || !Os::monitorBus().monitorInfo(display, &info)) {
            qWarning() << "[FAIL] can't get current monitor info";
            return false;
        }
        device = info.device;
    }
    OsDisplaySettings::Mode mode;
    if (!settings.current(device, &mode)) {
        qWarning() << "[FAIL] can't get current display settings";
        return false;
    }

    OrientationState &state = orientationState();
    int initial;
    {
        QMutexLocker lock(&state.mutex);
        // Kept from the first call on. If a display starts at Default and is turned to Rotate90, a
        // later PrimaryOrientation still finds Default here and turns it back.
        if (!state.initial)
            state.initial = mode.orientation;
        initial = *state.initial;
    }
    int target;
    switch (orientation) {
    case Qt::PrimaryOrientation:
        target = initial;
        break;
    case Qt::PortraitOrientation:
        target = OsDisplaySettings::Rotate90;
        break;
    case Qt::LandscapeOrientation:
        target = OsDisplaySettings::Default;
        break;
    case Qt::InvertedPortraitOrientation:
        target = OsDisplaySettings::Rotate270;
        break;
    case Qt::InvertedLandscapeOrientation:
        target = OsDisplaySettings::Rotate180;
        break;
    default:
        return true;
    }
    // Leaves before the restore is arranged, since nothing was changed that would need undoing.
    if (target == mode.orientation)
        return true;

    // Width and height belong to the rotated picture: 1920x1080 going from Default to Rotate90
    // must be asked for as 1080x1920, while Default to Rotate180 keeps its size.
    if (isSideways(target) != isSideways(mode.orientation))
        std::swap(mode.width, mode.height);
    mode.orientation = target;
    const int result = settings.change(device, mode);
    if (result != OsDisplaySettings::Successful) {
        qWarning() << "[FAIL] can't change current display settings, err:" << result;
        return false;
    }

    bool arrange = false;
    {
        QMutexLocker lock(&state.mutex);
        // Testing and inserting under one lock lets a single caller connect the restore, however
        // often the screen is rotated.
        if (!state.restoring.contains(screenName)) {
            state.restoring.insert(screenName);
            arrange = true;
        }
    }
    if (arrange) {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // The restore calls this function again and takes the same mutex, so the connection is
            // made after the lock is released. The name is already in the set by then, so the
            // restore arranges no further one.
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [screenName] {
                requestOrientation(screenName, Qt::PrimaryOrientation);
            });
        }
    }
    return true;
}

// Restores already connected stay connected. If nothing was recorded since, such a restore takes
// the current orientation as the initial one and changes nothing.
void XPlatform::resetOrientationState()
{
    OrientationState &state = orientationState();
    QMutexLocker lock(&state.mutex);
    state.initial.reset();
    state.restoring.clear();
}

// Falls back to the primary screen for a name that matches none, for example a monitor that was
// unplugged. Null without a GUI application, whose screen list must not be asked for then.
QScreen *XPlatform::screenByName(const QString &name)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->name() == name)
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

// Read from the settings on each call, so a new choice counts from the next use.
QScreen *XPlatform::preferredScreen()
{
    return screenByName(QSettings().value(QStringLiteral("screen")).toString());
}

// The name is stored unchecked, and windows already shown are not moved.
void XPlatform::setPreferredScreen(const QString &name)
{
    QSettings settings;
    settings.setValue(QStringLiteral("screen"), name);
    OsSettingsFormat::sync(settings);
}

// The name of the screen really used, which differs from the stored one when preferredScreen falls
// back.
QString XPlatform::preferredScreenName()
{
    const QScreen *screen = preferredScreen();
    return screen ? screen->name() : QString();
}

QStringList XPlatform::screenNames()
{
    QStringList names;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return names;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        names.append(screen->name());
    return names;
}

QString XPlatform::localeFontName(const QString &family)
{
    // The face name of a family in the user's language comes from a native window, which
    // this program never sets.
    return family;
}

void XPlatform::pumpWindowMessages()
{
    // Keeps windows painted during long work on the application thread; input waits until
    // the work is done.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
