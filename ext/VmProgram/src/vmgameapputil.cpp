/*
 * Gives the launcher scanners their shared ways to find games: walking uninstall records,
 * searching the registry for a program below an install folder, and reading launcher files under a
 * size and encoding check. Registry and folder access goes through registry() and folders(), which
 * use what setSystem stored or else the program's own, so setSystem has to come before a scan of
 * another system. Uninstall records pass through temporary VmGameAppInfo objects before they
 * become entries.
 */
#include "vmgameapputil.h"

#include <osfolders.h>
#include <osregistry.h>
#include <vmappsetting.h>
#include <xs.h>

#include <os.h>
#include <osfileops.h>

#include <QStringDecoder>
#include <QtDebug>
#include <QTextStream>

namespace {

// Blanks count as printable, so "My Game" stays one token, while NUL, tab, CR and LF are control
// characters and separate tokens.
bool isPrintable(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
}

} // namespace

VmGameAppUtil::VmGameAppUtil() : QObject(nullptr) {}

VmGameAppUtil::~VmGameAppUtil() = default;

// The two pointers fall back separately: a null one means the program's own. A reference taken
// earlier from registry() or folders() may dangle after this call, if this object held the last
// share.
void VmGameAppUtil::setSystem(std::shared_ptr<OsRegistry> registry,
                              std::shared_ptr<OsFolders> folders)
{
    m_registry = std::move(registry);
    m_folders = std::move(folders);
}

OsRegistry &VmGameAppUtil::registry() const
{
    return m_registry ? *m_registry : Os::registry();
}

OsFolders &VmGameAppUtil::folders() const
{
    return m_folders ? *m_folders : Os::folders();
}

QList<VmAppSetting *> VmGameAppUtil::getInstalledApps(const QString &,
                                                      const QList<VmGameAppInfo *> &)
{
    return {};
}

QString VmGameAppUtil::cleanRegistryPath(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char('"'));
    return OsFolders::fromWindowsSeparators(s);
}

QString VmGameAppUtil::uninstallKey32()
{
    return QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
}

void VmGameAppUtil::debugLine(const QString &text)
{
    qDebug().noquote() << text;
}

QList<VmAppSetting *> VmGameAppUtil::uninstallEntries(const QString &tag, const QString &startLine,
                                                      const QString &publisher,
                                                      const QString &launcherExe,
                                                      const QString &registryPath) const
{
    debugLine(startLine);
    debugLine(separator(tag));
    QList<VmGameAppInfo *> records;
    getInstalledAppsFromUninstallRegistry(records, publisher, launcherExe, registryPath);
    QList<VmAppSetting *> entries;
    for (VmGameAppInfo *record : std::as_const(records)) {
        debugLine(tag + QStringLiteral(" displayName ") + record->name());
        debugLine(tag + QStringLiteral(" installLocation ") + record->installDir());
        debugLine(tag + QStringLiteral(" displayIcon ") + record->clientIcon());
        debugLine(tag + QStringLiteral(" executable ") + record->executable());
        debugLine(separator(tag));
        auto *entry = new VmAppSetting;
        entry->setDisplayName(record->name());
        entry->setExecutable(record->executable());
        entry->setIconFile(record->executable());
        entries.append(entry);
    }
    // The records only carry values from the registry walk to the entries and belong to this
    // method; the entries go to the caller.
    qDeleteAll(records);
    return entries;
}

QString VmGameAppUtil::executableByInstallLocation(const QString &installFolder,
                                                   const QString &tag) const
{
    if (installFolder.isEmpty())
        return {};
    // Install folders reach this point with '/' where cleanRegistryPath made them, while the
    // registry stores backslashes, so the search needs a second spelling.
    QString backslashed = installFolder;
    backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
    OsRegistry &registry = this->registry();

    const QString store = QStringLiteral("HKEY_CURRENT_USER\\System\\GameConfigStore\\Children");
    for (const QString &child : registry.subKeys(store)) {
        const QString path =
            registry.value(store + QLatin1Char('\\') + child, QStringLiteral("MatchedExeFullPath"))
                .toString();
        if (path.contains(backslashed)) {
            debugLine(tag + QStringLiteral(" ExecutableFullPath found ") + path);
            return path;
        }
    }

    // MuiCache value names are a program path and a suffix, with either separator.
    const QString muiCache =
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\Local "
                       "Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache");
    QStringList names;
    QStringList keys{muiCache};
    // Walks the key and its subkeys level by level, gathering value names from the whole tree
    // before one is chosen.
    while (!keys.isEmpty()) {
        const QString key = keys.takeFirst();
        names += registry.valueNames(key);
        for (const QString &child : registry.subKeys(key))
            keys.append(key + QLatin1Char('\\') + child);
    }
    // Sorting makes the choice independent of the order in which the registry lists names: the
    // first match in string order wins.
    names.sort();
    for (const QString &name : std::as_const(names)) {
        if (!name.contains(installFolder) && !name.contains(backslashed))
            continue;
        const qsizetype exe = name.lastIndexOf(QLatin1String(".exe"));
        if (exe < 0)
            continue;
        // Cuts the suffix after the last ".exe": in "C:\Games\Foo\foo.exe.FriendlyAppName" it
        // starts at 16, so the first 20 characters, "C:\Games\Foo\foo.exe", are the path.
        const QString path = name.left(exe + 4);
        debugLine(tag + QStringLiteral(" ExecutableFullPath found from muicache: ") + path);
        return path;
    }
    return {};
}

