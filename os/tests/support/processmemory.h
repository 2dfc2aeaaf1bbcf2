#pragma once

#include <QtGlobal>

// This process's memory as the kernel counts it (/proc/self/status), in KiB; -1 where it
// cannot be read.
// The peak resident memory (VmHWM) since the start or the last resetPeakResident().
qint64 peakResidentKiB();
// The anonymous resident memory now (RssAnon: heap, not mapped files).
qint64 anonResidentKiB();
// Starts the peak resident memory again from what is resident now.
void resetPeakResident();
