// Readers of files that other programs or users put there, given something that is no
// regular file where they expect one: a FIFO nobody writes to (a plain open blocks for good),
// a link to a device that never ends (as /dev/zero), a folder, or a (sparse) file of 2 GB. Each
// reader must return at once, refuse the file with a "[FAIL]" line naming it, keep its memory
// bounded, leave the file as it was (or move it out of the way where the program does that with
// a file it cannot use) and go on as it would without the file; the program still ends.
//
// Each case runs in a child process of this executable, so a reader that blocks or reads
// without end fails its case within the deadline instead of hanging the test run.
#include <analyticsfixture.h>
#include <childprocess.h>
#include <context.h>
#include <karchivedirectory.h>
#include <kzip.h>
#include <logcapture.h>
#include <mccsmonitormanager.h>
#include <native/nativeregistry.h>
#include <native/nativeshelllinks.h>
#include <native/nativewineprefixes.h>
#include <osclock.h>
#include <osfixture.h>
#include <prismlaneversion.h>
#include <sim/simfolders.h>
#include <startup.h>
#include <testfiles.h>
#include <vmappsetting.h>
#include <vmepicapputil.h>
#include <vmgameapputil.h>
#include <vmsteamapputil.h>
#include <xcoreanalytics.h>
#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xlogger.h>
#include <xmatomoanalyticsservice.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// AddressSanitizer reserves terabytes of address space and keeps freed memory in quarantine:
// address-space limits and resident-memory figures mean nothing under it. GCC says so with
// __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Far more than any reader needs for a file it refuses; sanitizer builds start slowly.
constexpr int kDeadlineMs = 20000;
// The child's exit code when it cannot make a device here.
constexpr int kNoDevice = 77;
// The oversized file: larger than any reader's bound, and than the memory a case may take.
constexpr qint64 kLargeSize = qint64(2) << 30;
#if !defined(UNDER_ADDRESS_SANITIZER)
// A child's peak resident memory stays far below what reading the oversized file would take.
constexpr long kMaxResidentKb = 1024 * 1024;
#endif

enum Kind : unsigned { Fifo = 1, Zero = 2, Folder = 4, Large = 8 };
constexpr unsigned kEvery = Fifo | Zero | Folder | Large;
const struct
{
    Kind kind;
    const char *name;
} kKinds[] = {{Fifo, "fifo"}, {Zero, "zero"}, {Folder, "folder"}, {Large, "large"}};

// The readers, and what may be put in the file's place: a folder does not reach all of them
// (the Steam scanner lists only files for its manifests and anti-cheat settings, the log export
// takes the files below a folder, an analytics queue that is a folder is a test of its own).
const struct
{
    const char *name;
    unsigned kinds;
} kReaders[] = {
    {"launcherfile", kEvery},
    {"epic", kEvery},
    {"libraryfolders", Fifo | Zero | Folder},
    {"manifest", Fifo | Zero},
    {"anticheat", Fifo | Zero},
    {"appinfo", Fifo | Zero | Folder},
    // The copy of the reader program that the Steam scanner runs.
    {"steamreader", Fifo | Zero | Large},
    {"desktop", kEvery},
    {"settings", kEvery},
    {"registry", kEvery},
    // The option file beside the executable and the one in the data folder.
    {"optionfile", kEvery},
    {"homeoptionfile", kEvery},
    {"appsettings", kEvery},
    {"importsettings", kEvery},
    {"settingfile", kEvery},
    // The analytics queue, written on and read by the upload, and the file the upload reads.
    {"analyticsqueue", Fifo | Zero | Large},
    {"analyticsold", Fifo | Zero | Large},
    {"logfile", kEvery},
    {"logexport", Fifo | Zero | Large},
    // The game managers' files that name Wine prefixes (only files are taken from their
    // folders), and the Steam library list they are looked for in.
    {"lutrisgame", Fifo | Zero | Large},
    {"heroicgame", Fifo | Zero | Large},
    {"protonlibraries", kEvery},
};

