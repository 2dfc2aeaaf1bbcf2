#pragma once

#include <osdesktop.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QPointer>
#include <QSet>

#include <atomic>

class QSocketNotifier;
struct xcb_connection_t;
struct xcb_get_property_reply_t;

// The desktop of an X11 session. When Qt itself runs on xcb it is read over Qt's connection;
// when Qt runs on another platform (Wayland, offscreen) and DISPLAY names an X server (the
// XWayland of a Wayland session, which keeps _NET_ACTIVE_WINDOW on its root for its X11
// clients, games through Proton and most native ones among them), over two connections of its
// own: one for the queries, from any thread, and one that only hears the root's property
// changes, on the application's thread (a query waiting for its reply would otherwise take
// the events in, unseen).
//
// The window manager's _NET_ACTIVE_WINDOW on the root window is the window in front; each
// change of it (a PropertyNotify, seen through Qt's native event filter or the own
// connection's, on the application's thread) is an activation of the window it names when the
// change is seen, with the full-screen code when that window is full screen. A window's
// process id is the one the X server knows for the client that made it (the X-Resource
// extension's client ids, 1.2 and later), which is the id on this machine also for a program
// in a sandbox of its own (Flatpak), whose _NET_WM_PID is its id inside the sandbox; without
// that extension, or for a client the server has no id for (a remote one), its _NET_WM_PID.
// Its title is _NET_WM_NAME (else WM_NAME), its class the class part of WM_CLASS; the
// top-level windows are the window manager's _NET_CLIENT_LIST (the root's children without
// one), shown when mapped and not hidden.
//
// Inside Wine's virtual desktop (explorer /desktop=<name>,<size>, winecfg's "Emulate a
// virtual desktop") the window manager sees one window, the desktop's, which belongs to Wine's
// explorer; the programs' windows are children of it, each made by its own process. While
// such a window is the active one, the window in front is the child of it that holds the
// input focus (or the desktop's window while none does), and the focus moving inside it (a
// program starting or ending there, the user clicking another one) is an activation.
//
// A window manager is there when the root window has _NET_SUPPORTING_WM_CHECK; one that
// starts later is noticed. Without one (a bare X server), and without X11 at all (a Wayland
// session without XWayland, no DISPLAY, no application object), no activations are reported
// and the first listener is told so once in the log; the queries then answer what the server
// knows, or nothing.
//
// Make it after the application object exists, and query Qt's connection only while that
// object does.
class NativeDesktop : public OsDesktop, public QAbstractNativeEventFilter
{
public:
    NativeDesktop();
    ~NativeDesktop() override;
    NativeDesktop(const NativeDesktop &) = delete;
    NativeDesktop &operator=(const NativeDesktop &) = delete;

    bool seesActivations() override;
    void addActivationListener(const void *key, ActivationListener listener) override;
    WindowId foregroundWindow() override;
    qint64 windowProcessId(WindowId window) override;
    QString windowTitle(WindowId window) override;
    QString windowClass(WindowId window) override;
    QList<TopLevelWindow> topLevelWindows() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    // For a harness that answers in the X server's place: no connection; the atoms of Atom
    // are kOwnAtoms + their index, and the window reads get their properties only from
    // propertyReply.
    struct WithoutServer
    {};
    static constexpr quint32 kOwnAtoms = 0x1000;
    explicit NativeDesktop(WithoutServer);

    // The X server's reply to GetProperty (window, atom, type, from 0, longLength 32-bit
    // units), as xcb gives it (malloc'ed, the caller frees it), or null: the one way the
    // properties other clients set are read.
    virtual xcb_get_property_reply_t *propertyReply(quint32 window, quint32 atom, quint32 type,
                                                    quint32 longLength) const;

    enum Atom {
        ActiveWindow,
        SupportingWmCheck,
        WmPid,
        WmName,
        Utf8String,
        ClientList,
        WmState,
        WmStateFullscreen,
        WmStateHidden,
        AtomCount
    };

private:
    // The 32-bit items of a property of format 32; empty when it is missing or of another
    // format. type 0 takes any type.
    QList<quint32> values(quint32 window, quint32 atom, quint32 type, quint32 maxItems) const;
    // The bytes of a property of format 8, with its type.
    QByteArray bytes(quint32 window, quint32 atom, quint32 *type) const;
    bool hasProperty(quint32 window, quint32 atom) const;
    bool isFullScreen(WindowId window) const;
    // The root's _NET_ACTIVE_WINDOW.
    WindowId activeWindow() const;
    // Whether the window is Wine's virtual desktop: its process Wine's explorer showing one.
    bool isVirtualDesktop(WindowId window);
    // The window in front when active is the active one: the window inside it that holds the
    // focus when it is a virtual desktop, else active itself.
    WindowId windowInFront(WindowId active);
    // The window in front when active is (desktop) or is not a virtual desktop.
    WindowId frontOf(WindowId active, bool desktop) const;
    // The child of desktop that holds the input focus or has it inside; 0 when none does.
    WindowId focusInside(WindowId desktop) const;
    // The connection whose events are read: the own one for events, else Qt's.
    xcb_connection_t *eventConnection() const;
    // This client's events of a window of another one, BadWindow ignored.
    void selectEvents(quint32 window, quint32 mask);
    // The application's thread: follows the focus inside active when it is a virtual desktop
    // (and no more inside the one followed before). True when it is one.
    bool follow(WindowId active);
    void followChild(quint32 window);
    // Reports an activation when the window in front is another one than last reported.
    void noteForeground();
    void noteForeground(WindowId active, WindowId front);
    // The application's thread: the window in front last reported is told when it goes, as
    // the server may give its id to a window made later. Qt's own windows keep Qt's event
    // mask (and their ids); the followed desktop's windows are seen going already.
    void watchFront(WindowId front);
    bool isOwnWindow(quint32 window) const;
    // Opens the connections of its own; false when there is no X server to reach.
    bool connectOwn(int *screenNumber);
    void listenOnOwnConnection();
    // The application's thread.
    void readOwnEvents();
    // An xcb_generic_event_t.
    void handleEvent(const void *message);

    // Set in the constructor and only read afterwards.
    xcb_connection_t *m_connection = nullptr;
    // The connections of its own (m_connection the first of them), or none on Qt's.
    bool m_ownConnection = false;
    xcb_connection_t *m_events = nullptr;
    QPointer<QSocketNotifier> m_eventNotifier;
    quint32 m_root = 0;
    quint32 m_atoms[AtomCount] = {};
    bool m_clientIds = false;

    std::atomic<bool> m_windowManager{false};
    std::atomic<bool> m_toldBlind{false};
    // The application's thread only: the window in front last reported, and the virtual
    // desktop followed with the windows inside it.
    WindowId m_lastActive = 0;
    // m_lastActive was destroyed: a window with its id is another one.
    bool m_lastActiveGone = false;
    quint32 m_watchedFront = 0;
    quint32 m_followed = 0;
    QSet<quint32> m_followedChildren;
};
