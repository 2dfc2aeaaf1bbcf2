#include "vmsteamapputil.h"

#include <process.h>
#include <vmappsetting.h>
#include <vmgameappinfo.h>
#include <xenvironment.h>
#include <xnetworkcall.h>
#include <xs.h>

#include <os.h>
#include <osfileops.h>
#include <osfolders.h>
#include <ossteamlibrarylist.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtDebug>
#include <QTextStream>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

const QString kBuiltInParser = QStringLiteral(":/VmProgram/bin/SteamAppInfoParser.exe");

std::mutex g_settingsMutex;
QString g_parserSource;
std::atomic<int> g_startLimit{3000};
std::atomic<int> g_finishLimit{30000};

// Steam's text files (the library list, app manifests, anti-cheat settings) hold a few
// kilobytes; anything far larger is not one of them.
constexpr qint64 kMaxSteamTextFile = 4 * 1024 * 1024;

// The copy at the parser path, when it is a regular file no larger than the built-in reader
// (a larger one cannot be the same); empty otherwise. Whatever is at that path may have been
// put there by someone else: a FIFO, a link to a device that never ends.
QByteArray parserCopy(const QString &path, qsizetype builtInSize)
{
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(path, builtInSize);
    return read.ok() ? read.data : QByteArray();
}

QString parserSource()
{
    std::lock_guard lock(g_settingsMutex);
    return g_parserSource.isEmpty() ? kBuiltInParser : g_parserSource;
}

// The first known Steam game of that name.
const VmGameAppInfo *knownSteamGame(const QList<VmGameAppInfo *> &knownGames, const QString &name)
{
    for (const VmGameAppInfo *game : knownGames) {
        if (game && game->platform() == VmGameAppInfo::Steam && game->name() == name)
            return game;
    }
    return nullptr;
}

// Forward slashes, without the long-path prefix.
QString forwardSlashes(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1String("//?/")))
        path.remove(0, 4);
    return path;
}

// The plain files of a folder whose names contain part, in name order ignoring case.
QStringList filesContaining(const QDir &folder, const QString &part)
{
    QStringList names;
    const QStringList all =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : all) {
        if (name.contains(part))
            names.append(name);
    }
    return names;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A library's "steamapps" folder. The library list keeps its file's escaping: a Windows path's
// doubled backslashes count as one separator, as Windows takes them.
QString steamAppsFolder(const QString &library)
{
    const QString path = library + QStringLiteral("/steamapps");
    if (OsFolders::isDrivePath(path))
        return OsFolders::cleanPath(path);
    return QDir(QDir::cleanPath(path)).absolutePath();
}

// A manifest's app id as the reader writes ids (decimal, from 1 on); empty when it names none.
QString manifestAppId(const QString &text)
{
    bool number = false;
    const uint id = text.toUInt(&number);
    return number && id != 0 ? QString::number(id) : QString();
}

// An app id of the reader's output: a whole number from 1 to 2^32 - 1, as text.
QString readerAppId(const QJsonValue &value)
{
    const double id = value.toDouble(-1);
    if (!value.isDouble() || id < 1 || id > 4294967295.0 || id != std::floor(id))
        return {};
    return QString::number(quint64(id));
}

