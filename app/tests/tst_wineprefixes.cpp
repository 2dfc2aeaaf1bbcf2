#include <appfixture.h>
#include <foldersentinel.h>
#include <logcapture.h>
#include <winecommands.h>

#include <context.h>
#include <native/nativedesktop.h>
#include <native/nativefolders.h>
#include <native/nativefolderwatch.h>
#include <native/nativeprocesscontrol.h>
#include <native/nativeregistry.h>
#include <native/nativeshelllinks.h>
#include <sim/simmonitorbus.h>
#include <vmappsetting.h>
#include <vmprogramcontext.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kTimeout = 60000;
constexpr int kPictureMode = 0xDC;
const QString kModel = QStringLiteral("KX271K");
const QString kUninstall =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

// A game of a launcher: its uninstall record and its program file below drive C.
struct Game
{
    QString name;
    QString file; // Windows path on drive C
};

const Game kOverwatch{"Overwatch", "C:\\Program Files (x86)\\Overwatch\\_retail_\\Overwatch.exe"};
const Game kCallOfDuty{"Call of Duty", "C:\\Program Files (x86)\\Call of Duty\\cod.exe"};

// Wine's own notepad, a real Windows program with a window: it stands in for a game's file.
QString wineNotepad()
{
    for (const char *folder :
         {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/wine/x86_64-windows",
          "/usr/lib64/wine/x86_64-windows", "/opt/wine-stable/lib64/wine/x86_64-windows"}) {
        const QString file = QString::fromLatin1(folder) + "/notepad.exe";
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

// Whether a check of the window in front completed after an event of a window whose program
// lies in folder (the events name it as Wine maps it, in lower case): that check saw the
// window, or a later one that had come to the front.
bool checkedAfterEventIn(const LogCapture &log, const QString &folder)
{
    const QStringList texts = log.texts();
    bool event = false;
    for (const QString &text : texts) {
        if (text.contains(QLatin1String("[Context][Event]")) &&
            text.contains(folder, Qt::CaseInsensitive))
            event = true;
        else if (event && text.contains(QLatin1String("onCheckForegroundAppCompleted!!!")))
            return true;
    }
    return false;
}

QStringList names(const QList<VmAppSetting *> &apps)
{
    QStringList out;
    for (const VmAppSetting *a : apps)
        out.append(a->displayName());
    return out;
}

} // namespace

// The Wine prefixes of the game managers with the real Wine of the machine (Debian's wine64),
// no ~/.wine: prefixes made by wineboot where Lutris, Heroic and Bottles make theirs, launcher
// records written by "wine reg" in each, and a game of one of them run in front on an X server
// with a window manager (openbox); the native registry, folders, desktop and processes, one
// simulated monitor. Run where Wine is installed (scripts/deps.sh), which it must be: nothing
// here is skipped.
class TestWinePrefixes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Each prefix is a Windows system of its own, its registry as Wine wrote it.
    void everyPrefixRead();
    // The catalogue lists the games of every prefix, each by its Linux file.
    void catalogueOfEveryPrefix();
    // The game of Bottles' prefix in front, its entry made from the catalogue's as the dialog
    // makes it; the same-named game of Lutris' prefix is another program.
    void gameOfAPrefixInFront();
    // wineboot makes a prefix in ~/Games while the program runs, a launcher installs a game in
    // it: listed at the reload 15 s after the last change Wine made.
    void prefixMadeWhileRunning();

private:
    struct Prefix
    {
        QString folder;
        QList<Game> games;
    };
    // The native registry (its file in the home), folders, folder watch and shell links.
    // Starts a game of a prefix on the display.
    bool startGame(QProcess &process, const QString &prefix, const Game &game) const;
    static QString localFile(const QString &prefix, const Game &game)
    {
        return prefix + "/drive_c/" + QString(game.file).mid(3).replace('\\', '/');
    }

    QString m_lutris, m_heroic, m_bottles;
    QString m_made; // the prefix made while the program runs, until it is removed
    QList<Prefix> m_prefixes;
    QString m_display;
    std::shared_ptr<NativeDesktop> m_desktop;
    AppFixture m_app;
};

