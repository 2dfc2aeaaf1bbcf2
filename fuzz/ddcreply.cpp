// A monitor's reply to Get VCP Feature over DDC/CI, decoded for a few codes as the native
// monitor bus decodes it.
#include "fuzzing.h"

#include <native/nativeddc.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzzing::bytes(data, size);
    for (const quint8 code : {quint8(0x10), quint8(0xDF), quint8(size > 4 ? data[4] : 0)}) {
        NativeDdc::VcpReply reply;
        NativeDdc::decodeGetVcpReply(bytes, code, &reply);
    }
    return 0;
}