bool copyParser(const QString &source, const QString &target)
{
    if (!QFile::copy(source, target))
        return false;
    // Linux runs only what has the execute bit.
    return QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

VmSteamAppUtil::VmSteamAppUtil()
    : m_parserPath(XEnvironment::homePath() + QStringLiteral("/parser/") +
                   QStringLiteral("SteamAppInfoParser.exe"))
{
    migrateSteamParser();
}

VmSteamAppUtil::~VmSteamAppUtil()
{
    qDeleteAll(m_apps.byId);
    m_apps = {};
}

void VmSteamAppUtil::setParserSource(const QString &path)
{
    std::lock_guard lock(g_settingsMutex);
    g_parserSource = path;
}

void VmSteamAppUtil::setParserLimits(int startMs, int finishMs)
{
    g_startLimit = startMs > 0 ? startMs : 3000;
    g_finishLimit = finishMs > 0 ? finishMs : 30000;
}

bool VmSteamAppUtil::isSteamCenterApp(const QString &fileName)
{
    return fileName == QLatin1String("steam.exe");
}

bool VmSteamAppUtil::isLinuxSteamClient(const QString &target, const QString &flatpakApplication)
{
    // Windows paths are Windows programs: steam.exe decides for them.
    if (target.isEmpty() || OsFolders::isDrivePath(target))
        return false;
    return flatpakApplication == QLatin1String("com.valvesoftware.Steam") ||
           QFileInfo(target).fileName() == QLatin1String("steam");
}

void VmSteamAppUtil::migrateSteamParser()
{
    const QString folder = QFileInfo(m_parserPath).absolutePath();
    if (!QDir(folder).exists()) {
        const bool made = XS::makePath(folder);
        qInfo() << "[VmSteamAppUtil] make parser folder:" << folder << "result:" << made;
    }
    const QString source = parserSource();
    if (QFileInfo::exists(m_parserPath)) {
        const QByteArray builtIn = XS::readData(source);
        if (builtIn.isEmpty() || builtIn != parserCopy(m_parserPath, builtIn.size())) {
            const bool replaced =
                Os::fileOps().removeFile(m_parserPath) && copyParser(source, m_parserPath);
            qInfo() << "[VmSteamAppUtil] replace steam parser:" << m_parserPath
                    << "result:" << replaced;
        }
        return;
    }
    const bool copied = copyParser(source, m_parserPath);
    qInfo() << "[VmSteamAppUtil] migrate steam parser:" << m_parserPath << "result:" << copied;
}

void VmSteamAppUtil::getAllSteamApps(const QString &steamFolder, const QStringList &appIds)
{
    qDebug() << "[VmSteamAppUtil] getAllSteamApps";
    qDeleteAll(m_apps.byId);
    m_apps = {};

    // Only our own reader runs: a file left at the parser path by a failed copy could be
    // anything another local user put there.
    const QByteArray builtIn = XS::readData(parserSource());
    if (builtIn.isEmpty() || parserCopy(m_parserPath, builtIn.size()) != builtIn) {
        qWarning() << "[VmSteamAppUtil] Failed to start the parser";
        return;
    }

    // The reader is a program of this machine: it gets the folder's local path, and the apps
    // to look for, so that it steps over the rest of a cache of hundreds of megabytes.
    const QString localFolder = Os::folders().localPath(steamFolder);
    // A child of ours that inherits none of our handles.
    Process parser;
    parser.start(m_parserPath,
                 localFolder.isEmpty() ? QStringList() : QStringList{localFolder} + appIds,
                 QIODevice::ReadOnly);
    if (!parser.waitForStarted(g_startLimit)) {
        qWarning() << "[VmSteamAppUtil] Failed to start the parser";
        return;
    }
    if (!parser.waitForFinished(g_finishLimit)) {
        qWarning() << "[VmSteamAppUtil] The parser did not finish successfully";
        parser.kill();
        parser.waitForFinished(1000);
        return;
    }
    // What the reader refused to read, in its own words.
    const QList<QByteArray> complaints = parser.readAllStandardError().split('\n');
    for (const QByteArray &line : complaints) {
        if (!line.trimmed().isEmpty())
            qWarning().noquote() << QStringLiteral("[VmSteamAppUtil] parser:")
                                 << QString::fromUtf8(line.trimmed());
    }
    m_apps = readParserOutput(parser.readAllStandardOutput(), this);
}

VmSteamAppUtil::ReaderApps VmSteamAppUtil::readParserOutput(const QByteArray &output,
                                                            QObject *parent)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError) {
        // A reader that prints something else may print a great deal of it.
        qWarning().noquote() << "[VmSteamAppUtil] Failed to parse JSON, output:"
                             << XNetworkCall::excerpt(output);
        return {};
    }
    ReaderApps records;
    QList<VmGameAppInfo *> inOrder; // a record that a later one replaced leaves a null
    QHash<QString, qsizetype> placeOf;
    const QJsonArray apps = doc.array();
    for (const QJsonValue &value : apps) {
        const QJsonObject app = value.toObject();
        const QString id = readerAppId(app.value(QLatin1String("AppId")));
        if (id.isEmpty())
            continue;
        QStringList executables;
        const QJsonArray list = app.value(QLatin1String("ExecutableArray")).toArray();
        for (const QJsonValue &exe : list)
            executables.append(exe.toString());
        auto *record = new VmGameAppInfo(parent);
        record->setAppId(id);
        record->setName(app.value(QLatin1String("Name")).toString());
        record->setClientIcon(app.value(QLatin1String("ClientIcon")).toString());
        record->setExecutableList(executables);
        // The later of two records with one id wins.
        const auto earlier = placeOf.constFind(id);
        if (earlier != placeOf.constEnd()) {
            delete inOrder.at(*earlier);
            inOrder[*earlier] = nullptr;
        }
        placeOf.insert(id, inOrder.size());
        inOrder.append(record);
        records.byId.insert(id, record);
    }
    for (VmGameAppInfo *record : std::as_const(inOrder)) {
        if (record)
            records.byName.insert(record->name(), record);
    }
    return records;
}

