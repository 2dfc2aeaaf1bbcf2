/*
 * Tracks which X11 window is in front and answers queries about windows. The constructor uses Qt's
 * connection where Qt runs on xcb, or else opens two of its own, one for queries and one for
 * events. Both ways lead events to handleEvent, which asks for the active window again and hands
 * it to noteForeground, where repeats are dropped and changes reported. If the active window is a
 * virtual desktop, the input focus decides which window inside it counts. The following and
 * watching of windows, once set up, belongs to the application's thread.
 */
#include "nativedesktop.h"

#include "nativewineprogram.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtDebug>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/res.h>
#include <xcb/xcb.h>

namespace {

// Replies and errors are malloc'ed by xcb and freed by the caller.
struct FreeReply
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// In the order of NativeDesktop's Atom.
const char *const kAtomNames[] = {
    "_NET_ACTIVE_WINDOW",   "_NET_SUPPORTING_WM_CHECK", "_NET_WM_PID",   "_NET_WM_NAME",
    "UTF8_STRING",          "_NET_CLIENT_LIST",         "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_HIDDEN",
};

// Titles and class names longer than this (in 32-bit units) are cut.
constexpr quint32 kMaxTextLongs = 1024;
// Limits both the client list that is read and the number of children followed in a virtual
// desktop.
constexpr quint32 kMaxWindows = 65536;
constexpr quint32 kMaxStates = 64;
// How far below a virtual desktop's window the window with the input focus is looked for.
constexpr int kMaxDepth = 64;

// The children of a window, bottom first; none when it is gone.
QList<quint32> childrenOf(xcb_connection_t *c, xcb_window_t window)
{
    // For a window that is gone xcb returns no reply and hands over an error instead, which is the
    // caller's to free; freeing null is harmless in the usual case.
    xcb_generic_error_t *error = nullptr;
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), &error));
    std::free(error);
    QList<quint32> children;
    if (tree) {
        const xcb_window_t *ids = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i)
            children.append(ids[i]);
    }
    return children;
}

} // namespace

NativeDesktop::NativeDesktop()
{
    // Catches a name or an Atom added on one side only. It can't notice a different order, which
    // would pair names with the wrong atoms.
    static_assert(std::size(kAtomNames) == AtomCount);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    auto *gui = qobject_cast<QGuiApplication *>(app);
    xcb_connection_t *c = nullptr;
    int screenNumber = 0;
    // Under Wayland, or without a GUI application, there is no X11 connection of Qt's to share,
    // and the windows are reached through DISPLAY if it is set.
    if (gui && QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto *x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
        c = x11 ? x11->connection() : nullptr;
        if (!c || xcb_connection_has_error(c))
            return;
        // The screen Qt's connection was opened for (DISPLAY's screen number).
        char *host = nullptr;
        int displayNumber = 0;
        // Returns 0 when DISPLAY can't be parsed, and the first screen is taken then. ":0.1" gives
        // screen 1.
        if (!xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber))
            screenNumber = 0;
        std::free(host);
    } else {
        if (!connectOwn(&screenNumber))
            return;
        c = m_connection;
        const QString platform = gui ? QGuiApplication::platformName() : QStringLiteral("none");
        qInfo().noquote() << QStringLiteral("[NativeDesktop] Qt runs on \"%1\": the windows are "
                                            "read over a connection of its own to %2")
                                 .arg(platform, qEnvironmentVariable("DISPLAY"));
    }

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops on the last screen if the number is too high: with two screens and number 5, one step
    // is made and the second screen is used.
    for (int i = 0; i < screenNumber && it.rem > 1; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    const xcb_window_t root = it.data->root;

    // All names are sent before the first answer is awaited, so they cost one round trip together.
    // The 0 has the server create a name it doesn't know yet, so the atoms also fit a window
    // manager that starts later.
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(c, 0, quint16(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (int i = 0; i < AtomCount; ++i) {
        xcb_generic_error_t *error = nullptr;
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], &error));
        std::free(error);
        if (!reply)
            return;
        m_atoms[i] = reply->atom;
    }

    // Property changes of the root window reach this client, whatever Qt selected already.
    if (m_events) {
        // This replaces the client's whole selection on the root window, which is harmless on a
        // connection just opened, where nothing else was selected.
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_events, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_events);
    } else {
        xcb_generic_error_t *error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), &error));
        std::free(error);
        if (!attributes)
            return;
        if (!(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            // The mask replaces what this client selected before, so Qt's bits go in again;
            // without them Qt would no longer get the root events it asked for.
            const quint32 mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
    }

    // Client ids came with version 1.2 of the X-Resource extension.
    const xcb_query_extension_reply_t *resource = xcb_get_extension_data(c, &xcb_res_id);
    if (resource && resource->present) {
        xcb_generic_error_t *error = nullptr;
        const Reply<xcb_res_query_version_reply_t> version(
            xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), &error));
        std::free(error);
        m_clientIds = version && (version->server_major > 1 ||
                                  (version->server_major == 1 && version->server_minor >= 2));
    }

    // Qt's connection is taken over only now that the root, the atoms and the event selection are
    // in place. An early return above leaves it out of m_connection, which the other methods test.
    m_connection = c;
    m_root = root;
    m_windowManager.store(hasProperty(m_root, m_atoms[SupportingWmCheck]));
    // The window in front at the start is only remembered: listeners hear of the changes after it.
    m_lastActive = windowInFront(activeWindow());

    // The filter list, the notifier and what is followed belong to the application's thread.
    const auto listen = [this, app] {
        // Goes before watchFront, which leaves alone the windows that are followed already. Its
        // narrower event mask would replace theirs.
        follow(activeWindow());
        watchFront(m_lastActive);
        if (m_events)
            listenOnOwnConnection();
        else
            app->installNativeEventFilter(this);
    };
    // From another thread the call is queued, and events are handled only once the application's
    // event loop has run it.
    if (QThread::currentThread() == app->thread())
        listen();
    else
        QMetaObject::invokeMethod(app, listen, Qt::QueuedConnection);
}

