/*
 * Keeps a registry tree in a JSON file and mounts the firmware values, the autostart entries and a
 * Wine prefix's keys beside it. The constructor loads the file first and mounts afterwards;
 * refresh() later mounts a default prefix that was not there before, refreshes the Wine files and
 * rebuilds the list of other prefixes. treeChanged() writes the whole tree back, unless load() met
 * a file it must not replace and set m_keepFile. The mounted prefix, its files and the other
 * systems are guarded by m_mutex, and the search for other prefixes runs before it is taken.
 */
#include "nativeregistry.h"

#include <native/nativeautostartrunprovider.h>
#include <native/nativewineprefix.h>
#include <native/nativewineprefixes.h>
#include <native/nativewineprefixregistry.h>
#include <native/nativewineregistry.h>
#include <os.h>
#include <osfileops.h>
#include <osregistrytreeprovider.h>
#include <ossavefile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtDebug>

#include <algorithm>

namespace {
const char *const kBiosKey = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\BIOS";

// A file that is missing or may not be read gives an empty string, which biosNode() takes as no
// value. Trimming drops the newline that ends a sysfs value.
QString readDmi(const QString &folder, const char *name)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}
} // namespace

NativeRegistry::NativeRegistry(const QString &file, const QString &dmiFolder,
                               const QString &autostartFolder, const QString &winePrefix)
    : m_file(file.isEmpty() ? defaultFileName() : file), m_winePrefixAsked(winePrefix)
{
    load();
    mount(
        QString::fromLatin1(kBiosKey),
        std::make_shared<OsRegistryTreeProvider>(
            biosNode(dmiFolder.isEmpty() ? QStringLiteral("/sys/class/dmi/id") : dmiFolder), true));
    m_autostart = std::make_shared<NativeAutostartRunProvider>(autostartFolder);
    mount(QLatin1String(kRunKey), m_autostart);
    // Both the asked and the mounted prefix are kept: m_winePrefixAsked stays empty when the
    // default was meant, which is how refresh() knows it may look for the default again.
    mountWinePrefix(winePrefix.isEmpty() ? NativeWinePrefix::defaultFolder() : winePrefix);
}

void NativeRegistry::setAutostartLook(const QString &valueName,
                                      const NativeAutostartRunProvider::Look &look)
{
    m_autostart->setLook(valueName, look);
}

void NativeRegistry::mountWinePrefix(const QString &prefix)
{
    // With no prefix m_winePrefix stays empty, so a later refresh() can try again.
    if (prefix.isEmpty())
        return;
    // refresh() calls this with m_mutex already held by the same thread, so the mutex has to be a
    // recursive one.
    std::lock_guard lock(m_mutex);
    m_winePrefix = prefix;
    // Each file is read at the first look below its key, not before.
    m_wineFiles = NativeWinePrefixRegistry::mountFiles(*this, prefix);
}

void NativeRegistry::refresh()
{
    // Looked for outside the lock: the managers' folders and files take a while to go over.
    const QString asked =
        m_winePrefixAsked.isEmpty() ? NativeWinePrefix::defaultFolder() : m_winePrefixAsked;
    const QStringList found = NativeWinePrefixes::others(asked);
    std::lock_guard lock(m_mutex);
    // Only the default prefix is tried again; one asked for by name was mounted in the
    // constructor. This comes before the loop over m_wineFiles, so files mounted here are
    // refreshed in the same call.
    if (m_winePrefix.isEmpty() && m_winePrefixAsked.isEmpty())
        mountWinePrefix(NativeWinePrefix::defaultFolder());
    reportOpenPrefix(m_winePrefix);
    for (const QString &folder : found)
        reportOpenPrefix(folder);
    for (const std::shared_ptr<NativeWineRegistry> &file : m_wineFiles)
        file->refresh();
    // A prefix read before keeps what was read of it; one gone is let go.
    const QString sid = consoleUserSid();
    // Built aside and swapped in at the end, because the search for known prefixes still needs the
    // old list.
    std::vector<OtherSystem> others;
    for (const QString &folder : found) {
        // Prefixes are matched by the exact folder text, so the same folder under another spelling
        // would get a new registry and be read anew.
        const auto known = std::find_if(m_otherSystems.begin(), m_otherSystems.end(),
                                        [&](const OtherSystem &s) { return s.folder == folder; });
        std::shared_ptr<OsRegistry> registry =
            known != m_otherSystems.end() ? known->registry
                                          : std::make_shared<NativeWinePrefixRegistry>(folder);
        // The sid is handed on before the refresh, and only when it differs from the one the
        // registry has.
        if (registry->consoleUserSid() != sid)
            registry->setConsoleUserSid(sid);
        registry->refresh();
        others.push_back({folder, std::move(registry)});
    }
    // A prefix not found this time loses only this list's reference; a caller holding a copy from
    // otherSystems() keeps its registry alive.
    m_otherSystems = std::move(others);
}

void NativeRegistry::reportOpenPrefix(const QString &folder)
{
    // Read and watched all the same: it is the user's game, whoever else may change it.
    QString why;
    // The set is asked before the file system, so a reported folder costs no further check. A
    // folder that passes is not remembered: it is checked at each refresh and reported if its
    // permissions are loosened later.
    if (folder.isEmpty() || m_reportedPrefixes.contains(folder) ||
        !OsFileOps::othersMayChange(folder, &why))
        return;
    m_reportedPrefixes.insert(folder);
    qWarning().noquote() << QStringLiteral(
                                "[FAIL] Wine prefix others may change, read all the same: %1 (%2)")
                                .arg(folder, why);
}