template <typename Take>
void VmSteamAppUtil::readKeyValues(QTextStream &in, Take take)
{
    // A token is a key, its value, or a brace: what follows a key is its value unless it
    // opens a block; a brace where a key belongs closes (or, damaged, opens) a block.
    QString key;
    for (;;) {
        const QString token = getNextToken(in, false);
        if (token.isEmpty())
            return;
        const bool brace = token == QLatin1String("{") || token == QLatin1String("}");
        if (key.isEmpty()) {
            if (!brace)
                key = token;
            continue;
        }
        if (!brace && !take(key, token))
            return;
        key.clear();
    }
}

QStringList VmSteamAppUtil::readLibraryFolders(QByteArrayView list, const QString &steamFolder)
{
    const QStringList folders = OsSteamLibraryList::libraries(list, steamFolder);
    for (const QString &folder : folders)
        qDebug().noquote() << QStringLiteral("[VmSteamAppUtil] folder path: ") + folder;
    return folders;
}

VmSteamAppUtil::Manifest VmSteamAppUtil::readManifest(QTextStream &in)
{
    Manifest m;
    readKeyValues(in, [&m](const QString &key, QString value) {
        QString *field = nullptr;
        if (m.appId.isEmpty() && key.contains(QLatin1String("appid")))
            field = &m.appId;
        else if (m.name.isEmpty() && key.contains(QLatin1String("name")))
            field = &m.name;
        else if (m.installDir.isEmpty() && key.contains(QLatin1String("installdir")))
            field = &m.installDir;
        if (field)
            *field = value.remove(QLatin1Char('"'));
        // The rest of the file cannot change what is found.
        return m.appId.isEmpty() || m.name.isEmpty() || m.installDir.isEmpty();
    });
    return m;
}

QStringList VmSteamAppUtil::parseSteamAppsFolderPath(const QString &steamFolder)
{
    qDebug() << "[VmSteamAppUtil] parseSteamAppsFolderPath" << steamFolder;
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(
        Os::folders().localPath(steamFolder + QStringLiteral("/config/libraryfolders.vdf")),
        OsSteamLibraryList::kMaxFileSize);
    if (!read.ok()) {
        qWarning() << "[VmSteamAppUtil] load folderPath file error";
        return {};
    }
    return readLibraryFolders(read.data, steamFolder);
}

QList<VmSteamAppUtil::Manifest> VmSteamAppUtil::readManifests(const QString &steamApps)
{
    const QString localApps = Os::folders().localPath(steamApps);
    if (localApps.isEmpty())
        return {};
    QList<Manifest> manifests;
    const QStringList files = filesContaining(QDir(localApps), QStringLiteral(".acf"));
    for (const QString &fileName : files) {
        const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(
            localApps + QLatin1Char('/') + fileName, kMaxSteamTextFile);
        if (!read.ok()) {
            qWarning().noquote() << QStringLiteral("[SystemContext] load ") + fileName +
                                        QStringLiteral(" error");
            continue;
        }
        QTextStream in(read.data);
        manifests.append(readManifest(in));
    }
    return manifests;
}

