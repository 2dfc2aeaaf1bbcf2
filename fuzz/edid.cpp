// EDID bytes, as the monitor model reads them (product code, maker, serial texts) and as the
// simulated layer derives a hardware id from them.
#include "fuzzing.h"

#include <monitormodel.h>
#include <sim/edidbuilder.h>

namespace {

// A model without a monitor behind it, holding the EDID under test.
class EdidModel : public MonitorModel
{
public:
    explicit EdidModel(const QByteArray &bytes) : MonitorModel(nullptr, {}) { edid = bytes; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzzing::bytes(data, size);
    EdidModel model(bytes);
    model.manufacturerProduct();
    model.manufacturerId();
    model.serialNumber();
    model.formerSerialNumber();
    EdidBuilder::checksumOk(bytes);
    EdidBuilder::hardwareId(bytes);
    return 0;
}