NativeDesktop::NativeDesktop(WithoutServer)
{
    // Without a server to ask, the atoms get distinct numbers counted up from kOwnAtoms, so
    // comparisons between them still work.
    for (int i = 0; i < AtomCount; ++i)
        m_atoms[i] = kOwnAtoms + quint32(i);
}

NativeDesktop::~NativeDesktop()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (QSocketNotifier *notifier = m_eventNotifier.data()) {
        // A notifier of another thread is deleted later than this object; disconnected, it can't
        // call readOwnEvents on it in between.
        QObject::disconnect(notifier, nullptr, nullptr, nullptr);
        if (notifier->thread() == QThread::currentThread())
            delete notifier;
        else
            notifier->deleteLater();
    }
    if (m_ownConnection) {
        xcb_disconnect(m_events);
        // Set only when it was made: the first of the own connections.
        xcb_disconnect(m_connection);
    }
}

bool NativeDesktop::connectOwn(int *screenNumber)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *queries = xcb_connect(nullptr, screenNumber);
    // Waiting for a reply also moves events from the socket into xcb's queue, where a socket
    // notifier doesn't notice them. Ordinary queries on the other connection leave these events
    // alone.
    xcb_connection_t *events = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(queries) || xcb_connection_has_error(events)) {
        // A connection that failed is still freed by xcb_disconnect.
        xcb_disconnect(queries);
        xcb_disconnect(events);
        return false;
    }
    m_connection = queries;
    m_events = events;
    m_ownConnection = true;
    return true;
}

void NativeDesktop::listenOnOwnConnection()
{
    auto *notifier = new QSocketNotifier(qintptr(xcb_get_file_descriptor(m_events)),
                                         QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { readOwnEvents(); });
    m_eventNotifier = notifier;
    // What came before the notifier was there.
    readOwnEvents();
}

void NativeDesktop::readOwnEvents()
{
    // Emptied to the end, because handling an event may itself wait for an answer on this
    // connection, in watchFront for one, and so queue more events without the socket becoming
    // readable again.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_events)) {
        handleEvent(event);
        std::free(event);
    }
    // A server that went away leaves the socket readable for ever.
    if (xcb_connection_has_error(m_events) && m_eventNotifier && m_eventNotifier->isEnabled()) {
        // Once disabled, the notifier fails the test above, so the warning comes once.
        // seesActivations returns false from here on.
        m_eventNotifier->setEnabled(false);
        m_windowManager.store(false);
        qWarning() << "[NativeDesktop] the X11 connection is lost: automatic colour modes cannot"
                      " see the window in front any more";
    }
}