bool TestWinePrefixes::startGame(QProcess &process, const QString &prefix, const Game &game) const
{
    process.setProcessEnvironment(WineCommands::environment(prefix, m_display));
    process.start(QStandardPaths::findExecutable("wine"), {game.file});
    return process.waitForStarted();
}

void TestWinePrefixes::initTestCase()
{
    const QStringList missing = WineCommands::missing();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    const QString notepad = wineNotepad();
    QVERIFY2(!notepad.isEmpty(), "Wine's notepad.exe");
    m_display = qEnvironmentVariable("DISPLAY");
    QVERIFY2(!m_display.isEmpty(), "runs on an X server with a window manager (xvfbrun.sh --wm)");

    // A home as a user's is: the data folder where XDG puts it by default, no menus of the
    // machine's own, no default prefix.
    const QString home = QDir::homePath();
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home + "/no-system-data"));
    QVERIFY(!QFileInfo::exists(home + "/.wine"));
    m_lutris = home + "/Games/battlenet";
    m_heroic = home + "/Games/Heroic/Prefixes/default/Starfall";
    m_bottles = home + "/.local/share/bottles/bottles/Gaming";
    m_prefixes = {{m_lutris, {kOverwatch}}, {m_heroic, {kCallOfDuty}}, {m_bottles, {kOverwatch}}};

    // The prefixes made side by side (each has its own server), as each manager makes one.
    std::vector<std::unique_ptr<QProcess>> boots;
    for (const Prefix &prefix : std::as_const(m_prefixes)) {
        QVERIFY(QDir().mkpath(QFileInfo(prefix.folder).absolutePath()));
        auto &boot = boots.emplace_back(std::make_unique<QProcess>());
        boot->setProcessEnvironment(WineCommands::environment(prefix.folder));
        boot->start(QStandardPaths::findExecutable("wineboot"), {"-i"});
    }
    for (const auto &boot : boots)
        QVERIFY(boot->waitForFinished(180000) && boot->exitCode() == 0);

    // Each launcher's records (the 32-bit view, as the launchers are 32-bit programs) and its
    // games' files; the registry files are written when the server ends.
    for (const Prefix &prefix : std::as_const(m_prefixes)) {
        for (const Game &game : prefix.games) {
            const QString key = kUninstall + "\\" + game.name;
            for (const auto &[name, value] : {std::pair<QString, QString>{"DisplayName", game.name},
                                              {"Publisher", "Blizzard Entertainment"},
                                              {"DisplayIcon", game.file}})
                QVERIFY(WineCommands::run(
                    prefix.folder, "wine",
                    {"reg", "add", key, "/reg:32", "/v", name, "/d", value, "/f"}));
            const QString file = localFile(prefix.folder, game);
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QVERIFY(QFile::copy(notepad, file));
        }
        QVERIFY(WineCommands::run(prefix.folder, "wineserver", {"-w"}));
        QVERIFY(QFileInfo(prefix.folder + "/system.reg").isFile());
    }

    QVERIFY(m_app.start());
    m_desktop = std::make_shared<NativeDesktop>();
    QTRY_VERIFY(m_desktop->seesActivations());
}

void TestWinePrefixes::cleanupTestCase()
{
    // The prefixes go with the run.
    for (const Prefix &prefix : std::as_const(m_prefixes))
        WineCommands::removePrefix(prefix.folder);
    if (!m_made.isEmpty())
        WineCommands::removePrefix(m_made);
}

