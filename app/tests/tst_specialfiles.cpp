// Readers of files that other programs or users put there, given something that is no
// regular file where they expect one: a FIFO nobody writes to (a plain open blocks for good),
// a link to a device that never ends (as /dev/zero) or a folder. Each reader must return at once,
// refuse the file with a "[FAIL]" line naming it, and leave it as it was.
//
// Each case runs in a child process of this executable, so a reader that blocks or reads
// without end fails its case within the deadline instead of hanging the test run.
#include <childprocess.h>
#include <logcapture.h>
#include <native/nativeregistry.h>
#include <native/nativeshelllinks.h>
#include <osfixture.h>
#include <sim/simfolders.h>
#include <startup.h>
#include <vmappsetting.h>
#include <vmepicapputil.h>
#include <vmgameapputil.h>
#include <vmsteamapputil.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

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

// The readers, and whether a folder in the file's place reaches them (the Steam scanner lists
// only files for its manifests and anti-cheat settings).
const struct
{
    const char *name;
    bool folder;
} kReaders[] = {
    {"launcherfile", true}, {"epic", true},       {"libraryfolders", true},
    {"manifest", false},    {"anticheat", false}, {"appinfo", true},
    {"desktop", true},      {"settings", true},   {"registry", true},
};

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(data);
    return true;
}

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
    return QDir().mkpath(path);
}

// The thing at path is still what makeSpecial put there.
bool isUntouched(const QString &path, const QString &kind)
{
    const QFileInfo info(path);
    if (kind == QLatin1String("zero")) {
        struct stat st
        {};
        return info.isSymLink() && info.symLinkTarget() == privateZero() &&
               ::stat(QFile::encodeName(privateZero()).constData(), &st) == 0 &&
               S_ISCHR(st.st_mode);
    }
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

    explicit SteamFolder(const QString &root)
        : steam(root + QStringLiteral("/Steam")), library(root + QStringLiteral("/Lib"))
    {
        writeFile(steam + QStringLiteral("/steam.exe"), "MZ");
        writeFile(steam + QStringLiteral("/config/libraryfolders.vdf"),
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + library.toUtf8() +
                      "\"\n\t}\n}\n");
        writeFile(library + QStringLiteral("/steamapps/appmanifest_7.acf"),
                  "\"AppState\"\n{\n\t\"appid\"\t\t\"7\"\n\t\"name\"\t\t\"Deep Caves\"\n"
                  "\t\"installdir\"\t\t\"DeepCaves\"\n}\n");
        QDir().mkpath(library + QStringLiteral("/steamapps/common/DeepCaves/EasyAntiCheat"));
        const QString reader = root + QStringLiteral("/reader.sh");
        writeFile(reader, "#!/bin/sh\nprintf '%s' '[{\"Name\":\"Deep Caves\",\"ClientIcon\":"
                          "\"dc\",\"ExecutableArray\":[\"caves.exe\"]}]'\n");
        QFile::setPermissions(reader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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

// One case: puts the special file where the reader looks, runs the reader, and returns the
// special file's path (empty when the fixture could not be made) and the log line expected.
struct Case
{
    QString path;
    QString expected;
};

Case runReader(const QString &reader, const QString &kind, const QString &root, const OsFixture &os)
{
    auto place = [&](const QString &path) { return makeSpecial(path, kind) ? path : QString(); };
    Case c;
    if (reader == QLatin1String("launcherfile")) {
        os.world->folders().setDriveRoot(root);
        c.path = place(root + QStringLiteral("/C/Games/launcher.dat"));
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        if (!c.path.isEmpty() &&
            !LauncherFiles::readLauncherFile(QStringLiteral("C:\\Games\\launcher.dat"), "[Tag]")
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
        VmSteamAppUtil::setParserSource({});
        c.path = place(steam.steam + QStringLiteral("/appcache/appinfo.vdf"));
        c.expected = QStringLiteral("[VmSteamAppUtil] parser: [FAIL] file not read: ") + c.path;
        if (!c.path.isEmpty())
            steam.scan();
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
    } else if (reader == QLatin1String("registry")) {
        c.path = place(root + QStringLiteral("/Velmar/registry.json"));
        c.expected = QStringLiteral("[FAIL] file not read: ") + c.path;
        if (!c.path.isEmpty())
            NativeRegistry registry(c.path, root + QStringLiteral("/dmi"),
                                    root + QStringLiteral("/autostart"));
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
    if (!c.path.isEmpty() && !isUntouched(c.path, parts.at(1)))
        problems << QStringLiteral("the file was changed");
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
        for (const char *kind : {"fifo", "zero", "folder"}) {
            if (reader.folder || qstrcmp(kind, "folder") != 0)
                QTest::addRow("%s, %s", reader.name, kind)
                    << QStringLiteral("--%1-%2-child")
                           .arg(QLatin1String(reader.name), QLatin1String(kind));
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
