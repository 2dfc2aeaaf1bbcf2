/*
 * Stands in for real sleeping: each request is logged, shown to the hook, then optionally added to
 * the manual clock. One mutex guards the log and the hook.
 */
#include "recordingsleeper.h"

#include <os.h>
#include <osclock.h>
#include <sim/manualclock.h>

RecordingSleeper::RecordingSleeper(bool advancesManualClock) : m_advances(advancesManualClock) {}

void RecordingSleeper::sleepMs(qint64 ms)
{
    std::function<void(qint64)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_sleeps.append(ms);
        // Copied so that it runs unlocked: a hook calling sleeps() or setHook() would otherwise
        // deadlock.
        hook = m_hook;
    }
    if (hook)
        hook(ms);
    if (m_advances) {
        // With any other clock installed the cast gives null and time stays untouched.
        if (auto *manual = dynamic_cast<ManualClock *>(&Os::clock()))
            manual->advance(ms);
    }
}

QList<qint64> RecordingSleeper::sleeps() const
{
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

qint64 RecordingSleeper::total() const
{
    std::lock_guard lock(m_mutex);
    qint64 sum = 0;
    for (qint64 s : m_sleeps)
        sum += s;
    return sum;
}

void RecordingSleeper::clear()
{
    std::lock_guard lock(m_mutex);
    m_sleeps.clear();
}

void RecordingSleeper::setHook(std::function<void(qint64)> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}
