#pragma once

#include <QList>

struct xcb_connection_t;

// A notification area as a desktop's panel has one on X11, over a connection of its own: the
// owner of the selection _NET_SYSTEM_TRAY_S0 (announced with the MANAGER message) that
// programs' XEmbed icons ask to dock with. It counts their requests and shows nothing. Gone
// with the object or stop(), as when a panel quits.
class X11TrayHost
{
public:
    X11TrayHost() = default;
    ~X11TrayHost();
    X11TrayHost(const X11TrayHost &) = delete;
    X11TrayHost &operator=(const X11TrayHost &) = delete;

    // False where there is no X server or another owner holds the selection.
    bool start();
    void stop();
    bool isRunning() const { return m_connection != nullptr; }
    // The icon windows that asked to dock so far (reads what the X server sent).
    QList<quint32> dockRequests();

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_window = 0;
    quint32 m_opcode = 0;
    QList<quint32> m_docked;
};
