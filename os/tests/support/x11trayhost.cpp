/*
 * Acts as the system tray of the first X screen. start takes the tray selection with an invisible
 * window and announces it, dockRequests drains the connection's events and collects the icons'
 * windows, and stop gives the selection up. The connection pointer tells whether the host runs:
 * start sets it only after everything that can fail, so a failed start leaves the object as it
 * was.
 */
#include "x11trayhost.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The system tray's opcode asking to dock an icon.
constexpr quint32 kRequestDock = 0;

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};

// The 0 passed for only_if_exists lets the server create a name it does not know yet; the result
// is XCB_ATOM_NONE only when the request fails.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t selectionOwner(xcb_connection_t *c, xcb_atom_t selection)
{
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

X11TrayHost::~X11TrayHost()
{
    stop();
}

bool X11TrayHost::start()
{
    if (m_connection)
        return true;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // object still needs xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S0");
    if (selectionOwner(c, selection) != XCB_WINDOW_NONE) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    // Setting the owner brings no reply. Asking again shows whether it worked, for instance when
    // another tray was quicker after the first check.
    if (selectionOwner(c, selection) != window) {
        xcb_destroy_window(c, window);
        xcb_disconnect(c);
        return false;
    }
    // Icons that started before the tray learn of it from this message on the root window.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen->root;
    manager.type = atom(c, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = window;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&manager));
    xcb_flush(c);
    m_connection = c;
    m_window = window;
    m_opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    m_docked.clear();
    return true;
}

void X11TrayHost::stop()
{
    if (!m_connection)
        return;
    // The selection goes with the window; the icons see it go.
    xcb_destroy_window(m_connection, m_window);
    // Requests wait in a buffer on this side, so the destroy request is sent before the connection
    // closes.
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_window = 0;
}

QList<quint32> X11TrayHost::dockRequests()
{
    // The requests collected before stop stay readable until the next successful start clears
    // them.
    if (!m_connection)
        return m_docked;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks an event that a client sent, as dock requests are: 0xa1 & 0x7f is 33,
        // a client message.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            // The data holds a time, the opcode and then the icon's window. A window that asks
            // twice is listed twice.
            if (message->type == m_opcode && message->format == 32 &&
                message->data.data32[1] == kRequestDock)
                m_docked.append(message->data.data32[2]);
        }
        std::free(event);
    }
    return m_docked;
}
