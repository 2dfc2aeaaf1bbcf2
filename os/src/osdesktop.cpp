#include "osdesktop.h"

#include <QList>

OsDesktop::~OsDesktop() = default;

void OsDesktop::addActivationListener(const void *key, ActivationListener listener)
{
    std::lock_guard lock(m_listenerMutex);
    if (listener)
        m_listeners[key] = std::move(listener);
    else
        m_listeners.erase(key);
}

void OsDesktop::removeActivationListener(const void *key)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(key);
}

void OsDesktop::reportActivation(int code, WindowId window)
{
    // Called under the lock, so a listener being removed on another thread is not called
    // after its removal returned. Each key is looked up again: an earlier listener may have
    // removed a later one.
    std::lock_guard lock(m_listenerMutex);
    QList<const void *> keys;
    for (const auto &entry : m_listeners)
        keys.append(entry.first);
    for (const void *key : std::as_const(keys)) {
        const auto it = m_listeners.find(key);
        if (it == m_listeners.end())
            continue;
        const ActivationListener listener = it->second;
        listener(code, window);
    }
}
