// A monitor's EDID as the DRM connectors give it (/sys/class/drm/<connector>/edid), read for
// the monitor's name: the name descriptor's text, which comes from the monitor. The input is
// taken as the whole EDID and, to reach the descriptors, as the bytes after a valid header.
// A name is printable ASCII, trimmed, at most the 13 characters of a descriptor.
#include "fuzzing.h"

#include <native/nativedrm.h>

#include <cstdlib>

namespace {

void check(const QString &name)
{
    if (name.size() > 13 || name != name.trimmed())
        std::abort();
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    check(NativeDrm::monitorName(input));
    QByteArray edid = QByteArray::fromHex("00ffffffffffff00") + input;
    if (edid.size() < 128)
        edid.append(128 - edid.size(), '\0');
    check(NativeDrm::monitorName(edid));
    return 0;
}