// A device that never ends, as /dev/zero (1, 5), made privately: a reader that writes back
// through the link (a settings store saving atomically resolves it) must never replace the
// machine's own /dev/zero. Empty when no device can be made here.
QString privateZero()
{
    static const QString path = [] {
        static QTemporaryDir folder;
        const QString zero = folder.filePath(QStringLiteral("zero"));
        const bool made =
            ::mknod(QFile::encodeName(zero).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
        return made ? zero : QString();
    }();
    return path;
}

// Puts the thing of that kind at path.
bool makeSpecial(const QString &path, const QString &kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("zero"))
        return !privateZero().isEmpty() && QFile::link(privateZero(), path);
    if (kind == QLatin1String("large")) {
        // Sparse: it takes no room on the disk.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(kLargeSize);
    }
    return QDir().mkpath(path);
}

// The private device is still a device.
bool isDeviceThere()
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(privateZero()).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The thing at path is still what makeSpecial put there; written: the reader appends to it.
bool isUntouched(const QString &path, const QString &kind, bool written = false)
{
    const QFileInfo info(path);
    if (kind == QLatin1String("large")) {
        return info.isFile() && !info.isSymLink() &&
               (written ? info.size() > kLargeSize : info.size() == kLargeSize);
    }
    if (kind == QLatin1String("zero"))
        return info.isSymLink() && info.symLinkTarget() == privateZero() && isDeviceThere();
    if (kind == QLatin1String("folder"))
        return info.isDir() && !info.isSymLink();
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class LauncherFiles : public VmGameAppUtil
{
public:
    using VmGameAppUtil::readLauncherFile;
};

// A Steam folder with a library list naming one library of one installed app, "Deep Caves",
// whose anti-cheat settings folder is there; the reader program (a script) knows the app.
struct SteamFolder
{
    QString steam;
    QString library;
    bool made = false; // every file and folder there

    explicit SteamFolder(const QString &root)
        : steam(root + QStringLiteral("/Steam")), library(root + QStringLiteral("/Lib"))
    {
        const QString reader = root + QStringLiteral("/reader.sh");
        made =
            TestFiles::write(steam + QStringLiteral("/steam.exe"), "MZ") &&
            TestFiles::write(steam + QStringLiteral("/config/libraryfolders.vdf"),
                             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                                 library.toUtf8() + "\"\n\t}\n}\n") &&
            TestFiles::write(library + QStringLiteral("/steamapps/appmanifest_7.acf"),
                             "\"AppState\"\n{\n\t\"appid\"\t\t\"7\"\n\t\"name\"\t\t\"Deep Caves\"\n"
                             "\t\"installdir\"\t\t\"DeepCaves\"\n}\n") &&
            QDir().mkpath(library + QStringLiteral("/steamapps/common/DeepCaves/EasyAntiCheat")) &&
            TestFiles::write(
                reader,
                "#!/bin/sh\nprintf '%s' '[{\"AppId\":7,\"Name\":\"Deep Caves\",\"ClientIcon\":"
                "\"dc\",\"ExecutableArray\":[\"caves.exe\"]}]'\n",
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        VmSteamAppUtil::setParserSource(reader);
    }

    QString manifest() const { return library + QStringLiteral("/steamapps/appmanifest_7.acf"); }
    QString antiCheat() const
    {
        return library + QStringLiteral("/steamapps/common/DeepCaves/EasyAntiCheat/Settings.json");
    }

    void scan() const
    {
        VmSteamAppUtil steamReader;
        qDeleteAll(steamReader.getInstalledApps(steam + QStringLiteral("/steam.exe"), {}));
    }
};

// The text of every log file in folder.
QString logText(const QString &folder)
{
    QString text;
    for (const QFileInfo &file :
         QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(file.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

// The last bytes of a file.
QByteArray tail(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qMax<qint64>(0, file.size() - size)))
        return {};
    return file.read(size);
}

// One case: puts the special file where the reader looks, runs the reader, and returns the
// special file's path (empty when the fixture could not be made) and the log line expected
// (none when empty). The special file stays where it was, unless the program moves it out of
// the way (to keptAt) or drops it (removed: the reader then uses its place for a file of its own
// and leaves nothing behind; replaced: it puts a regular file of its own there). written: the
// reader appends to a large file.
struct Case
{
    QString path;
    QString expected;
    QString keptAt;
    bool removed = false;
    bool replaced = false;
    bool written = false;
};

// Nothing at path, not even a link.
bool isGone(const QString &path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0;
}

// The analytics queue ("MatomoAnalytics.log") or the file its upload reads (the ".old" one) is
// the special file: records are refused (the queue) and the upload drops what it cannot read,
// so what is queued still reaches the server.
Case runAnalytics(bool old, const std::function<QString(const QString &)> &place)
{
    AnalyticsFixture::initTestCase();
    AnalyticsFixture fixture;
    fixture.init();
    const QString endpoint = QStringLiteral("/matomo.php");
    XEnvironment::envRef(QStringLiteral("server.location")) = QStringLiteral("world.production");
    XEnvironment::envRef(QStringLiteral("analytics.matomo.api.world.production")) =
        fixture.server->url(endpoint).toString();
    XEnvironment::envRef(QStringLiteral("analytics.matomo.token.world.production")) =
        QStringLiteral("0123456789abcdef0123456789abcdef");
    XEnvironment::envRef(QStringLiteral("analytics.matomo.idsite.world.production")) =
        QStringLiteral("33");
    fixture.server->route(endpoint, TestHttpServer::Response(200, "{}"));

    const QString queue = AnalyticsFixture::homeFile(QStringLiteral("MatomoAnalytics.log"));
    Case c;
    c.path = place(old ? queue + QStringLiteral(".old") : queue);
    if (c.path.isEmpty())
        return c;
    c.removed = true;
    // A record is refused at once, then the upload reads the queue as the ".old" file.
    c.expected = old ? QStringLiteral("[FAIL] file not read: ") + c.path
                     : QStringLiteral("[FAIL] can't open analytics file: \"%1\"").arg(c.path);
    if (old && !TestFiles::write(queue, "rec=1&idsite=33&e_a=kept\n"))
        return {};

    auto service = std::make_unique<XMatomoAnalyticsService>(nullptr);
    service->setRunning(true);
    XCoreAnalytics *front = XCoreAnalytics::instance();
    if (!old) {
        front->postEvent(QStringLiteral("hit"), QStringLiteral("refused"), QString());
        AnalyticsFixture::settle(service->dispatch());
    }
    // The upload drops what it cannot read and takes the next file.
    fixture.advance(100, service->dispatch());
    if (!old) {
        front->postEvent(QStringLiteral("hit"), QStringLiteral("kept"), QString());
        AnalyticsFixture::settle(service->dispatch());
        fixture.advance(30000, service->dispatch());
    }
    bool sent = fixture.server->waitForRequests(endpoint, 1, kDeadlineMs);
    if (sent) {
        const TestHttpServer::Request request = fixture.server->requests(endpoint).constFirst();
        sent = request.body.contains("e_a=kept") && !request.body.contains("e_a=refused");
    }
    const bool idle =
        QTest::qWaitFor([&] { return !service->queueState().uploading; }, kDeadlineMs);
    service.reset();
    fixture.cleanup();
    fixture.cleanupTestCase();
    if (!sent || !idle)
        c.expected = QStringLiteral("(what was queued was not sent)");
    return c;
}

Case runReader(const QString &reader, const QString &kind, const QString &root, const OsFixture &os)
{
    const auto place = [&](const QString &path) {
        return makeSpecial(path, kind) ? path : QString();
    };
    Case c;
    if (reader == QLatin1String("launcherfile")) {
        os.world->folders().setDriveRoot(root);
        c.path = place(root + QStringLiteral("/C/Games/launcher.dat"));
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        if (!c.path.isEmpty() &&
            !LauncherFiles()
                 .readLauncherFile(QStringLiteral("C:\\Games\\launcher.dat"), "[Tag]")
                 .isEmpty())
            c.expected = QStringLiteral("(the reader gave data)");
    } else if (reader == QLatin1String("epic")) {
        os.world->folders().setDriveRoot(root);
        c.path =
            place(root +
                  QStringLiteral("/C/ProgramData/Epic/UnrealEngineLauncher/LauncherInstalled.dat"));
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        if (!c.path.isEmpty())
            qDeleteAll(VmEpicAppUtil().getInstalledApps({}, {}));
    } else if (reader == QLatin1String("libraryfolders") || reader == QLatin1String("manifest") ||
               reader == QLatin1String("anticheat")) {
        const SteamFolder steam(root);
        if (!steam.made)
            return {};
        const QString path = reader == QLatin1String("libraryfolders")
                                 ? steam.steam + QStringLiteral("/config/libraryfolders.vdf")
                             : reader == QLatin1String("manifest") ? steam.manifest()
                                                                   : steam.antiCheat();
        QFile::remove(path);
        c.path = place(path);
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        if (!c.path.isEmpty())
            steam.scan();
    } else if (reader == QLatin1String("appinfo")) {
        // The built-in reader program.
        const SteamFolder steam(root);
        if (!steam.made)
            return {};
        VmSteamAppUtil::setParserSource({});
        c.path = place(steam.steam + QStringLiteral("/appcache/appinfo.vdf"));
        c.expected = QStringLiteral("[VmSteamAppUtil] parser: [FAIL] file not read: ") + c.path;
        if (!c.path.isEmpty())
            steam.scan();
    } else if (reader == QLatin1String("steamreader")) {
        // Compared with the program's own without waiting on it or reading it whole, and
        // replaced by it; the scan then runs the program's own.
        XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                                 QStringLiteral(PRISMLANE_VERSION));
        const SteamFolder steam(root);
        if (!steam.made)
            return {};
        const QString copy =
            XEnvironment::homePath() + QStringLiteral("/parser/SteamAppInfoParser.exe");
        c.path = place(copy);
        c.replaced = true;
        c.expected =
            QStringLiteral("[VmSteamAppUtil] replace steam parser: \"%1\" result: true").arg(copy);
        if (c.path.isEmpty())
            return c;
        VmSteamAppUtil steamReader;
        const QList<VmAppSetting *> found =
            steamReader.getInstalledApps(steam.steam + QStringLiteral("/steam.exe"), {});
        if (found.size() != 1)
            c.expected = QStringLiteral("(the scan found %1 games)").arg(found.size());
        qDeleteAll(found);
    } else if (reader == QLatin1String("desktop")) {
        // The entry is a link to the special file, as an entry linked into a menu folder.
        const QString target = place(root + QStringLiteral("/elsewhere/game"));
        c.path = root + QStringLiteral("/applications/game.desktop");
        QDir().mkpath(root + QStringLiteral("/applications"));
        if (target.isEmpty() || !QFile::link(target, c.path))
            return {};
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        if (NativeShellLinks().readLink(c.path))
            c.expected = QStringLiteral("(the reader gave a link)");
        c.path = target;
    } else if (reader == QLatin1String("settings")) {
        c.path = place(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                       QStringLiteral("/Velmar/Arcwell.conf"));
        c.expected = QStringLiteral("[FAIL] settings store not used: ") + c.path;
        if (c.path.isEmpty())
            return c;
        const QString warning = guardSettingsStore();
        if (!warning.isEmpty())
            qWarning().noquote() << warning;
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmar"),
                           QStringLiteral("Arcwell"));
        settings.setValue(QStringLiteral("autoLaunchHide"), false);
        settings.sync();
        // The run goes on with its settings.
        if (QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmar"),
                      QStringLiteral("Arcwell"))
                .value(QStringLiteral("autoLaunchHide"))
                .toString() != QLatin1String("false"))
            c.expected = QStringLiteral("(the setting was lost within the run)");
    } else if (reader == QLatin1String("lutrisgame") || reader == QLatin1String("heroicgame") ||
               reader == QLatin1String("protonlibraries")) {
        // XDG_DATA_HOME and XDG_CONFIG_HOME are below root.
        c.path = place(root + (reader == QLatin1String("lutrisgame")
                                   ? QStringLiteral("/data/lutris/games/game.yml")
                               : reader == QLatin1String("heroicgame")
                                   ? QStringLiteral("/config/heroic/GamesConfig/Game.json")
                                   : QStringLiteral("/data/Steam/config/libraryfolders.vdf")));
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        if (!c.path.isEmpty() && !NativeWinePrefixes::others({}).isEmpty())
            c.expected = QStringLiteral("(a prefix was found)");
    } else if (reader == QLatin1String("registry")) {
        c.path = place(root + QStringLiteral("/Velmar/registry.json"));
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        // A file too large to be the program's is damaged: kept aside.
        if (kind == QLatin1String("large"))
            c.keptAt = c.path + QStringLiteral(".bad");
        if (!c.path.isEmpty())
            NativeRegistry registry(c.path, root + QStringLiteral("/dmi"),
                                    root + QStringLiteral("/autostart"));
    } else if (reader == QLatin1String("optionfile") || reader == QLatin1String("homeoptionfile")) {
        // Read before the log exists: refused on standard error at once (the capture has it
        // from there), in the log once it starts. The other option file is read all the same.
        const QString app = root + QStringLiteral("/app");
        QDir().mkpath(app);
        XPlatform::setApplicationPath(app);
        QCoreApplication::setOrganizationName(QStringLiteral("Velmar"));
        QCoreApplication::setApplicationName(QStringLiteral("Arcwell"));
        const QString home = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        const bool beside = reader == QLatin1String("optionfile");
        if (!TestFiles::write((beside ? home : app) + QStringLiteral("/mccs.env"),
                              "<environment><option key=\"probe\">kept</option></environment>"))
            return {};
        c.path = place((beside ? app : home) + QStringLiteral("/mccs.env"));
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        if (c.path.isEmpty())
            return c;
        XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                                 QStringLiteral(PRISMLANE_VERSION));
        const QString logFolder = XEnvironment::homePath() + QStringLiteral("/log");
        const bool read = XEnvironment::env(QStringLiteral("probe")).toString() == "kept";
        // The program's end: the log writes what it has.
        XEnvironmentPrivate::destroy();
        if (!read)
            c.expected = QStringLiteral("(the other option file was not read)");
        else if (!logText(logFolder).contains(c.expected))
            c.expected = QStringLiteral("(the refusal is not in the log file)");
    } else if (reader == QLatin1String("appsettings") ||
               reader == QLatin1String("importsettings")) {
        // A file the program cannot use is moved out of the way, so the next save starts anew.
        XPlatform::setApplicationPath(root);
        XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                                 QStringLiteral(PRISMLANE_VERSION));
        const bool entries = reader == QLatin1String("appsettings");
        c.path =
            place(Context::settingFilesPath() + QLatin1Char('/') +
                  (entries ? QStringLiteral("appSettings") : QStringLiteral("importSettings")));
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        c.keptAt = c.path + QStringLiteral(".bad");
        if (c.path.isEmpty())
            return c;
        if (entries)
            Context::instance()->loadAppSettings();
        else
            Context::instance()->loadImportSettings();
    } else if (reader == QLatin1String("settingfile")) {
        // The quick look at a file picked in the list, and the import it shares the reader with.
        XPlatform::setApplicationPath(root);
        c.path = place(Context::settingFilesPath() + QStringLiteral("/evening.mccs"));
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        if (!c.path.isEmpty() &&
            !MCCSMonitorManager::getModelNameFromMCCS(QStringLiteral("evening.mccs")).isEmpty())
            c.expected = QStringLiteral("(the reader gave a model)");
    } else if (reader == QLatin1String("analyticsqueue") ||
               reader == QLatin1String("analyticsold")) {
        return runAnalytics(reader == QLatin1String("analyticsold"), place);
    } else if (reader == QLatin1String("logfile")) {
        // The day's file: refused, the log goes on without it and ends with the program. A
        // large one is written on as any other.
        const QString folder = root + QStringLiteral("/log");
        c.path = place(folder + QStringLiteral("/Arcwell-") +
                       Os::clock().wallTime().date().toString(QStringLiteral("yyyy-MM-dd")) +
                       QStringLiteral(".log"));
        const bool large = kind == QLatin1String("large");
        c.expected = large ? QString() : QStringLiteral("[FAIL] log file not used: ") + c.path;
        c.written = large;
        if (c.path.isEmpty())
            return c;
        {
            XLogger logger("Arcwell", folder);
            qWarning("[TEST] a line for the log");
            // Written here, while the capture still sees what the log says.
            logger.flush();
        }
        if (large && !tail(c.path, 200).contains("[TEST] a line for the log"))
            c.expected = QStringLiteral("(the line is not at the end of the file)");
    } else if (reader == QLatin1String("logexport")) {
        // A file of the log folder, linked to the special file: left out of the zip file.
        XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                                 QStringLiteral(PRISMLANE_VERSION));
        const QString folder = XEnvironment::homePath() + QStringLiteral("/log");
        if (!TestFiles::write(folder + QStringLiteral("/Other-2000-01-01.log"), "an earlier log\n"))
            return {};
        const QString target = place(root + QStringLiteral("/elsewhere/linked.log"));
        c.path = folder + QStringLiteral("/linked.log");
        if (target.isEmpty() || !QFile::link(target, c.path))
            return {};
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        c.path = target;
        const QString zipPath = root + QStringLiteral("/logs.zip");
        std::atomic<int> result{-1};
        XPlatform::takeLog(zipPath, [&result](bool ok) { result = ok ? 1 : 0; });
        const bool finished = QTest::qWaitFor([&result] { return result >= 0; }, kDeadlineMs);
        KZip zip(zipPath);
        const QStringList names =
            zip.open(QIODevice::ReadOnly) ? zip.directory()->entries() : QStringList();
        if (!finished || result != 1)
            c.expected = QStringLiteral("(the log export failed)");
        else if (!names.contains(QStringLiteral("Other-2000-01-01.log")) ||
                 names.contains(QStringLiteral("linked.log")))
            c.expected =
                QStringLiteral("(the zip file holds %1)").arg(names.join(QLatin1Char(',')));
    }
    return c;
}

