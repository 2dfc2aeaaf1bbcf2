/*
 * Reads a window's WM_HINTS from the X server and, where a flagged initial state is iconic, writes
 * the items back with that state set to normal. It works on the window's existing native window
 * over Qt's own connection, and leaves without a change at the first condition that is not met.
 */
#include "nativewindowstate.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

// WM_HINTS as the X server keeps it: nine 32-bit items, the flags first; the initial state
// counts where its flag is set.
constexpr quint32 kHintsItems = 9;
constexpr quint32 kStateHint = 1u << 1;
constexpr int kFlags = 0;
constexpr int kInitialState = 2;
constexpr quint32 kNormalState = 1;
constexpr quint32 kIconicState = 3;

} // namespace

void NativeWindowState::hidden(QWindow *window)
{
    if (!window || !window->handle() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c))
        return;
    const auto id = xcb_window_t(window->winId());
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintsItems),
            nullptr),
        &std::free);
    // The initial state is item 2, so at least three items must be there before it is read.
    if (!reply || reply->format != 32 || reply->value_len <= kInitialState)
        return;
    const auto *items = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    if (!(items[kFlags] & kStateHint) || items[kInitialState] != kIconicState)
        return;
    quint32 hints[kHintsItems] = {};
    // The request asks for at most nine items, so value_len fits the array; a property of eight is
    // written back as eight.
    std::copy(items, items + std::min<quint32>(reply->value_len, kHintsItems), hints);
    hints[kInitialState] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        reply->value_len, hints);
    // xcb buffers requests; this sends the change now.
    xcb_flush(c);
}
