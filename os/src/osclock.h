#pragma once

#include <QDateTime>
#include <QtGlobal>

// Monotonic and wall time for the whole program. Every delay and time-of-day rule reads
// this clock, so tests can install a manual one and step through hours in no time.
class OsClock
{
public:
    virtual ~OsClock();

    // Milliseconds on a steady clock; only differences are meaningful.
    virtual qint64 monotonicMs() const = 0;
    // Nanoseconds on the same steady clock, for measuring short spans.
    virtual qint64 monotonicNs() const { return monotonicMs() * 1000000; }
    // Milliseconds since the epoch (UTC).
    virtual qint64 wallMs() const = 0;
    // True for a clock that only moves when told to: timers must then wait for its
    // change notifications (Os::addTimeListener) instead of real time.
    virtual bool isManual() const { return false; }

    // The wall time as local date and time.
    QDateTime wallTime() const { return QDateTime::fromMSecsSinceEpoch(wallMs()); }
};
