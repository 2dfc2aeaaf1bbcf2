#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>

// The windows of the desktop as the automatic colour modes see them: the activations the
// Windows shell reports to a shell-hook window (with the shell's codes), the foreground
// window, a window's process id, title and class, and the top-level windows with their
// visibility.
//
// The queries may be made from any thread. Activations reach the listeners on the thread the
// desktop reports on: natively the application's thread, simulated the thread that activates.
class OsDesktop
{
public:
    // A window; 0 is none.
    using WindowId = quint64;

    // The shell-hook codes of an activation: a window came to the front, or a full-screen one.
    enum ActivationCode {
        WindowActivated = 4,
        RudeAppActivated = 0x8004,
    };

    using ActivationListener = std::function<void(int code, WindowId window)>;

    struct TopLevelWindow
    {
        WindowId id = 0;
        bool visible = false;
    };

    virtual ~OsDesktop();

    // Whether this desktop can tell which window comes to the front at all.
    virtual bool seesActivations() = 0;
    // Reports every activation to listener until removed; one listener per key, a second one
    // with the same key replaces it. A listener is never called once removeActivationListener
    // has returned.
    virtual void addActivationListener(const void *key, ActivationListener listener);
    virtual void removeActivationListener(const void *key);

    virtual WindowId foregroundWindow() = 0;
    // 0 when the window is unknown or names no process.
    virtual qint64 windowProcessId(WindowId window) = 0;
    // Empty when the window is unknown or has none.
    virtual QString windowTitle(WindowId window) = 0;
    virtual QString windowClass(WindowId window) = 0;
    // The top-level windows of the desktop, each with whether it is shown.
    virtual QList<TopLevelWindow> topLevelWindows() = 0;

protected:
    // Calls every listener, on the calling thread.
    void reportActivation(int code, WindowId window);

private:
    // Recursive: a listener may add or remove listeners.
    mutable std::recursive_mutex m_listenerMutex;
    std::map<const void *, ActivationListener> m_listeners;
};