// The caller frees the reply. Null means that there was no answer, as for a window that is gone; a
// property that isn't set still gives a reply, with the type None. longLength counts 32-bit units,
// so 1024 reads up to 4096 bytes and leaves the rest unread.
xcb_get_property_reply_t *NativeDesktop::propertyReply(quint32 window, quint32 atom, quint32 type,
                                                       quint32 longLength) const
{
    if (!m_connection || !window || !atom)
        return nullptr;
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom, type, 0, longLength), &error);
    // A window that went meanwhile answers BadWindow: nothing to report.
    std::free(error);
    return reply;
}

QList<quint32> NativeDesktop::values(quint32 window, quint32 atom, quint32 type,
                                     quint32 maxItems) const
{
    if (!window || !atom)
        return {};
    const Reply<xcb_get_property_reply_t> reply(propertyReply(window, atom, type, maxItems));
    // A property that isn't set has format 0. One of another type than asked for comes with its
    // format but no data, and so ends as an empty list too.
    if (!reply || reply->format != 32)
        return {};
    // The length is in bytes: 8 of them are two items.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    QList<quint32> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(data[i]);
    return out;
}

QByteArray NativeDesktop::bytes(quint32 window, quint32 atom, quint32 *type) const
{
    *type = XCB_ATOM_NONE;
    if (!window || !atom)
        return {};
    const Reply<xcb_get_property_reply_t> reply(
        propertyReply(window, atom, XCB_ATOM_ANY, kMaxTextLongs));
    // The type stays None here, which lets callers tell a missing text from one that is set but
    // empty.
    if (!reply || reply->format != 8)
        return {};
    *type = reply->type;
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

bool NativeDesktop::hasProperty(quint32 window, quint32 atom) const
{
    if (!window || !atom)
        return false;
    // Length 0 fetches no data, as the type alone tells whether the property is set.
    const Reply<xcb_get_property_reply_t> reply(propertyReply(window, atom, XCB_ATOM_ANY, 0));
    return reply && reply->type != XCB_ATOM_NONE;
}

bool NativeDesktop::isFullScreen(WindowId window) const
{
    return values(quint32(window), m_atoms[WmState], XCB_ATOM_ATOM, kMaxStates)
        .contains(m_atoms[WmStateFullscreen]);
}

bool NativeDesktop::seesActivations()
{
    return m_connection && m_windowManager.load();
}

void NativeDesktop::addActivationListener(const void *key, ActivationListener listener)
{
    OsDesktop::addActivationListener(key, std::move(listener));
    // The flag is touched only when activations can't be seen, and exchange lets a single caller
    // through, so the message is logged once even if listeners are added from several threads.
    if (!seesActivations() && !m_toldBlind.exchange(true)) {
        if (m_connection) {
            qInfo() << "[NativeDesktop] no X11 window manager: automatic colour modes cannot see"
                       " the window in front";
        } else {
            qInfo() << "[NativeDesktop] no X11 display (nor XWayland): automatic colour modes"
                       " cannot see the window in front";
        }
    }
}

OsDesktop::WindowId NativeDesktop::foregroundWindow()
{
    return windowInFront(activeWindow());
}

OsDesktop::WindowId NativeDesktop::activeWindow() const
{
    // Gives 0 when the property is missing or empty, and 0 stands for no window in the methods
    // that take one.
    return values(m_root, m_atoms[ActiveWindow], XCB_ATOM_WINDOW, 1).value(0);
}

bool NativeDesktop::isVirtualDesktop(WindowId window)
{
    return window && NativeWineProgram::runsVirtualDesktop(windowProcessId(window));
}

OsDesktop::WindowId NativeDesktop::windowInFront(WindowId active)
{
    // focusInside uses the connection without a test, so the answer may be true only where there
    // is one.
    return frontOf(active, m_connection && isVirtualDesktop(active));
}

OsDesktop::WindowId NativeDesktop::frontOf(WindowId active, bool desktop) const
{
    // A virtual desktop with no focused window inside, as when the focus is elsewhere, stands for
    // itself.
    const WindowId inside = desktop ? focusInside(active) : 0;
    return inside ? inside : active;
}

OsDesktop::WindowId NativeDesktop::focusInside(WindowId desktop) const
{
    xcb_connection_t *c = m_connection;
    xcb_generic_error_t *error = nullptr;
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error));
    std::free(error);
    if (!focus)
        return 0;
    // Wine gives the focus to the window of the program's own (a child of the desktop's
    // window) or to a window inside that one.
    xcb_window_t window = focus->focus;
    // Climbs from the focused window to the desktop's direct child. With the focus on B, whose
    // parent A is a child of the desktop, the first step moves to A and the second returns it.
    // Reaching the root means that the focus is outside the desktop.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == desktop)
            return 0;
        error = nullptr;
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), &error));
        std::free(error);
        if (!tree || tree->parent == XCB_NONE || window == tree->root)
            return 0;
        if (tree->parent == desktop)
            return window;
        window = tree->parent;
    }
    return 0;
}