QString VmGameAppUtil::separator(const QString &tag)
{
    return tag + QLatin1Char(' ') + QString(45, QLatin1Char('='));
}

void VmGameAppUtil::getInstalledAppsFromUninstallRegistry(QList<VmGameAppInfo *> &out,
                                                          const QString &publisher,
                                                          const QString &launcherExe,
                                                          const QString &registryPath) const
{
    OsRegistry &registry = this->registry();
    const QStringList names = registry.subKeys(registryPath);
    for (const QString &name : names) {
        const QString key = registryPath + QLatin1Char('\\') + name;
        // The match is by substring and case-sensitive, so a longer publisher text such as "Name,
        // Inc." passes for "Name". A missing value reads as empty text and fails any non-empty
        // publisher.
        if (!registry.value(key, QStringLiteral("Publisher")).toString().contains(publisher))
            continue;
        const QString displayName = registry.value(key, QStringLiteral("DisplayName")).toString();
        const QString installLocation =
            cleanRegistryPath(registry.value(key, QStringLiteral("InstallLocation")).toString());
        const QString displayIcon =
            cleanRegistryPath(registry.value(key, QStringLiteral("DisplayIcon")).toString());
        if (!launcherExe.isEmpty() && displayIcon.contains(launcherExe))
            continue;
        // "DisplayIcon" fills both the icon and the executable, so callers that need the real
        // program may have to look for a better one.
        out.append(
            new VmGameAppInfo(nullptr, displayName, displayIcon, displayIcon, {}, installLocation));
    }
}

// Without stopAtLineEnd, "ab", two NULs and "cd" give "ab" and then "cd": the second NUL meets an
// empty token and is skipped.
QString VmGameAppUtil::getNextToken(QTextStream &stream, bool stopAtLineEnd)
{
    QString token;
    while (!stream.atEnd()) {
        const QString one = stream.read(1);
        if (one.isEmpty())
            break;
        const QChar c = one.at(0);
        if (isPrintable(c)) {
            token.append(c);
            continue;
        }
        // With "a", two CR LF pairs and "b", the calls return "a", an empty token and "b". An
        // empty token can thus be a blank line, and only the stream's atEnd() tells it from the
        // end.
        if (stopAtLineEnd && c == QLatin1Char('\r') && !stream.atEnd() &&
            stream.read(1) == QLatin1String("\n"))
            return token;
        if (!token.isEmpty())
            return token;
    }
    return token;
}

QByteArray VmGameAppUtil::readLauncherFile(const QString &windowsPath, const QString &tag) const
{
    const QString local = folders().localPath(windowsPath);
    if (local.isEmpty())
        return {};
    // The limit of 16 * 1024 * 1024 is 16777216 bytes. Of the failed reads, only one over the
    // limit is logged here; the others return empty silently.
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(local, kMaxLauncherFileSize);
    if (read.status == OsFileOps::ReadStatus::TooLarge)
        qWarning().noquote() << tag + QStringLiteral(" file too large, not read: ") + windowsPath;
    if (!read.ok())
        return {};
    const QByteArray &data = read.data;
    // Damaged text is not taken apart: what a launcher wrote is UTF-8 or nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data); // decoding happens on conversion
    Q_UNUSED(text)
    if (decoder.hasError()) {
        qWarning().noquote() << tag + QStringLiteral(" file is not UTF-8 text, not read: ") +
                                    windowsPath;
        return {};
    }
    // The decoded text served only as a check; callers get the original bytes, which the JSON
    // parsers take as they are.
    return data;
}
