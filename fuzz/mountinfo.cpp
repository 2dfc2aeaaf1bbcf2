// The kernel's mount table as the native device watch reads it: mount points carry names
// users choose (volume labels), escaped by the kernel.
#include "fuzzing.h"

#include <native/nativedevicewatch.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList points = NativeDeviceWatch::volumeMountPoints(Fuzzing::bytes(data, size));
    // Only absolute folders may come out.
    for (const QString &point : points) {
        if (!point.startsWith(QLatin1Char('/')))
            __builtin_trap();
    }
    return 0;
}