void TestWinePrefixes::everyPrefixRead()
{
    LogCapture log;
    const QString home = QDir::homePath();
    NativeRegistry registry(home + "/registry.json", home + "/nodmi", home + "/autostart");
    registry.refresh();
    // No default prefix: the managers' ones only.
    QCOMPARE(registry.sourceFolders(), (QStringList{m_lutris, m_heroic, m_bottles}));
    const std::vector<OsRegistry::OtherSystem> others = registry.otherSystems();
    QCOMPARE(others.size(), size_t(3));
    const QString records =
        "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    for (size_t i = 0; i < others.size(); ++i) {
        const Prefix &prefix = m_prefixes.at(qsizetype(i));
        QCOMPARE(others.at(i).folder, prefix.folder);
        OsRegistry &system = *others.at(i).registry;
        QCOMPARE(
            system.value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir")
                .toString(),
            QStringLiteral("C:\\Program Files"));
        QVERIFY(system.keyExists("@HKCU\\Software\\Wine"));
        QStringList games;
        for (const Game &game : prefix.games)
            games.append(game.name);
        QCOMPARE(system.subKeys(records), games);
        QCOMPARE(system.value(records + "\\" + games.first(), "DisplayIcon").toString(),
                 prefix.games.first().file);
        // The paths of a prefix resolve in it.
        const std::shared_ptr<OsFolders> folders = NativeFolders().otherSystem(prefix.folder);
        QVERIFY(folders);
        QCOMPARE(QFileInfo(folders->localPath(prefix.games.first().file)).canonicalFilePath(),
                 QFileInfo(localFile(prefix.folder, prefix.games.first())).canonicalFilePath());
    }
    // None of them is the program's own system, which holds none of their records.
    QVERIFY(!registry.keyExists(records + "\\Overwatch"));
    QVERIFY2(!log.contains("[FAIL]"), qPrintable(log.texts().join('\n')));
}

void TestWinePrefixes::catalogueOfEveryPrefix()
{
    m_app.reset();
    AppFixture::installNativeCatalogue();
    LogCapture log;
    QVERIFY(m_app.scan());
    VmProgramContext *catalogue = VmProgramContext::instance();
    // The prefixes in their order, the same-named games of two of them two entries.
    QCOMPARE(names(catalogue->gameApps()), (QStringList{"Overwatch", "Call of Duty", "Overwatch"}));
    QStringList files;
    for (const Prefix &prefix : std::as_const(m_prefixes)) {
        for (const Game &game : prefix.games)
            files.append(QFileInfo(localFile(prefix.folder, game)).canonicalFilePath());
    }
    for (qsizetype i = 0; i < files.size(); ++i)
        QCOMPARE(catalogue->gameApps().at(i)->executableList(), QStringList{files.at(i)});
    for (const Prefix &prefix : std::as_const(m_prefixes))
        QVERIFY2(log.contains("[APPS] watch: " + prefix.folder), qPrintable(prefix.folder));
    VmProgramContext::instance()->stopScan();
}

void TestWinePrefixes::gameOfAPrefixInFront()
{
    // Native windows, processes, registry and folders; the monitor simulated.
    m_app.reset();
    Os::setDesktop(m_desktop);
    Os::setProcessControl(std::make_shared<NativeProcessControl>());
    AppFixture::installNativeCatalogue();
    QVERIFY(m_app.connectKX271K());
    QVERIFY(m_app.scan());
    const QList<VmAppSetting *> found = VmProgramContext::instance()->gameApps();
    QCOMPARE(found.size(), 3);
    const VmAppSetting *bottles = found.at(2);

    WatchingContext watching;
    Context *context = watching.context.get();
    ContextRecorder &recorder = *watching.recorder;
    context->addNewAppSetting({{"modelName", kModel},
                               {"colorMode", "FPS2"},
                               {"appType", "game"},
                               {"displayName", bottles->displayName()},
                               {"iconUrl", bottles->icon()},
                               {"executableList", bottles->executableList()},
                               {"ignoreExeFullPath", bottles->ignoreExeFullPath()},
                               {"platform", int(bottles->platform())}});
    context->syncColorMode(kModel);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.completions() >= 1, kTimeout);
    QCOMPARE(recorder.colours(), QStringList{"KX271K:Standard"});

    // Lutris' game of the same name in front: another file, the desktop's mode stays.
    LogCapture log;
    QProcess other;
    QVERIFY(startGame(other, m_lutris, kOverwatch));
    const QString otherFile = localFile(m_lutris, kOverwatch);
    QTRY_VERIFY_WITH_TIMEOUT(WineCommands::processOf(otherFile) > 0, kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop->windowProcessId(m_desktop->foregroundWindow()) ==
                                 WineCommands::processOf(otherFile),
                             kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(checkedAfterEventIn(log, m_lutris), kTimeout);
    QVERIFY(recorder.statuses().isEmpty());
    QCOMPARE(::kill(pid_t(WineCommands::processOf(otherFile)), SIGKILL), 0);
    QVERIFY(other.waitForFinished(kTimeout));

    // Bottles' game in front: its entry's mode.
    QProcess game;
    QVERIFY(startGame(game, m_bottles, kOverwatch));
    const QStringList start{"start FPS2 overwatch.exe 0"};
    QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses(), start, kTimeout);
    QCOMPARE(recorder.colours(), (QStringList{"KX271K:Standard", "KX271K:FPS2"}));
    QTRY_VERIFY_WITH_TIMEOUT(context->isGameRunning(), kTimeout);

    // It ends: its end is seen, and the desktop's mode comes back.
    const qint64 pid = WineCommands::processOf(localFile(m_bottles, kOverwatch));
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses(),
                              (start + QStringList{"stop FPS2 overwatch.exe 0"}), kTimeout);
    QVERIFY(!context->isGameRunning());
    QTRY_VERIFY_WITH_TIMEOUT((m_app.os.advance(500), recorder.colours().size() >= 3), kTimeout);
    QCOMPARE(recorder.colours(),
             (QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}));
    QCOMPARE(m_app.os.world->monitorBus().monitor(0).value(kPictureMode), 0x00u);
    VmProgramContext::instance()->stopScan();
}