// The child: runs one case and says on its output what went wrong; exits 0 when nothing did.
int childMain(const char *mode, int argc, char **argv)
{
#if !defined(UNDER_ADDRESS_SANITIZER) && !defined(__SANITIZE_THREAD__)
    // A reader that reads /dev/zero into memory fails here rather than filling the machine.
    const rlimit limit{rlim_t(4) << 30, rlim_t(4) << 30};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    // Every case on a computer of its own.
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tst_specialfiles"));
    // "--<reader>-<kind>-child"
    const QStringList parts = QString::fromLatin1(mode).mid(2).split(QLatin1Char('-'));
    if (parts.size() != 3)
        return 2;
    if (parts.at(1) == QLatin1String("zero") && privateZero().isEmpty())
        return kNoDevice;
    const OsFixture os = OsFixture::install();
    LogCapture log;
    const Case c = runReader(parts.at(0), parts.at(1), dir.path(), os);
    QStringList problems;
    if (c.path.isEmpty())
        problems << QStringLiteral("the fixture could not be made");
    else if (!log.contains(c.expected))
        problems << QStringLiteral("no log line \"%1\"").arg(c.expected);
    if (!c.path.isEmpty()) {
        const bool zero = parts.at(1) == QLatin1String("zero");
        const QFileInfo now(c.path);
        if (c.removed ? !isGone(c.path) || (zero && !isDeviceThere())
            : c.replaced
                ? !now.isFile() || now.isSymLink() || now.size() >= kLargeSize ||
                      (zero && !isDeviceThere())
                : !isUntouched(c.keptAt.isEmpty() ? c.path : c.keptAt, parts.at(1), c.written))
            problems << QStringLiteral("the file was changed");
        if (!c.keptAt.isEmpty() && !isGone(c.path))
            problems << QStringLiteral("the file was not moved out of the way");
    }
#if !defined(UNDER_ADDRESS_SANITIZER)
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > kMaxResidentKb)
        problems << QStringLiteral("peak memory %1 MB").arg(usage.ru_maxrss / 1024);