void VmSteamAppUtil::parseSteamAppsFromFolders(const QString &steamApps, const QString &steamFolder,
                                               const QList<Manifest> &manifests,
                                               QList<VmGameAppInfo *> &out,
                                               const QList<VmGameAppInfo *> &knownGames)
{
    OsFolders &folders = Os::folders();
    for (const Manifest &manifest : manifests) {
        // The entry goes by the manifest's name: a manifest without one gives none.
        if (manifest.name.isEmpty())
            continue;
        // Steam renames games and gives many apps one name ("Dedicated Server"): the id
        // decides, the name only for a manifest that names no id.
        const QString id = manifestAppId(manifest.appId);
        const VmGameAppInfo *known =
            id.isEmpty() ? m_apps.byName.value(manifest.name) : m_apps.byId.value(id);
        if (!known)
            continue;

        QStringList executables;
        bool ignoreExeFullPath = false;
        const QString icon = steamFolder + QStringLiteral("/steam/games/") + known->clientIcon() +
                             QStringLiteral(".ico");
        const QString installFolder =
            steamApps + QStringLiteral("/common/") + manifest.installDir + QLatin1Char('/');
        const VmGameAppInfo *listed = knownSteamGame(knownGames, known->name());

        bool antiCheat = false;
        for (const QString &candidate : {installFolder + QStringLiteral("EasyAntiCheat/Launcher/"),
                                         installFolder + QStringLiteral("EasyAntiCheat/")}) {
            const QString local = folders.localPath(candidate);
            const QDir folder(local);
            if (local.isEmpty() || !folder.exists())
                continue;
            const QStringList settings = filesContaining(folder, QStringLiteral(".json"));
            for (const QString &name : settings) {
                antiCheat = true;
                const QString exe = getExecutableFromAnitCheater(candidate + name);
                if (exe.isEmpty())
                    continue;
                const QString path = installFolder + exe;
                if (!executables.contains(path))
                    executables.append(path);
            }
            if (listed)
                ignoreExeFullPath = listed->ignoreExeFullPath();
            if (antiCheat)
                break;
        }

        if (!antiCheat) {
            const QStringList readerExecutables = known->executableList();
            for (const QString &readerExe : readerExecutables) {
                QString text = readerExe;
                if (listed) {
                    ignoreExeFullPath = listed->ignoreExeFullPath();
                    if (!listed->executable().isEmpty())
                        text = listed->executable();
                }
                const QStringList pieces = text.split(QLatin1Char(','));
                for (const QString &piece : pieces) {
                    const QString path = forwardSlashes(installFolder + piece);
                    if (!executables.contains(path))
                        executables.append(path);
                }
            }
        }

        auto *record = new VmGameAppInfo(nullptr, manifest.name, icon, QString(), manifest.appId,
                                         manifest.installDir);
        record->setExecutableList(executables);
        record->setIgnoreExeFullPath(ignoreExeFullPath);
        out.append(record);
    }
}

QString VmSteamAppUtil::getExecutableFromAnitCheater(const QString &path)
{
    const OsFileOps::ReadResult read =
        Os::fileOps().readRegularFile(Os::folders().localPath(path), kMaxSteamTextFile);
    if (!read.ok())
        return {};
    return parseAntiCheatFile(read.data, path);
}

QString VmSteamAppUtil::parseAntiCheatFile(const QByteArray &data, const QString &path)
{
    // The launcher files may hold Windows paths with single backslashes; line ends as a
    // text-mode read gives them.
    QByteArray text = data;
    text.replace(QByteArrayLiteral("\r\n"), QByteArrayLiteral("\n"));
    text.replace('\\', QByteArrayLiteral("\\\\"));
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (doc.isNull()) {
        qWarning().noquote() << QStringLiteral(
                                    "[VmSteamAppUtil] JsonDocument is empty. Cannot read file: ") +
                                    path;
        return {};
    }
    if (!doc.isObject()) {
        qWarning().noquote() << QStringLiteral("[VmSteamAppUtil] Document is not an object: ") +
                                    path;
        return {};
    }
    const QJsonObject object = doc.object();
    if (!object.contains(QLatin1String("executable")))
        return {};
    return object.value(QLatin1String("executable")).toString().remove(QLatin1Char('"'));
}

