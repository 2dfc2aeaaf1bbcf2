#pragma once

#include <osdesktop.h>

#include <functional>
#include <map>
#include <mutex>

// The desktop of the simulated world: windows that tests add (each with the id of a
// simulated process, a title, a class and whether it is shown), the foreground window, and
// activations that tests make, reported to the listeners on the activating thread.
//
// A query hook, when set, is called at the start of every query on the querying thread and
// outside the desktop's lock: tests use it to see or hold a foreground check at a chosen
// step.
class SimDesktop : public OsDesktop
{
public:
    enum Query { Foreground, ProcessId, Title, Class, TopLevelWindows };
    using QueryHook = std::function<void(Query query, WindowId window)>;

    SimDesktop();
    ~SimDesktop() override;

    bool seesActivations() override;
    WindowId foregroundWindow() override;
    qint64 windowProcessId(WindowId window) override;
    QString windowTitle(WindowId window) override;
    QString windowClass(WindowId window) override;
    QList<TopLevelWindow> topLevelWindows() override;

    // A new window (ids start at 0x10001); not in front.
    WindowId addWindow(qint64 pid, const QString &title, const QString &className = {},
                       bool visible = true);
    // The window is gone; when it was in front, no window is.
    void removeWindow(WindowId window);
    void setTitle(WindowId window, const QString &title);
    void setVisible(WindowId window, bool visible);
    // Puts the window in front without an activation (0: none in front).
    void setForeground(WindowId window);
    // Puts the window in front and reports the activation, unless this desktop sees none.
    void activate(WindowId window, int code = WindowActivated);
    // A desktop without a window manager sees no activations (default: it sees them).
    void setSeesActivations(bool sees);
    void setQueryHook(QueryHook hook);

private:
    struct Window
    {
        qint64 pid = 0;
        QString title;
        QString className;
        bool visible = true;
    };

    void query(Query query, WindowId window);

    mutable std::mutex m_mutex;
    std::map<WindowId, Window> m_windows;
    WindowId m_nextId = 0x10001;
    WindowId m_foreground = 0;
    bool m_seesActivations = true;
    QueryHook m_hook;
};
