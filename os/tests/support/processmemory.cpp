/*
 * Reads single counters from /proc/self/status and resets the peak through /proc/self/clear_refs.
 */
#include "processmemory.h"

#include <QByteArray>
#include <QFile>

namespace {

qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmHWM:  5124 kB" the field name is cut off and the blanks trimmed, and the first
        // word left gives 5124.
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

qint64 peakResidentKiB()
{
    return statusKiB("VmHWM:");
}

qint64 anonResidentKiB()
{
    return statusKiB("RssAnon:");
}

void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