xcb_connection_t *NativeDesktop::eventConnection() const
{
    // The server keeps an event mask per client, so windows must be selected on the connection
    // whose events are read.
    return m_events ? m_events : m_connection;
}

void NativeDesktop::selectEvents(quint32 window, quint32 mask)
{
    // A window that went meanwhile answers BadWindow, which is nobody's business.
    xcb_connection_t *c = eventConnection();
    // As a checked request with its reply discarded, a failure disappears without a round trip;
    // unchecked, the error would turn up among the events.
    xcb_discard_reply(
        c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask).sequence);
}

bool NativeDesktop::follow(WindowId active)
{
    if (!m_connection)
        return false;
    // m_followed is set for virtual desktops only, so an ordinary window gets past this and is
    // examined each time. Where both are 0 there is no active window and the answer is false.
    if (active == m_followed)
        return active != 0;
    if (m_followed) {
        selectEvents(m_followed, 0);
        for (quint32 child : std::as_const(m_followedChildren))
            selectEvents(child, 0);
    }
    m_followed = 0;
    m_followedChildren.clear();
    xcb_connection_t *c = eventConnection();
    if (isVirtualDesktop(active)) {
        // The focus moving between the desktop and the windows inside it, and the windows that
        // come and go there: the focus events of the windows inside, from one to another,
        // reach only those windows.
        m_followed = quint32(active);
        // Its own end too (the structure), as a window in front it is not watched otherwise.
        selectEvents(m_followed, XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        // Listed after the selection above: a child made in between is announced by a
        // CreateNotify, and followChild ignores one it has already. In the opposite order such a
        // child could be missed.
        const QList<quint32> children = childrenOf(c, m_followed);
        for (quint32 child : children)
            followChild(child);
    }
    xcb_flush(c);
    return m_followed != 0;
}

void NativeDesktop::followChild(quint32 window)
{
    if (m_followedChildren.size() >= qsizetype(kMaxWindows) || m_followedChildren.contains(window))
        return;
    m_followedChildren.insert(window);
    selectEvents(window, XCB_EVENT_MASK_FOCUS_CHANGE);
}

void NativeDesktop::noteForeground()
{
    // The events that lead here don't tell which window is in front now, so both the active window
    // and the focus are asked for anew.
    const WindowId active = activeWindow();
    noteForeground(active, windowInFront(active));
}

void NativeDesktop::noteForeground(WindowId active, WindowId front)
{
    // Window managers also write the value they already had.
    if (front == m_lastActive && !m_lastActiveGone)
        return;
    m_lastActive = front;
    // Cleared before watchFront, which compares with m_lastActive and sets the flag again if the
    // new window has already gone.
    m_lastActiveGone = false;
    watchFront(front);
    // Without a window manager the change is remembered but not reported. Full screen is read from
    // the active window, which the window manager named, while front may lie inside it.
    if (m_windowManager.load())
        reportActivation(isFullScreen(active) ? RudeAppActivated : WindowActivated, front);
}

bool NativeDesktop::isOwnWindow(quint32 window) const
{
    // On a connection of its own every window is another client's.
    if (m_events || !m_connection)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    // Ids of one client share the bits outside the mask. With base 0x04000000 and mask 0x001FFFFF,
    // 0x04000007 is an own window and 0x06000007 is not.
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

void NativeDesktop::watchFront(WindowId front)
{
    const auto window = quint32(front);
    if (!m_connection || window == m_watchedFront)
        return;
    const auto followed = [this](quint32 w) {
        return w == m_followed || m_followedChildren.contains(w);
    };
    // Taking the events away from a followed window would also end what follow selected on it.
    if (m_watchedFront && !followed(m_watchedFront))
        selectEvents(m_watchedFront, 0);
    m_watchedFront = 0;
    // Selecting on a window of Qt's own would replace the mask Qt set for it on the same
    // connection, and followed windows have their selection from follow.
    if (!window || followed(window) || isOwnWindow(window))
        return;
    // Checked: a window destroyed before the request arrived sends no DestroyNotify.
    xcb_connection_t *c = eventConnection();
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask));
    // After an error m_watchedFront stays 0 and the window counts as gone, so noteForeground takes
    // the same id as a new activation next time.
    if (error)
        m_lastActiveGone = window == m_lastActive;
    else
        m_watchedFront = window;
    std::free(error);
}