QStringList NativeRegistry::sourceFolders() const
{
    std::lock_guard lock(m_mutex);
    QStringList folders;
    if (!m_winePrefix.isEmpty())
        folders.append(m_winePrefix);
    for (const OtherSystem &other : m_otherSystems)
        folders.append(other.folder);
    return folders;
}

std::vector<OsRegistry::OtherSystem> NativeRegistry::otherSystems() const
{
    // The list is copied under the lock, but the registries in it are shared with this object, not
    // copied.
    std::lock_guard lock(m_mutex);
    return m_otherSystems;
}

OsRegistry::SystemPlaces NativeRegistry::systemPlaces() const
{
    // Looked for outside the lock, as refresh() does.
    const NativeWinePrefixes::Places places = NativeWinePrefixes::places();
    SystemPlaces out;
    out.places = places.folders;
    // Holds canonical paths, so that two ways to the same folder compare equal. With ~/b a link to
    // a found prefix ~/a, the candidate ~/b resolves to ~/a and is not awaited.
    QSet<QString> found;
    {
        std::lock_guard lock(m_mutex);
        if (!m_winePrefix.isEmpty())
            found.insert(QFileInfo(m_winePrefix).canonicalFilePath());
        else if (m_winePrefixAsked.isEmpty())
            out.awaited.append(NativeWinePrefix::defaultPath());
        for (const OtherSystem &other : m_otherSystems)
            found.insert(QFileInfo(other.folder).canonicalFilePath());
    }
    // A folder that leads to one found (a link to it) is that one.
    for (const QString &folder : places.candidates) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // canonicalFilePath() is empty for a path that does not exist, so a candidate still to be
        // created is awaited.
        if (canonical.isEmpty() || !found.contains(canonical))
            out.awaited.append(folder);
    }
    // Drops the empty entry that an empty default path would leave.
    out.awaited.removeAll(QString());
    return out;
}

bool NativeRegistry::isSystemFolder(const QString &folder) const
{
    return NativeWinePrefixes::isPrefix(folder);
}

// Ends in one of three states: the tree read from the file; an empty tree that may be saved, when
// there was no file or the damaged one was moved aside; or an empty tree with m_keepFile set,
// which blocks saving.
void NativeRegistry::load()
{
    OsFileOps &files = Os::fileOps();
    const OsFileOps::ReadResult read = files.readRegularFile(m_file, kMaxFileSize);
    switch (read.status) {
    case OsFileOps::ReadStatus::Missing:
        return;
    case OsFileOps::ReadStatus::NotRegular:
    case OsFileOps::ReadStatus::Failed:
        // What is there may be the user's values that cannot be read now: never written over.
        m_keepFile = true;
        qWarning() << "[FAIL] registry file kept as it is, changes are not saved:" << m_file;
        return;
    // A file over the bound skips the parsing below and is moved aside like a damaged one.
    case OsFileOps::ReadStatus::TooLarge:
    case OsFileOps::ReadStatus::Read:
        break;
    }
    if (read.ok()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(read.data, &error);
        // An empty file, broken JSON and valid JSON with an array at the top all fail here and
        // count as damaged.
        if (doc.isObject()) {
            tree() = std::move(*OsRegistryNode::fromJson(doc.object()));
            return;
        }
        qWarning() << "[FAIL] registry file unreadable:" << m_file
                   << "error:" << error.errorString();
    }
    // Damaged: moved out of the way (the newest damaged file kept) before the next write
    // would replace it with an empty tree.
    const QString aside = m_file + QStringLiteral(".bad");
    // An older damaged file has to go first; if it cannot be removed, the rename is not tried and
    // the current file stays in place.
    const bool asideFree = !QFileInfo::exists(aside) || files.removeFile(aside);
    if (asideFree && files.renameFile(m_file, aside)) {
        qWarning() << "[FAIL] damaged registry file kept aside:" << aside;
        return;
    }
    m_keepFile = true;
    qWarning() << "[FAIL] can't keep the damaged registry file aside, changes are not saved:"
               << m_file;
}

QString NativeRegistry::defaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velmar/registry.json");
}

std::unique_ptr<OsRegistryNode> NativeRegistry::biosNode(const QString &dmiFolder)
{
    auto node = std::make_unique<OsRegistryNode>();
    const std::pair<const char *, const char *> map[] = {
        {"SystemManufacturer", "sys_vendor"},
        {"BaseBoardManufacturer", "board_vendor"},
        {"SystemProductName", "product_name"},
        {"SystemSKU", "product_sku"},
    };
    for (const auto &[name, file] : map) {
        const QString value = readDmi(dmiFolder, file);
        // A value that could not be read is left out of the key, so a reader finds it absent and
        // not empty.
        if (!value.isEmpty())
            node->setValue(QLatin1String(name), value);
    }
    return node;
}

bool NativeRegistry::treeChanged()
{
    // The change stays in the tree in memory; false tells that it was not saved.
    if (m_keepFile)
        return false;
    // The folder may not exist before the first save. The result is not looked at, since a folder
    // that could not be made shows as a failed write below.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QString error;
    if (!OsSaveFile::write(m_file, QJsonDocument(tree().toJson()).toJson(QJsonDocument::Indented),
                           &error)) {
        qWarning() << "[FAIL] can't write registry file:" << m_file << "error:" << error;
        return false;
    }
    return true;
}
