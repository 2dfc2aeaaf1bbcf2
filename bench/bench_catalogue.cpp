// A catalogue scan of 2,000 start-menu shortcuts (desktop entries, half in each start menu,
// each naming an existing program) up to the published lists, against a bare walk of the
// same folders that opens and reads every file. The catalogue's merge and completion delays
// pass on a manual clock, so the difference is the program's own work: parsing, the target
// look-ups, admission, the hand-over to the main thread, merging, sorting, the tool filter
// and the launcher scanners of an empty registry.
#include "benchratio.h"

#include <os.h>
#include <sim/manualclock.h>
#include <sim/recordingsleeper.h>
#include <sim/simfolders.h>
#include <sim/simworld.h>
#include <vmprogramcontext.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

constexpr int kEntries = 2000;
const QString kCommonMenu = QStringLiteral("C/ProgramData/Microsoft/Windows/Start Menu/Programs");
const QString kUserMenu =
    QStringLiteral("C/Users/player/AppData/Roaming/Microsoft/Windows/Start Menu/Programs");

std::unique_ptr<QTemporaryDir> g_drive;
std::shared_ptr<ManualClock> g_clock;

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

void writeFile(const QString &path, const QByteArray &data, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("can't write %s", qPrintable(path));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// Desktop entries as installers write them: a name, translations, a command line.
void makeWorld()
{
    g_drive = std::make_unique<QTemporaryDir>();
    for (int i = 0; i < kEntries; ++i) {
        const QString name = QStringLiteral("App %1").arg(i, 4, 10, QLatin1Char('0'));
        const QString folder = QStringLiteral("C/Program Files/Vendor %1/%2").arg(i % 50).arg(name);
        writeFile(g_drive->filePath(folder + QStringLiteral("/app.exe")), {}, true);
        const QByteArray entry =
            "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
            "\nName[de]=" + name.toUtf8() + " (de)\nName[fr]=" + name.toUtf8() +
            " (fr)\nComment=A program of the benchmark\nExec=\"C:/" + folder.mid(2).toUtf8() +
            "/app.exe\" --start %U\nPath=C:/" + folder.mid(2).toUtf8() +
            "\nIcon=app\nCategories=Utility;\nTerminal=false\n";
        const QString menu = i % 2 ? kCommonMenu : kUserMenu;
        writeFile(g_drive->filePath(
                      QStringLiteral("%1/Group %2/%3.desktop").arg(menu).arg(i % 20).arg(name)),
                  entry, false);
    }
    auto world = std::make_shared<SimWorld>();
    world->folders().setDriveRoot(g_drive->path());
    g_clock = std::make_shared<ManualClock>();
    Os::setClock(g_clock);
    Os::setSleeper(std::make_shared<RecordingSleeper>());
    Os::installWorld(world);
}

void BM_Walk(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        int files = 0;
        for (const QString &menu : {kCommonMenu, kUserMenu}) {
            QDirIterator it(g_drive->filePath(menu), {QStringLiteral("*.desktop")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly)) {
                    bytes += f.readAll().size();
                    ++files;
                }
            }
        }
        if (files != kEntries)
            state.SkipWithError("not every shortcut was read");
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_Scan(benchmark::State &state)
{
    VmProgramContext *catalogue = VmProgramContext::instance();
    for (auto _ : state) {
        // The event loop waits as the program's does; a timer moves the clock on, so the
        // merge and completion delays take a millisecond instead of their 100 and 200.
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [] { g_clock->advance(100); });
        const auto connection = QObject::connect(catalogue, &VmProgramContext::allAppsChanged,
                                                 &loop, &QEventLoop::quit);
        tick.start(1);
        catalogue->startScan();
        loop.exec();
        QObject::disconnect(connection);
        state.PauseTiming();
        if (catalogue->allApps().size() != kEntries)
            state.SkipWithError("the catalogue does not hold every program");
        catalogue->stopScan();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    makeWorld();
    const int result = runBenchmarksWithRatios(argc, argv, {{"BM_Scan", "BM_Walk", 1.5}});
    VmProgramContext::destroyInstance();
    return result;
}