#endif
    if (!problems.isEmpty()) {
        const QByteArray text = (problems.join(QStringLiteral("; ")) + QStringLiteral("\nlog:\n") +
                                 log.texts().join(QLatin1Char('\n')))
                                    .toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 1;
    }
    return 0;
}

} // namespace

class TestSpecialFiles : public QObject
{
    Q_OBJECT

private slots:
    void refusedAtOnce_data();
    void refusedAtOnce();
};

void TestSpecialFiles::refusedAtOnce_data()
{
    QTest::addColumn<QString>("mode");
    for (const auto &reader : kReaders) {
        for (const auto &kind : kKinds) {
            if (reader.kinds & kind.kind)
                QTest::addRow("%s, %s", reader.name, kind.name)
                    << QStringLiteral("--%1-%2-child")
                           .arg(QLatin1String(reader.name), QLatin1String(kind.name));
        }
    }
}

void TestSpecialFiles::refusedAtOnce()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(QString, mode);
    const ChildProcess::Result child = ChildProcess::runSelf(mode, kDeadlineMs);
    QVERIFY2(child.finished, "the reader did not return in time");
    if (child.status == QProcess::NormalExit && child.exitCode == kNoDevice)
        QSKIP("no device can be made here (mknod is not allowed)");
    QVERIFY2(child.ok(), (child.out + child.err).constData());
}

PRISMLANE_TEST_MAIN_WITH_CHILD(TestSpecialFiles, childMain)

#include "tst_specialfiles.moc"
