#pragma once

#include <ossleeper.h>

#include <QList>

#include <functional>
#include <mutex>

// Records every sleep and returns at once. A hook can act during a sleep (for example raise
// a cancel flag), and the sleeper can move an installed manual clock forward by the time
// slept, so code that measures its own waits sees them pass.
class RecordingSleeper : public OsSleeper
{
public:
    explicit RecordingSleeper(bool advancesManualClock = false);

    void sleepMs(qint64 ms) override;

    QList<qint64> sleeps() const;
    qint64 total() const;
    void clear();
    void setHook(std::function<void(qint64 ms)> hook);

private:
    mutable std::mutex m_mutex;
    QList<qint64> m_sleeps;
    std::function<void(qint64)> m_hook;
    bool m_advances;
};