bool VmSteamAppUtil::isSteamGameApp(const VmGameAppInfo *app)
{
    if (!app || app->clientIcon().isEmpty())
        return false;
    const QString exe = app->executable();
    return !exe.isEmpty() && exe.contains(QLatin1String(".exe"));
}

QList<VmAppSetting *> VmSteamAppUtil::getInstalledApps(const QString &launcherPath,
                                                       const QList<VmGameAppInfo *> &knownGames)
{
    qDebug().noquote() << QStringLiteral("[VmSteamAppUtil] getInstalledSteamApps: ") + launcherPath;
    m_libraryFolders.clear();
    OsFolders &osFolders = Os::folders();
    const QStringList steamFolders = osFolders.steamFolders(launcherPath);
    if (steamFolders.isEmpty()) {
        qInfo().noquote() << QStringLiteral("[VmSteamAppUtil] no Steam folder for ") + launcherPath;
        return {};
    }

    // A library is scanned once however often the lists name it (by any spelling of its
    // folder, in any Steam install's list), in the order first named, with the reader of the
    // install whose list named it first: each install has its own app-info cache.
    struct Library
    {
        QString steamApps;
        QList<Manifest> manifests;
    };
    QSet<QString> seen;
    QList<VmGameAppInfo *> records;
    for (const QString &steamFolder : steamFolders) {
        QList<Library> libraries;
        QSet<QString> named;
        QStringList appIds;
        QSet<QString> wanted;
        const QStringList folders = parseSteamAppsFolderPath(steamFolder);
        for (const QString &folder : folders) {
            // The same text names the same folder: only another spelling needs looking up.
            if (named.contains(folder))
                continue;
            named.insert(folder);
            const QString steamApps =
                steamAppsFolder(osFolders.steamLibraryPath(steamFolder, folder));
            const QString local = osFolders.localPath(steamApps);
            if (local.isEmpty())
                continue;
            const QString canonical = QFileInfo(local).canonicalFilePath();
            const QString identity = canonical.isEmpty() ? local : canonical;
            if (seen.contains(identity))
                continue;
            seen.insert(identity);
            m_libraryFolders.append(local);
            Library library{steamApps, readManifests(steamApps)};
            for (const Manifest &manifest : std::as_const(library.manifests)) {
                const QString id = manifestAppId(manifest.appId);
                if (!id.isEmpty() && !wanted.contains(id)) {
                    wanted.insert(id);
                    appIds.append(id);
                }
            }
            libraries.append(library);
        }

        getAllSteamApps(steamFolder, appIds);
        for (const Library &library : std::as_const(libraries))
            parseSteamAppsFromFolders(library.steamApps, steamFolder, library.manifests, records,
                                      knownGames);
    }

    QList<VmAppSetting *> entries;
    for (const VmGameAppInfo *record : std::as_const(records)) {
        qDebug().noquote() << "[VmSteamAppUtil] =====================================";
        qDebug().noquote() << QStringLiteral("[VmSteamAppUtil] name: ") + record->name();
        qDebug().noquote() << QStringLiteral("[VmSteamAppUtil] id: ") + record->appId();
        qDebug().noquote() << QStringLiteral("[VmSteamAppUtil] icon: ") + record->clientIcon();
        const QStringList executables = record->executableList();
        for (const QString &exe : executables)
            qDebug().noquote() << QStringLiteral("[VmSteamAppUtil] executable: ") + exe;
        qDebug().noquote() << QStringLiteral("[VmSteamAppUtil] installDir: ") +
                                  record->installDir();
        qDebug().noquote() << QStringLiteral("[VmSteamAppUtil] ignoreExeFullPath: ") +
                                  boolText(record->ignoreExeFullPath());
        auto *entry = new VmAppSetting();
        entry->setDisplayName(record->name());
        entry->setExecutableList(executables);
        entry->setIgnoreExeFullPath(record->ignoreExeFullPath());
        const QString icon = record->clientIcon();
        entry->setIconFile(!icon.isEmpty() && Os::folders().isFile(icon) ? icon
                                                                         : record->executable());
        entries.append(entry);
    }
    qDeleteAll(records);
    return entries;
}
