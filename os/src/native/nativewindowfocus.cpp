/*
 * Brings Qt's active window back in line with the X input focus after a modal window goes. The
 * event filter sees a focus-in on a blocked window and follows the modal window in its way. Once
 * that one is hidden or destroyed, a queued sync asks the X server who holds the focus and either
 * activates that window in Qt or follows the next blocker. The filter consumes no event, so Qt's
 * own handling still runs.
 */
#include "nativewindowfocus.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

// The program's top-level window that is this X window, if any.
QWindow *windowOf(xcb_window_t id)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // handle() is tested first because winId() would create a native window for one that has
        // none yet.
        if (window->handle() && xcb_window_t(window->winId()) == id)
            return window;
    }
    return nullptr;
}

// The modal window that blocks window, if one does.
QWindow *blockerOf(QWindow *window)
{
    QWindow *modal = nullptr;
    const auto *gui = static_cast<QGuiApplicationPrivate *>(QGuiApplicationPrivate::instance());
    // A window named as its own blocker counts as unblocked, so sync activates it instead of
    // following it.
    if (!gui || !gui->isWindowBlocked(window, &modal) || modal == window)
        return nullptr;
    return modal;
}

} // namespace

void NativeWindowFocus::install()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c))
        return;
    // One per application object, gone with it.
    static QPointer<QCoreApplication> installedFor;
    // The QPointer turns null when the application object is destroyed, so a later one gets its
    // own filter.
    if (installedFor == app)
        return;
    installedFor = app;
    auto *filter = new NativeWindowFocus(c);
    app->installNativeEventFilter(filter);
    QObject::connect(app, &QObject::destroyed, [filter] { delete filter; });
}

NativeWindowFocus::NativeWindowFocus(xcb_connection_t *connection) : m_connection(connection) {}

bool NativeWindowFocus::nativeEventFilter(const QByteArray &eventType, void *message,
                                          qintptr *result)
{
    Q_UNUSED(result)
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client with SendEvent; masked off, those match too.
    if ((event->response_type & 0x7F) != XCB_FOCUS_IN)
        return false;
    const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
    // Qt too ignores what only the pointer's place brings.
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER)
        return false;
    if (QWindow *window = windowOf(focus->event)) {
        if (QWindow *modal = blockerOf(window))
            follow(modal);
    }
    // Qt handles the event as ever.
    return false;
}

void NativeWindowFocus::follow(QWindow *modal)
{
    m_followed.removeAll(nullptr);
    if (m_followed.contains(modal))
        return;
    m_followed.append(modal);
    // The check runs once Qt is through with the hiding (and the events before it).
    auto *guard = new QObject(modal);
    // The guard is the context object of both connections, so deleting it ends them together. The
    // modal window can then be followed afresh when it is shown again.
    const auto done = [this, guard, modal = QPointer<QWindow>(modal)] {
        m_followed.removeAll(modal);
        m_followed.removeAll(nullptr);
        guard->deleteLater();
        QTimer::singleShot(0, QCoreApplication::instance(), [this] { sync(); });
    };
    QObject::connect(modal, &QWindow::visibleChanged, guard, [done](bool visible) {
        if (!visible)
            done();
    });
    QObject::connect(modal, &QObject::destroyed, guard, done);
}

void NativeWindowFocus::sync()
{
    if (xcb_connection_has_error(m_connection))
        return;
    // xcb allocates the reply with malloc, hence free; a failed request gives null and so no
    // holder.
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr),
        &std::free);
    QWindow *holder = reply ? windowOf(reply->focus) : nullptr;
    // No holder means the focus is outside the program's windows; nothing is taken from another
    // program.
    if (!holder || !holder->isVisible() || holder == QGuiApplication::focusWindow())
        return;
    if (QWindow *modal = blockerOf(holder)) {
        // Another modal window is shown over it: that one takes the keyboard.
        modal->requestActivate();
        follow(modal);
        return;
    }
    QWindowSystemInterface::handleWindowActivated(holder, Qt::ActiveWindowFocusReason);
}
