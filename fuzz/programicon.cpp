// The program-icon readers, fed as the image provider "app" feeds them: the bytes as an ".ico"
// file, as a packaged app's logo from the package catalogue and as a desktop entry (whose Icon
// is then looked up), each requested the way QML requests it and waited for; then the icon file
// once more, now from the cache.
#include "fuzzing.h"

#include <os.h>
#include <sim/recordingsleeper.h>
#include <sim/simpackages.h>
#include <sim/simworld.h>
#include <vmprogramiconprovider.h>

#include <QGuiApplication>
#include <QQuickImageProvider>

#include <future>
#include <memory>

namespace {

const QString kFullName = QStringLiteral("Velmar.Fuzz_1.0.0.0_x64__fuzz");

std::shared_ptr<SimWorld> g_world;
VmProgramIconProvider *g_provider = nullptr;
int g_version = 0;

// Requests id and waits for its answer; the response reports from a pool thread.
void request(const QString &id)
{
    std::unique_ptr<QQuickImageResponse> response(
        g_provider->requestImageResponse(id, QSize(64, 64)));
    auto *icon = static_cast<ProgramIconResponse *>(response.get());
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    QObject::connect(
        icon, &QQuickImageResponse::finished, icon, [&finished] { finished.set_value(); },
        Qt::DirectConnection);
    // It may have finished before the connection was made.
    if (!icon->isFinished())
        done.wait();
    delete response->textureFactory();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    // Icons are drawn off screen; the application object lives to the end.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No icon themes: the harness is about the readers, not about drawing the system's icons.
    const QString empty = QDir::temp().filePath(
        QStringLiteral("prismlane-fuzz-%1-share").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(empty);
    qputenv("XDG_DATA_DIRS", QFile::encodeName(empty));
    qputenv("XDG_DATA_HOME", QFile::encodeName(empty));
    new QGuiApplication(*argc, *argv);
    Os::setSleeper(std::make_shared<RecordingSleeper>());
    g_world = std::make_shared<SimWorld>();
    Os::installWorld(g_world);
    g_provider = new VmProgramIconProvider;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzzing::bytes(data, size);
    // A new version every time, so each input is loaded, not answered from the cache.
    const QString version = QStringLiteral("?v=") + QString::number(++g_version);

    const QString ico = Fuzzing::inputFile(QStringLiteral("icon.ico"), bytes);
    request(ico + version);

    SimPackages::SimPackage package;
    package.package.fullName = kFullName;
    SimPackages::Entry entry;
    entry.logoFile = Fuzzing::inputFile(QStringLiteral("logo.png"), bytes);
    package.entries.append(entry);
    g_world->packages().addPackage(package);
    request(QStringLiteral("uwp:") + kFullName + version);

    request(Fuzzing::inputFile(QStringLiteral("entry.desktop"), bytes) + version);

    request(ico + version);
    return 0;
}
