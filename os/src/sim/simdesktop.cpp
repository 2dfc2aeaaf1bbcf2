/*
 * Keeps a table of windows and the id of the one in front, and answers desktop queries from it. A
 * query for window data first passes through query(), which runs the hook without the lock, and
 * only then locks m_mutex and reads, so the answer includes whatever the hook changed. The setters
 * change the same state under the same lock, and activate() also reports to the listeners.
 */
#include "simdesktop.h"

SimDesktop::SimDesktop() = default;

SimDesktop::~SimDesktop() = default;

void SimDesktop::query(Query query, WindowId window)
{
    // The hook is copied under the lock and run after it is released, so it can call this
    // desktop's own methods, even setQueryHook, without deadlocking on the non-recursive mutex.
    QueryHook hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_hook;
    }
    if (hook)
        hook(query, window);
}

bool SimDesktop::seesActivations()
{
    std::lock_guard lock(m_mutex);
    return m_seesActivations;
}

OsDesktop::WindowId SimDesktop::foregroundWindow()
{
    query(Foreground, 0);
    std::lock_guard lock(m_mutex);
    return m_foreground;
}

qint64 SimDesktop::windowProcessId(WindowId window)
{
    query(ProcessId, window);
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(window);
    // An unknown or removed window gives 0 here, and an empty string for its title and class.
    return it == m_windows.end() ? 0 : it->second.pid;
}

QString SimDesktop::windowTitle(WindowId window)
{
    query(Title, window);
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(window);
    return it == m_windows.end() ? QString() : it->second.title;
}

QString SimDesktop::windowClass(WindowId window)
{
    query(Class, window);
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(window);
    return it == m_windows.end() ? QString() : it->second.className;
}

QList<OsDesktop::TopLevelWindow> SimDesktop::topLevelWindows()
{
    query(TopLevelWindows, 0);
    std::lock_guard lock(m_mutex);
    QList<TopLevelWindow> out;
    // The map is ordered by id, so windows come out in the order they were added, whichever is in
    // front.
    for (const auto &[id, window] : m_windows)
        out.append({id, window.visible});
    return out;
}

OsDesktop::WindowId SimDesktop::addWindow(qint64 pid, const QString &title,
                                          const QString &className, bool visible)
{
    std::lock_guard lock(m_mutex);
    // Ids only count up, so the id of a removed window is not handed out again by later calls.
    const WindowId id = m_nextId++;
    m_windows[id] = {pid, title, className, visible};
    return id;
}

void SimDesktop::removeWindow(WindowId window)
{
    std::lock_guard lock(m_mutex);
    m_windows.erase(window);
    if (m_foreground == window)
        m_foreground = 0;
}

void SimDesktop::setTitle(WindowId window, const QString &title)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(window);
    if (it != m_windows.end())
        it->second.title = title;
}

void SimDesktop::setVisible(WindowId window, bool visible)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(window);
    if (it != m_windows.end())
        it->second.visible = visible;
}

void SimDesktop::setForeground(WindowId window)
{
    std::lock_guard lock(m_mutex);
    // The id is not checked against m_windows, so a window that was never added can be in front;
    // its process id then reads as 0.
    m_foreground = window;
}

void SimDesktop::activate(WindowId window, int code)
{
    bool report;
    {
        std::lock_guard lock(m_mutex);
        m_foreground = window;
        report = m_seesActivations;
    }
    // Reported after the lock is released, so a listener can query the desktop and already finds
    // this window in front.
    if (report)
        reportActivation(code, window);
}

void SimDesktop::setSeesActivations(bool sees)
{
    std::lock_guard lock(m_mutex);
    m_seesActivations = sees;
}

void SimDesktop::setQueryHook(QueryHook hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}
