#include "simprocesscontrol.h"

bool SimProcessControl::startDetached(const QString &program, const QStringList &arguments,
                                      const QString &workingDirectory)
{
    std::lock_guard lock(m_mutex);
    m_starts.append({program, arguments, workingDirectory});
    return m_startSucceeds;
}

void SimProcessControl::exitNow(int code)
{
    std::lock_guard lock(m_mutex);
    m_exits.append(code);
}

void SimProcessControl::guardBreakpoints()
{
    std::lock_guard lock(m_mutex);
    ++m_guards;
}

void SimProcessControl::setStartSucceeds(bool succeeds)
{
    std::lock_guard lock(m_mutex);
    m_startSucceeds = succeeds;
}

QList<SimProcessControl::Start> SimProcessControl::starts() const
{
    std::lock_guard lock(m_mutex);
    return m_starts;
}

QList<int> SimProcessControl::exits() const
{
    std::lock_guard lock(m_mutex);
    return m_exits;
}

int SimProcessControl::guardCount() const
{
    std::lock_guard lock(m_mutex);
    return m_guards;
}
