/*
 * Turns monotonic nanosecond readings into scaled microseconds. A query takes a fresh reading
 * while the timer runs and reuses the one kept by invalidate when it is stopped. The offset
 * carries what was gathered at earlier speeds, so setSpeed has to fold the current stretch into it
 * before the new speed applies. restart replaces the offset but keeps the speed.
 */
#include "xcoreelapsedtimer.h"

#include <os.h>
#include <osclock.h>

#include <cmath>
#include <limits>

namespace {

bool fuzzyEqual(double a, double b)
{
    // The tolerance is relative, one part in 10^12, so zero equals only zero.
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// A double as microseconds, truncated toward zero; saturated at the ends of the range.
qint64 toUsecs(double value)
{
    // Tested first because every comparison with NaN is false, which would let it reach the cast;
    // casting a value outside the integer's range is undefined.
    if (std::isnan(value))
        return 0;
    constexpr double top = 9223372036854775807.0; // rounds up to 2^63
    if (value >= top)
        return std::numeric_limits<qint64>::max();
    if (value <= -top)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

qint64 saturatedAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // A sum can overflow only when both terms have the same sign, so the sign of b alone tells
    // which end was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

XCoreElapsedTimer::XCoreElapsedTimer(QObject *parent) : QObject(parent) {}

XCoreElapsedTimer::~XCoreElapsedTimer() = default;

qint64 XCoreElapsedTimer::scaledUsecs(qint64 offset, qint64 elapsedUsecs, double speed)
{
    return saturatedAdd(offset, toUsecs(double(elapsedUsecs) * speed));
}

qint64 XCoreElapsedTimer::realUsecs() const
{
    return (Os::clock().monotonicNs() - m_startNs) / 1000;
}

void XCoreElapsedTimer::restart(qint64 offset_usecs)
{
    m_offset = offset_usecs;
    m_lastElapsed = 0;
    m_startNs = Os::clock().monotonicNs();
    m_running = true;
}

qint64 XCoreElapsedTimer::usecsElapsed() const
{
    if (m_running)
        m_lastElapsed = realUsecs();
    return scaledUsecs(m_offset.load(), m_lastElapsed.load(), m_speed.load());
}

void XCoreElapsedTimer::invalidate()
{
    if (m_running)
        m_lastElapsed = realUsecs();
    m_running = false;
}

void XCoreElapsedTimer::setSpeed(double speed)
{
    const double previous = m_speed.exchange(speed);
    if (fuzzyEqual(speed, previous))
        return;
    // Fold the time run so far into the offset at the old speed, so nothing jumps.
    if (m_running) {
        // One reading serves both the fold and the new start, so no time is lost between them.
        // After 10 s at speed 1 the offset becomes 10,000,000; 5 s later at speed 2 the timer
        // reports 10,000,000 + 5,000,000 × 2 = 20,000,000.
        const qint64 now = Os::clock().monotonicNs();
        m_offset = scaledUsecs(m_offset.load(), (now - m_startNs) / 1000, previous);
        m_startNs = now;
    } else {
        m_offset = scaledUsecs(m_offset.load(), m_lastElapsed.load(), previous);
    }
    m_lastElapsed = 0;
    emit speedChanged();
}
