// The catalogue's metadata file (option "app.metadata"), read as the catalogue reads it,
// then every object loaded as an entry and tried as a filter against the others.
#include "fuzzing.h"

#include <os.h>
#include <programinfo.h>
#include <sim/recordingsleeper.h>
#include <sim/simworld.h>
#include <vmprogramcontext.h>
#include <xs.h>

#include <memory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    // No real folders, registry or processes: an empty simulated computer.
    Os::setSleeper(std::make_shared<RecordingSleeper>());
    Os::installWorld(std::make_shared<SimWorld>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    const VmProgramContext::Metadata metadata = VmProgramContext::parseMetadata(
        XS::readJson(Fuzzing::inputFile(QStringLiteral("metadata.json"), input)));
    int tried = 0;
    for (const QVariantMap &entry : metadata.entries) {
        if (++tried > 64)
            break;
        ProgramInfo app;
        if (!app.loadFromProperties(entry))
            continue;
        (void)app.argumentItems();
        (void)VmProgramContext::isUninstaller(&app);
        for (const QVariantMap &filter : metadata.ignoreFilters)
            (void)VmProgramContext::isMatched(&app, filter);
        for (const QVariantMap &filter : metadata.meetingFilters)
            (void)VmProgramContext::isMatched(&app, filter);
    }
    return 0;
}
