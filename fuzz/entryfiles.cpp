// The program's framed entry files in the setting-files folder, read as Context reads them at
// start-up: the game and tool entries ("appSettings") and the gamer-slot memory
// ("importSettings"). The first byte chooses the file; an input whose rest starts with "{" is
// taken as the file's JSON text, written as the program writes it and framed
// (Fuzzing::framed), so the fuzzer reaches the members; any other rest is the file's bytes as
// they are.
#include "framing.h"
#include "fuzzing.h"

#include <context.h>
#include <mccsmonitormanager.h>
#include <os.h>
#include <prismlaneversion.h>
#include <sim/recordingsleeper.h>
#include <sim/simworld.h>
#include <xenvironment.h>
#include <xplatform.h>
#include <xs.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

namespace {
Context *g_context = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    // The application's files go to a folder of the run's own.
    static QTemporaryDir appFolder;
    XPlatform::setApplicationPath(appFolder.path());
    // Simulated parts with the built-in monitor, whose serial number the gamer-slot memory is
    // keyed by; sleeps that only count.
    Os::installWorld(SimWorld::builtIn());
    Os::setSleeper(std::make_shared<RecordingSleeper>());
    XEnvironment::initialize("mccs", "Arcwell", PRISMLANE_VERSION);
    MCCSMonitorManager::loadModelMappingTable();
    g_context = Context::instance();
    MCCSMonitorManager *manager = MCCSMonitorManager::instance();
    QEventLoop loop;
    QObject::connect(manager, &MCCSMonitorManager::displayInfoCompleted, &loop, &QEventLoop::quit);
    QObject::connect(manager, &MCCSMonitorManager::displayInfoFailed, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    manager->requestDisplayInfo();
    loop.exec();
    QDir().mkpath(Context::settingFilesPath());
    // The run ends in exit(), which destroys the simulated world while the log's thread may
    // still write through it; closing the application first ends the log as the program does.
    std::atexit([] { delete QCoreApplication::instance(); });
    // The context started the program's log, whose handler took over from the quiet one: a
    // line to write at every damaged file would take most of the run.
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool entries = (data[0] & 1) == 0;
    QByteArray bytes = Fuzzing::bytes(data + 1, size - 1);
    if (bytes.startsWith('{'))
        bytes = Fuzzing::framed(XS::toJson(QJsonDocument::fromJson(bytes).object(), false));
    const QString path =
        Context::settingFilesPath() + QLatin1Char('/') +
        (entries ? QStringLiteral("appSettings") : QStringLiteral("importSettings"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size())
        return 0;
    file.close();
    if (entries)
        g_context->loadAppSettings();
    else
        g_context->loadImportSettings();
    // A damaged file is kept aside; the next input starts from nothing.
    QFile::remove(path + QStringLiteral(".bad"));
    return 0;
}
