/*
 * Reads what an X server and its window manager say about windows, for tests to compare. clients
 * walks the window manager's list on the root window and passes each entry to describe, which
 * fetches the properties one by one, each with a round trip to the server. A window may vanish in
 * between: its replies are then null, the helpers turn them into empty values, and the fields keep
 * their defaults. The caller owns the connection.
 */
#include "x11windows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property whole (up to 4 MB: an icon's pictures are long).
PropertyReply property(xcb_connection_t *c, quint32 window, xcb_atom_t name)
{
    // The length counts units of four bytes, so 1 << 20 of them make the 4 MB. Any type is
    // accepted, so callers check the format or type themselves.
    return PropertyReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_ATOM_ANY, 0, 1u << 20), nullptr));
}

QList<quint32> valuesOf(const PropertyReply &reply)
{
    QList<quint32> out;
    // A property the window does not have comes back with format 0 and so gives an empty list.
    if (!reply || reply->format != 32)
        return out;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        out.append(data[i]);
    return out;
}

QByteArray bytes(const PropertyReply &reply)
{
    if (!reply || reply->format != 8)
        return {};
    // The length is passed because property text has no closing NUL, and WM_CLASS holds NULs
    // inside. The copy outlives the reply, which callers drop at the end of their statement.
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

} // namespace

namespace X11Windows {

Window describe(xcb_connection_t *c, quint32 window)
{
    Window out;
    out.id = window;
    if (!c || !window)
        return out;
    QByteArray title = bytes(property(c, window, atom(c, "_NET_WM_NAME")));
    if (title.isEmpty())
        title = bytes(property(c, window, XCB_ATOM_WM_NAME));
    out.title = QString::fromUtf8(title);
    const QByteArray wmClass = bytes(property(c, window, XCB_ATOM_WM_CLASS));
    // WM_CLASS is two texts, each closed by a NUL: game, NUL, Game, NUL splits into three parts,
    // of which the last is empty.
    for (const QByteArray &part : wmClass.split('\0')) {
        if (!part.isEmpty())
            out.wmClass.append(QString::fromLatin1(part));
    }
    // Each picture: width, height, then width * height pixels.
    const QList<quint32> icon = valuesOf(property(c, window, atom(c, "_NET_WM_ICON")));
    for (qsizetype i = 0; i + 1 < icon.size();) {
        const qsizetype pixels = qsizetype(icon[i]) * qsizetype(icon[i + 1]);
        // A 16 x 16 picture takes 2 + 256 values, so the next one starts 258 further on. An empty
        // picture or one cut short ends the loop, and the sizes found before it are kept.
        if (pixels <= 0 || i + 2 + pixels > icon.size())
            break;
        out.iconSizes.append(QSize(int(icon[i]), int(icon[i + 1])));
        i += 2 + pixels;
    }
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const PropertyReply state = property(c, window, wmState);
    if (state && state->type == wmState) {
        const QList<quint32> v = valuesOf(state);
        // Only 1 (normal) and 3 (iconic) are converted; another value leaves the state at its
        // default.
        if (!v.isEmpty() && (v[0] == 1 || v[0] == 3))
            out.state = State(v[0]);
    }
    out.hidden = valuesOf(property(c, window, atom(c, "_NET_WM_STATE")))
                     .contains(atom(c, "_NET_WM_STATE_HIDDEN"));
    const QList<quint32> pid = valuesOf(property(c, window, atom(c, "_NET_WM_PID")));
    out.pid = pid.isEmpty() ? 0 : qint64(pid[0]);
    const std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // Viewable needs the window and all its ancestors mapped, so a mapped window in an unmapped
    // frame does not count.
    out.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (geometry)
        out.size = QSize(geometry->width, geometry->height);
    return out;
}

QList<Window> clients(xcb_connection_t *c, qint64 pid)
{
    QList<Window> out;
    if (!c)
        return out;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The list comes from the window manager; where none keeps it, the result is empty.
    for (const quint32 window : valuesOf(property(c, root, atom(c, "_NET_CLIENT_LIST")))) {
        Window w = describe(c, window);
        // Windows that name no process have pid 0, so they appear only when every window is asked
        // for.
        if (pid == 0 || w.pid == pid)
            out.append(w);
    }
    return out;
}

QList<quint32> values32(xcb_connection_t *c, quint32 window, quint32 name)
{
    return valuesOf(property(c, window, name));
}

QString stateName(State state)
{
    switch (state) {
    case State::Normal:
        return QStringLiteral("normal");
    case State::Iconic:
        return QStringLiteral("iconic");
    case State::Withdrawn:
        break;
    }
    return QStringLiteral("withdrawn");
}

} // namespace X11Windows
