// A window switch auto game mode checks: the window in front changes to a program that is no
// game nor tool, and the check runs to its end on the context's worker thread. With 2,000 game
// and tool entries against 20: every entry names its program by full path, kept in lower case
// as Windows lets it, for a file whose folders have capitals on a disk that minds letter case,
// so none of them compares equal to the program in front as text.
#include "benchratio.h"

#include <appfixture.h>
#include <context.h>
#include <mccsfile.h>
#include <native/nativefolders.h>
#include <sim/simdesktop.h>
#include <sim/simworld.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

const QString kModel = QStringLiteral("KX271K");
constexpr int kLibraries = 20;

AppFixture *g_app = nullptr;
WatchingContext *g_watching = nullptr;
QString g_games;
AppFixture::Program g_front[2];

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

// count entries, half games and half tools, for programs in kLibraries game libraries; the
// files are made the first time.
bool loadEntries(int count)
{
    QJsonObject object;
    for (int i = 0; i < count; ++i) {
        const QString folder =
            QStringLiteral("%1/Library %2/Game %3").arg(g_games).arg(i % kLibraries).arg(i);
        const QString file = folder + QStringLiteral("/Game%1.exe").arg(i);
        if (!QFileInfo::exists(file)) {
            QDir().mkpath(folder);
            QFile exe(file);
            if (!exe.open(QIODevice::WriteOnly))
                return false;
        }
        const bool game = i % 2 == 0;
        object.insert(
            QStringLiteral("obj%1").arg(i),
            QJsonObject{{"monitorModel", kModel},
                        {"colorMode", int(game ? VmAppSetting::ModeFPS1 : VmAppSetting::ModeMovie)},
                        {"displayName", QStringLiteral("Game %1").arg(i)},
                        {"iconUrl", QString()},
                        {"appType", game ? "game" : "tool"},
                        {"executable", file.toLower()},
                        {"ignoreExeFullPath", false},
                        {"platform", int(VmAppSetting::None)}});
    }
    if (!MCCSFile::save(Context::settingFilesPath() + QStringLiteral("/appSettings"), object,
                        false))
        return false;
    g_watching->context->loadAppSettings();
    const int done = g_watching->recorder->completions();
    g_watching->context->syncColorMode(kModel);
    while (g_watching->recorder->completions() <= done)
        QCoreApplication::processEvents();
    return g_watching->context->gameAppSettings().size() +
               g_watching->context->toolAppSettings().size() ==
           count;
}

void switchWithEntries(benchmark::State &state, int count)
{
    if (!loadEntries(count)) {
        state.SkipWithError("the entries could not be made");
        return;
    }
    int next = 0;
    for (auto _ : state) {
        const int done = g_watching->recorder->completions();
        g_app->os.world->desktop().activate(g_front[next].window);
        next = 1 - next;
        while (g_watching->recorder->completions() <= done)
            QCoreApplication::processEvents();
    }
}

void BM_SwitchWith2000Entries(benchmark::State &state)
{
    switchWithEntries(state, 2000);
}

void BM_SwitchWith20Entries(benchmark::State &state)
{
    switchWithEntries(state, 20);
}

} // namespace

BENCHMARK(BM_SwitchWith2000Entries)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SwitchWith20Entries)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The program's files go to folders of their own, never into the user's home.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("WINEPREFIX", home.filePath(QStringLiteral(".wine")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_games = QDir(home.path()).canonicalPath() + QStringLiteral("/Games");

    qInstallMessageHandler(quietHandler); // what the program's log passes lines on to
    AppFixture fixture;
    if (!fixture.start() || !fixture.connectKX271K())
        return 1;
    g_app = &fixture;
    // The files of the entries are on this disk, as Linux names them.
    Os::setFolders(std::make_shared<NativeFolders>());
    // Two programs that are neither, in front in turn: the same window again is no switch.
    g_front[0] =
        fixture.addProgram(QStringLiteral("/usr/lib/notes/Notes"), QStringLiteral("notes"));
    g_front[1] =
        fixture.addProgram(QStringLiteral("/usr/lib/editor/Editor"), QStringLiteral("editor"));
    int result = 0;
    {
        WatchingContext watching;
        g_watching = &watching;
        result = runBenchmarksWithRatios(
            argc, argv, {{"BM_SwitchWith2000Entries", "BM_SwitchWith20Entries", 1.5}});
        g_watching = nullptr;
    }
    return result;
}
