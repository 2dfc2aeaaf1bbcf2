/*
 * Installs a manual clock, a recording sleeper and a simulated world through Os, and keeps shared
 * pointers to them for the test. advanceUntil() takes turns between settle() and advance(), so
 * pending work ends before time moves on.
 */
#include "osfixture.h"

#include <QCoreApplication>
#include <QThreadPool>

OsFixture OsFixture::install(bool sleeperAdvancesClock)
{
    OsFixture f;
    f.clock = std::make_shared<ManualClock>();
    f.sleeper = std::make_shared<RecordingSleeper>(sleeperAdvancesClock);
    f.world = std::make_shared<SimWorld>();
    Os::setClock(f.clock);
    Os::setSleeper(f.sleeper);
    Os::installWorld(f.world);
    return f;
}

void OsFixture::advance(qint64 ms) const
{
    clock->advance(ms);
    QCoreApplication::processEvents();
}

bool OsFixture::settle(int timeoutMs) const
{
    if (!QThreadPool::globalInstance()->waitForDone(timeoutMs))
        return false;
    QCoreApplication::processEvents();
    return true;
}

bool OsFixture::advanceUntil(const std::function<bool()> &done, qint64 stepMs, qint64 maxMs) const
{
    for (qint64 moved = 0;; moved += stepMs) {
        if (!settle())
            return false;
        if (done())
            return true;
        // With stepMs 100 and maxMs 250, done() is checked after 0, 100, 200 and 300 ms: the last
        // step may pass maxMs.
        if (moved >= maxMs)
            return false;
        advance(stepMs);
    }
}
