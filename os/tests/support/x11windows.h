#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

struct xcb_connection_t;

// A program's windows as an X server and its window manager have them, read over a connection
// the caller gives: what a task bar shows of each (title, class, icon) and the state the window
// manager keeps it in.
namespace X11Windows {

// The ICCCM's WM_STATE as the window manager set it; Withdrawn also where it set none.
enum class State { Withdrawn = 0, Normal = 1, Iconic = 3 };

struct Window
{
    quint32 id = 0;
    // _NET_WM_NAME, else WM_NAME.
    QString title;
    // WM_CLASS: instance, then class.
    QStringList wmClass;
    // The sizes of the pictures in _NET_WM_ICON.
    QList<QSize> iconSizes;
    State state = State::Withdrawn;
    // Mapped on the screen (map state IsViewable).
    bool viewable = false;
    QSize size;
    // _NET_WM_STATE_HIDDEN: out of sight, minimised.
    bool hidden = false;
    // _NET_WM_PID, 0 for none.
    qint64 pid = 0;
};

Window describe(xcb_connection_t *c, quint32 window);
// The windows the window manager manages (_NET_CLIENT_LIST), oldest first; only those of the
// process pid where it is not 0.
QList<Window> clients(xcb_connection_t *c, qint64 pid = 0);
QString stateName(State state);
// The 32-bit values of a window's property (atoms, windows, cardinals), empty where it has none.
QList<quint32> values32(xcb_connection_t *c, quint32 window, quint32 property);

} // namespace X11Windows
