// The setting-files folder and the file helpers QML uses, log export and a few diagnostics.
#include "context.h"

#include <os.h>
#include <osfileops.h>
#include <osmachine.h>
#include <osregistry.h>
#include <xenvironment.h>
#include <xplatform.h>
#include <xs.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QtDebug>
#include <QTemporaryDir>
#include <QVersionNumber>

#include <mutex>

namespace {

const char *const kRunKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The plain name counts too, so uniqueFileName tries name.ext and then name(1).ext to
// name(499).ext before it gives up.
constexpr int kFreeNameCandidates = 500;
constexpr int kCpuInfoTimeoutMs = 30000;

} // namespace

// --- setting-files folder and file helpers --------------------------------------------------

namespace {

// Guards the string behind chosenSettingFiles(), which chooseSettingFilesFolder writes and
// settingFilesPath reads. As a local static it is made on first use, so it does not depend on the
// order in which globals are initialised.
std::mutex &settingFilesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Empty until chosen: the application folder's.
QString &chosenSettingFiles()
{
    static QString folder;
    return folder;
}

QString applicationSettingFiles()
{
    return XEnvironment::appPath() + QStringLiteral("/SettingFiles");
}

// Whether a file can be made in folder: made, written and removed again. (A probe left by an
// earlier run of this process id is ours and is written over.)
bool canWriteIn(const QString &folder)
{
    // The process id in the name keeps two running instances from writing and removing each
    // other's probe.
    QFile probe(
        QStringLiteral("%1/.write-probe-%2").arg(folder).arg(QCoreApplication::applicationPid()));
    if (!Os::fileOps().openFile(probe, QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // QFile buffers what is written, so a full disk may show only at the flush; both must succeed
    // for the folder to count as writable.
    const bool written = probe.write("probe", 5) == 5 && probe.flush();
    probe.close();
    Os::fileOps().removeFile(probe.fileName());
    return written;
}

// A copy of the folder from, all of it, made beside to and then put in its place, so to is
// either the whole copy or not there at all. The user owns what is copied.
bool copyFolder(const QString &from, const QString &to)
{
    // The temporary folder is made in the target's own parent, so that the closing rename stays
    // within one folder and the result appears in one step.
    const QString parent = QFileInfo(to).absolutePath();
    if (!XS::makePath(parent))
        return false;
    // Until setAutoRemove(false) below, each early return deletes the half-made copy along with
    // this object.
    QTemporaryDir copy(parent + QStringLiteral("/.SettingFiles-XXXXXX"));
    if (!copy.isValid())
        return false;
    // Folders are listed as well as files, so empty ones are copied too; hidden entries are not
    // skipped.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path below from is kept: from/a/b.txt goes to a/b.txt in the temporary folder.
        const QString target = copy.filePath(source.relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
            continue;
        }
        if (!QFile::copy(path, target))
            return false;
        // QFile::copy carries the source's permissions over, so files from a read-only
        // installation would stay read-only in the user's own folder without this.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner |
                                          QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    if (!Os::fileOps().renameFile(copy.path(), to))
        return false;
    // Must come after the rename: when that fails, the destructor still has to remove the
    // temporary folder.
    copy.setAutoRemove(false);
    return true;
}

} // namespace

// Gives the folder chooseSettingFilesFolder settled on, or the application folder's when none is
// named. The string is copied while the lock is held, so a choice made on another thread can't
// change it under the reader.
QString Context::settingFilesPath()
{
    {
        std::lock_guard lock(settingFilesMutex());
        if (!chosenSettingFiles().isEmpty())
            return chosenSettingFiles();
    }
    return applicationSettingFiles();
}

// Takes the application's own folder unless other users may change it or this user can't write
// there; then the user's data folder is taken. The ownership test comes first because it also
// rules out copying: only the merely unwritable folder serves as a source.
QString Context::chooseSettingFilesFolder()
{
    const QString own = applicationSettingFiles();
    // Without a SettingFiles folder yet, one would have to be created in the application folder,
    // so writing is tried there.
    const QString probed = QFileInfo(own).isDir() ? own : XEnvironment::appPath();
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         u'/' + XEnvironment::organizationName + u'/' + XEnvironment::programName +
                         QStringLiteral("/SettingFiles");
    QString folder = own;
    QString why;
    if (OsFileOps::othersMayChange(own, &why)) {
        // Another user could put files there for this one to read, or change this one's:
        // nothing of it is used, not even copied.
        folder = user;
        qWarning().noquote() << QStringLiteral("[Context] setting files folder not used: %1 "
                                               "(%2); setting files in: %3")
                                    .arg(own, why, folder);
    } else if (!canWriteIn(probed)) {
        // An installation the user cannot write to: every user keeps a list of their own.
        folder = user;
        qInfo() << "[Context] application folder not writable:" << probed
                << "setting files in:" << folder;
        // Copied only while the user's folder does not exist: an existing one may hold the user's
        // own files and is left alone. A failed copy does not change the choice;
        // getDefaultSettingFilesPath then creates the folder empty when it is first asked for.
        if (!QFileInfo::exists(folder) && QFileInfo(own).isDir()) {
            if (copyFolder(own, folder))
                qInfo() << "[Context] setting files copied from:" << own;
            else
                qWarning() << "[Context] can't copy the setting files from:" << own
                           << "to:" << folder;
        }
    }
    std::lock_guard lock(settingFilesMutex());
    // The application folder's stays unnamed: it follows the application folder.
    chosenSettingFiles() = folder == own ? QString() : folder;
    return folder;
}

QUrl Context::getDefaultSettingFilesPath() const
{
    const QString folder = settingFilesPath();
    if (!QFileInfo(folder).isDir())
        XS::makePath(folder);
    return QUrl::fromLocalFile(folder);
}

QUrl Context::getDownloadPath() const
{
    return QUrl(QDir::fromNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
}

QUrl Context::resolveUrl(const QString &url, const QString &baseurl) const
{
    return XS::urlResolved(url, XS::urlFolder(QUrl(baseurl), true));
}

// Returns a bare file name, not a path, that is free in the folder of path. With a.b.txt and
// a.b(1).txt present it returns a.b(2).txt, since completeBaseName cuts at the last dot only. The
// result is empty when all candidates are taken.
QString Context::uniqueFileName(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    for (int i = 0; i < kFreeNameCandidates; ++i) {
        const QString candidate = i == 0 ? QStringLiteral("%1.%2").arg(base, suffix)
                                         : QStringLiteral("%1(%2).%3").arg(base).arg(i).arg(suffix);
        if (!QFileInfo::exists(folder + QLatin1Char('/') + candidate))
            return candidate;
    }
    return {};
}

void Context::addMccs(const QString &filename)
{
    // Stays empty for a URL that is not a file URL, which the next test rejects together with
    // folders and missing files.
    const QString source = QUrl(filename, QUrl::TolerantMode).toLocalFile();
    const QFileInfo sourceInfo(source);
    if (source.isEmpty() || !sourceInfo.isFile()) {
        qDebug() << "[Context] addMccs failed: file is not existing";
        return;
    }
    const QString name = sourceInfo.fileName();
    // Creates the folder when it is missing; QFile::copy below would not.
    const QString folder = getDefaultSettingFilesPath().toLocalFile();
    const QString target = QStringLiteral("%1/%2").arg(folder, name);
    const QString free = uniqueFileName(target);
    if (free.isEmpty()) {
        qDebug() << "[Context] addMccs failed: file name is not unique, path: " << target;
        return;
    }
    const QString destination = QStringLiteral("%1/%2").arg(folder, free);
    // QFile::copy does not overwrite, so a file that took the name after uniqueFileName looked is
    // kept and the copy fails.
    if (!QFile::copy(source, destination))
        qDebug() << "[Context] addMccs failed: copy file error, path:" << destination;
}

// Tries the selectors in list order and returns the first variant that exists. When none does, the
// URL comes back as it was passed in, even if it was relative.
QUrl Context::urlSelect(const QUrl &url, const QStringList &customSelectors)
{
    if (customSelectors.isEmpty())
        return XCoreContext::urlSelect(url);
    QUrl u = url;
    if (u.isRelative())
        u = urlResolved(QUrl(QStringLiteral("qrc:/")), u.toString());
    const QString path = XS::urlToPath(u);
    if (path.isEmpty())
        return url;
    // The folder keeps its closing slash: for :/img/a.png and the selector dark, the variant is
    // :/img/+dark/a.png.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const bool isResource = u.scheme() == QLatin1String("qrc");
    for (const QString &selector : customSelectors) {
        const QString variant = QStringLiteral("%1+%2/%3").arg(folder, selector, name);
        if (!QFileInfo::exists(variant))
            continue;
        // A resource path starts with a colon, so putting qrc in front is enough:
        // :/img/+dark/a.png becomes qrc:/img/+dark/a.png.
        return isResource ? QUrl(QStringLiteral("qrc") + variant) : QUrl::fromLocalFile(variant);
    }
    return url;
}

// Adds write permission first because Windows refuses to delete a read-only file. Whether that
// worked is not tested here; the result is what urlFileDelete reports.
bool Context::urlDeleteFile(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        // Write permission for the owner only: the file is about to go, and nobody else
        // needs to change it meanwhile.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner |
                                        QFileDevice::WriteUser);
    }
    return urlFileDelete(url);
}

// A name ending in .exe, in upper or lower case, is enough by itself, even if there is no such
// file. Anything else must be an existing local file with execute permission.
bool Context::isExecutableFile(const QUrl &url) const
{
    if (url.toString().toLower().endsWith(QLatin1String(".exe")))
        return true;
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

void Context::removeUpdateTempFile()
{
    // The program a self-update moved aside, and a private copy of an update that a hand-over
    // cut short left behind.
    for (const QLatin1String name :
         {QLatin1String("/Prismlane.tmp"), QLatin1String("/Prismlane.new")}) {
        const QString path = XEnvironment::appPath() + name;
        if (QFileInfo::exists(path))
            Os::fileOps().removeFile(path);
    }
}

// --- log export and diagnostics -----------------------------------------------------------

void Context::exportLog(const QString &folderPath)
{
    qInfo() << "[Context] exportLog: " << folderPath;
    QPointer<Context> self(this);
    // No signal follows a failure, only a log line, so a caller waiting for exportLogFinished
    // hears nothing then.
    XPlatform::takeLog(folderPath, [self, folderPath](bool ok) {
        if (!ok || !QFileInfo::exists(folderPath)) {
            qWarning() << "Export log file fail";
            return;
        }
        qInfo() << "[Context] exportLogFinished: " << folderPath;
        // Emitted on the application thread, and only while the context is there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folderPath] {
                if (self)
                    emit self->exportLogFinished(folderPath);
            },
            Qt::QueuedConnection);
    });
}

