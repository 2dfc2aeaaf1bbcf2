#pragma once

#include <osclockwatch.h>

#include <QtGlobal>

#include <mutex>

class OsClock;

// Reports a change of the installed clock's wall time that its monotonic time did not make:
// a manual clock's setWallMs, not its advance. Installing another clock only takes that
// clock as the new reference.
class SimClockWatch : public OsClockWatch
{
public:
    ~SimClockWatch() override;
    void setListener(std::function<void()> listener) override;

private:
    void check();

    std::mutex m_mutex;
    std::function<void()> m_listener;
    const OsClock *m_clock = nullptr;
    qint64 m_offset = 0;
};
