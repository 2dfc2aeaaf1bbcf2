/*
 * Stores each toast as raw XML and in parsed form, in order of arrival, until clear empties the
 * list.
 */
#include "simnotifier.h"

void SimNotifier::show(const QString &appId, const QString &toastXml)
{
    std::lock_guard lock(m_mutex);
    m_shown.append({appId, toastXml, parse(toastXml)});
}

QList<SimNotifier::Shown> SimNotifier::shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void SimNotifier::clear()
{
    std::lock_guard lock(m_mutex);
    m_shown.clear();
}