void TestWinePrefixes::prefixMadeWhileRunning()
{
    m_app.reset();
    AppFixture::installNativeCatalogue();
    // A catalogue of its own: all its watches in the folder watch the sentinel is in.
    VmProgramContext::destroyInstance();
    LogCapture log;
    QVERIFY(m_app.scan());
    VmProgramContext *catalogue = VmProgramContext::instance();
    QCOMPARE(names(catalogue->gameApps()), (QStringList{"Overwatch", "Call of Duty", "Overwatch"}));
    const QString home = QDir::homePath();
    FolderSentinel sentinel(Os::folderWatch(), home + "/sentinel");
    QVERIFY(sentinel.ok());
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);

    // As Lutris installs a Windows game: wineboot makes the prefix, the launcher its records
    // and files, and the server writes the registry files when it ends.
    const QString made = home + "/Games/harbor-lights";
    m_made = made;
    QVERIFY(WineCommands::boot(made));
    const QString key = kUninstall + "\\" + kOverwatch.name;
    for (const auto &[name, value] : {std::pair<QString, QString>{"DisplayName", kOverwatch.name},
                                      {"Publisher", "Blizzard Entertainment"},
                                      {"DisplayIcon", kOverwatch.file}})
        QVERIFY(WineCommands::run(made, "wine",
                                  {"reg", "add", key, "/reg:32", "/v", name, "/d", value, "/f"}));
    const QString file = localFile(made, kOverwatch);
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QVERIFY(QFile::copy(wineNotepad(), file));
    QVERIFY(WineCommands::run(made, "wineserver", {"-w"}));
    QVERIFY(sentinel.settled());
    QVERIFY2(log.contains("[APPS] watch: " + made), qPrintable(log.texts().join('\n')));
    QVERIFY(log.contains("[APPS] installation folder changed: " + made));

    // The clock stood while Wine worked: the reload is due 15 s after its last change.
    QVERIFY(published.isEmpty());
    m_app.os.advance(14999);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 0);
    m_app.os.advance(1);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(m_app.os.advanceUntil([&] { return !published.isEmpty(); }, 100, 60000));
    QCOMPARE(names(catalogue->gameApps()),
             (QStringList{"Overwatch", "Overwatch", "Call of Duty", "Overwatch"}));
    QCOMPARE(catalogue->gameApps().at(1)->executableList(),
             QStringList{QFileInfo(file).canonicalFilePath()});
    catalogue->stopScan();
    WineCommands::removePrefix(made);
    m_made.clear();
}

QTEST_MAIN(TestWinePrefixes)
#include "tst_wineprefixes.moc"
