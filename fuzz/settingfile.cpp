// A shared setting file (".mccs" in the setting-files folder), imported as the monitor page
// imports one and asked for its model as the file list asks. An input starting with "{" is
// taken as the file's JSON text and framed (Fuzzing::framed), so the fuzzer reaches the
// members; any other input is the file's bytes as they are.
#include "framing.h"
#include "fuzzing.h"

#include <context.h>
#include <mccsfile.h>
#include <mccsmonitormanager.h>
#include <mccsmonitormodel.h>
#include <os.h>
#include <sim/recordingsleeper.h>
#include <sim/simworld.h>
#include <xplatform.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

namespace {
std::unique_ptr<MCCSMonitorModel> g_model;
const QString kName = QStringLiteral("fuzz.mccs");
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    // The setting-files folder lies beside the program: a folder of the run's own instead.
    static QTemporaryDir appFolder;
    XPlatform::setApplicationPath(appFolder.path());
    // Simulated parts: no user files, no monitor, sleeps that only count.
    Os::installWorld(SimWorld::builtIn());
    Os::setSleeper(std::make_shared<RecordingSleeper>());
    MCCSMonitorManager::loadModelMappingTable();
    QDir().mkpath(Context::settingFilesPath());
    // A model without a monitor: importing reads the file and keeps what it found.
    g_model = std::make_unique<MCCSMonitorModel>(nullptr, QSharedPointer<MonitorInfo>());
    g_model->modeType = QStringLiteral("mode_3");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = Fuzzing::bytes(data, size);
    if (bytes.startsWith('{'))
        bytes = Fuzzing::framed(bytes);
    QFile file(Context::settingFilesPath() + QLatin1Char('/') + kName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size())
        return 0;
    file.close();
    g_model->importMCCS(kName);
    MCCSMonitorManager::getModelNameFromMCCS(kName);
    return 0;
}