qint64 NativeDesktop::windowProcessId(WindowId window)
{
    if (!window)
        return 0;
    xcb_connection_t *c = m_connection;
    const auto w = xcb_window_t(window);
    // Both asked before either answer is awaited: one round trip. The property's answer also
    // tells whether the window is there at all; the client that made it may still be.
    xcb_res_query_client_ids_cookie_t known{};
    if (m_clientIds) {
        const xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        known = xcb_res_query_client_ids(c, 1, &spec);
    }
    const Reply<xcb_get_property_reply_t> property(
        propertyReply(w, m_atoms[WmPid], XCB_ATOM_CARDINAL, 1));
    qint64 pid = 0;
    if (m_clientIds) {
        xcb_generic_error_t *error = nullptr;
        const Reply<xcb_res_query_client_ids_reply_t> ids(
            xcb_res_query_client_ids_reply(c, known, &error));
        std::free(error);
        if (ids) {
            for (xcb_res_client_id_value_iterator_t it =
                     xcb_res_query_client_ids_ids_iterator(ids.get());
                 it.rem; xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1)
                    pid = *xcb_res_client_id_value_value(it.data);
            }
        }
    }
    // Tested only after the other answer was fetched, which would otherwise stay unclaimed in xcb.
    if (!property)
        return 0;
    // The process id the server knows goes before _NET_WM_PID, which the client writes itself. The
    // property serves as the fallback if it holds at least one 32-bit value.
    if (pid > 0)
        return pid;
    if (property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
        return 0;
    return *static_cast<const quint32 *>(xcb_get_property_value(property.get()));
}

QString NativeDesktop::windowTitle(WindowId window)
{
    quint32 type = XCB_ATOM_NONE;
    QByteArray text = bytes(quint32(window), m_atoms[WmName], &type);
    // The type decides, not the text: an empty UTF-8 title is returned as it is, while a missing
    // one, or one of another type, leads on to WM_NAME.
    if (type == m_atoms[Utf8String])
        return QString::fromUtf8(text);
    text = bytes(quint32(window), XCB_ATOM_WM_NAME, &type);
    if (type == XCB_ATOM_NONE)
        return {};
    // STRING is Latin-1; some clients put UTF-8 there under its own type.
    return type == m_atoms[Utf8String] ? QString::fromUtf8(text) : QString::fromLatin1(text);
}

QString NativeDesktop::windowClass(WindowId window)
{
    // The instance name, a zero, the class name, a zero.
    quint32 type = XCB_ATOM_NONE;
    const QByteArray text = bytes(quint32(window), XCB_ATOM_WM_CLASS, &type);
    // In "xterm", zero, "XTerm", zero the first zero is at 5 and what follows is cut at the next
    // one, giving "XTerm". Without a first zero there is no class name; a missing last one does no
    // harm.
    const qsizetype end = text.indexOf('\0');
    if (end < 0)
        return {};
    QByteArray name = text.mid(end + 1);
    const qsizetype nameEnd = name.indexOf('\0');
    if (nameEnd >= 0)
        name.truncate(nameEnd);
    return QString::fromLatin1(name);
}