// Blocks the caller for up to 30 seconds while wmic runs, and returns an empty string if it does
// not finish in time.
QString Context::getCPUInfo() const
{
    const OsMachine::CommandResult run = Os::machine().runCommand(
        QStringLiteral("wmic"),
        {QStringLiteral("cpu"), QStringLiteral("get"), QStringLiteral("name")}, kCpuInfoTimeoutMs);
    const QByteArray output = run.finished ? run.output : QByteArray();
    qDebug() << "[Context] getCPUInfo output: " << output;
    const QList<QByteArray> lines = output.split('\n');
    if (lines.size() < 2)
        return {};
    const QString result = QString::fromUtf8(lines.at(1)).remove(QLatin1Char('\r')).trimmed();
    qDebug() << "[Context] getCPUInfo: " << result;
    return result;
}

// Writes the current user's autostart entries to the debug log and changes nothing; entries made
// for the whole machine are under another key and not listed.
void Context::printAutoStartReg()
{
    qDebug() << "[DEBUG] printAutoStartReg";
    const OsRegistry &registry = Os::registry();
    const QString key = QLatin1String(kRunKey);
    const QStringList names = registry.valueNames(key);
    for (const QString &name : names)
        qDebug() << "[DEBUG] auto start entry:" << name << registry.value(key, name).toString();
}

// Negative, zero or positive as newVersion is older, equal or newer. Segments compare as numbers,
// so 1.10.0 is newer than 1.9.3, and parsing stops at the first part that is no number, so
// 1.2.0-beta equals 1.2.0.
int Context::compareVersion(const QString &newVersion, const QString &currentVersion) const
{
    return QVersionNumber::compare(QVersionNumber::fromString(newVersion),
                                   QVersionNumber::fromString(currentVersion));
}

// Each value is written as a JSON string: 5 becomes "5" and true becomes "true", while a nested
// map has no string form and becomes "". An empty map gives an empty string, not {}.
QString Context::toJsonString(const QVariantMap &props) const
{
    if (props.isEmpty())
        return {};
    QJsonObject object;
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        object.insert(it.key(), it.value().toString());
    return QString::fromUtf8(XS::toJson(object, false));
}
