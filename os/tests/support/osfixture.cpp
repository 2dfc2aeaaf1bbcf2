#include "osfixture.h"

#include <QCoreApplication>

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