QList<OsDesktop::TopLevelWindow> NativeDesktop::topLevelWindows()
{
    if (!m_connection)
        return {};
    xcb_connection_t *c = m_connection;
    QList<quint32> windows;
    // A client list that is set but empty means no windows. Only when it isn't set are the root's
    // children taken, which can include windows that a window manager would not list.
    if (hasProperty(m_root, m_atoms[ClientList])) {
        windows = values(m_root, m_atoms[ClientList], XCB_ATOM_WINDOW, kMaxWindows);
    } else {
        windows = childrenOf(c, m_root);
    }

    // All requests first, then the replies: one round trip instead of one per window.
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_property_cookie_t> stateCookies;
    attributeCookies.reserve(size_t(windows.size()));
    stateCookies.reserve(size_t(windows.size()));
    for (quint32 w : std::as_const(windows)) {
        attributeCookies.push_back(xcb_get_window_attributes(c, w));
        stateCookies.push_back(
            xcb_get_property(c, 0, w, m_atoms[WmState], XCB_ATOM_ATOM, 0, kMaxStates));
    }
    QList<TopLevelWindow> out;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        xcb_generic_error_t *error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributeCookies[size_t(i)], &error));
        std::free(error);
        error = nullptr;
        // Fetched even if the attributes failed, so that each request's answer is claimed before
        // the loop moves on.
        const Reply<xcb_get_property_reply_t> state(
            xcb_get_property_reply(c, stateCookies[size_t(i)], &error));
        std::free(error);
        if (!attributes)
            continue; // gone meanwhile
        bool hidden = false;
        if (state && state->format == 32) {
            const auto *atoms = static_cast<const quint32 *>(xcb_get_property_value(state.get()));
            const int count = xcb_get_property_value_length(state.get()) / 4;
            for (int j = 0; j < count; ++j)
                hidden = hidden || atoms[j] == m_atoms[WmStateHidden];
        }
        // Visible takes both: the window and its ancestors are mapped, and the window manager has
        // not marked it hidden, as it may do with a minimized window that stays mapped.
        out.append({windows.at(i), attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden});
    }
    return out;
}

bool NativeDesktop::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result)
    if (!m_connection || eventType != "xcb_generic_event_t" || !message)
        return false;
    handleEvent(message);
    // Qt sees every event as well.
    return false;
}

void NativeDesktop::handleEvent(const void *message)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event that another client sent with SendEvent; without it such events
    // are handled like the server's own.
    switch (event->response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window != m_root)
            return;
        if (notify->atom == m_atoms[SupportingWmCheck]) {
            // The event comes for setting and for deleting the property alike, so the server is
            // asked which it was.
            m_windowManager.store(hasProperty(m_root, m_atoms[SupportingWmCheck]));
        } else if (notify->atom == m_atoms[ActiveWindow]) {
            // The window asked for once, and whether it is a virtual desktop once.
            const WindowId active = activeWindow();
            // follow has to run before noteForeground: it moves the event selections to the new
            // window and says whether that is a virtual desktop, and watchFront then relies on
            // m_followed being current.
            noteForeground(active, frontOf(active, follow(active)));
        }
        return;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
        const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
        // On Qt's connection the focus events of Qt's own windows arrive here too and are passed
        // over.
        if (m_followed && (focus->event == m_followed || m_followedChildren.contains(focus->event)))
            noteForeground();
        return;
    }
    case XCB_CREATE_NOTIFY: {
        const auto *create = reinterpret_cast<const xcb_create_notify_event_t *>(event);
        if (m_followed && create->parent == m_followed) {
            followChild(create->window);
            xcb_flush(eventConnection());
        }
        return;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
        // Sent for the desktop itself and for its children: the window that disappeared may have
        // been the one in front.
        if (m_followed && unmap->event == m_followed)
            noteForeground();
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroy = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        // Its id may come back with a window made later, which is another activation.
        if (destroy->window == m_watchedFront)
            m_watchedFront = 0;
        if (destroy->window == m_lastActive)
            m_lastActiveGone = true;
        // Covers the windows inside as well as the desktop's own end. m_lastActiveGone must be set
        // by now, because noteForeground otherwise drops a window equal to the last one.
        if (m_followed && destroy->event == m_followed) {
            m_followedChildren.remove(destroy->window);
            noteForeground();
        }
        return;
    }
    default:
        return;
    }
}
