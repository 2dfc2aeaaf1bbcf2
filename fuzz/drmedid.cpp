// A monitor's EDID as the DRM connectors give it (/sys/class/drm/<connector>/edid), read for
// the monitor's name and serial: descriptor texts, which come from the monitor. The input is
// taken as the whole EDID and, to reach the descriptors, as the bytes after a valid header.
// A name is printable ASCII, trimmed, at most the 13 characters of a descriptor; a serial is
// that and folded too, or the decimal serial number.
#include "fuzzing.h"

#include <osedid.h>

#include <cstdlib>

namespace {

void check(const QString &text)
{
    if (text.size() > 13 || text != text.trimmed())
        std::abort();
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            std::abort();
    }
}

void check(const QByteArray &edid)
{
    check(OsEdid::monitorName(edid));
    const QString serial = OsEdid::serialText(edid);
    check(serial);
    if (serial != serial.simplified())
        std::abort();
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
    check(input);
    QByteArray edid = QByteArray::fromHex("00ffffffffffff00") + input;
    if (edid.size() < 128)
        edid.append(128 - edid.size(), '\0');
    check(edid);
    return 0;
}
