// The user's game and tool entries (the file "appSettings") and the memory of which setting
// file went into which gamer slot (the file "importSettings").
#include "context.h"

#include "context_p.h"
#include "mccsfile.h"
#include "mccsmodeltable.h"
#include "mccsmonitormanager.h"

#include <os.h>
#include <osfileops.h>
#include <vcpcode.h>
#include <vmprogramcontext.h>
#include <xs.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QtDebug>

namespace {

QString appSettingsPath()
{
    return Context::settingFilesPath() + QStringLiteral("/appSettings");
}

QString importSettingsPath()
{
    return Context::settingFilesPath() + QStringLiteral("/importSettings");
}

// The interface's key of a gamer slot of the monitor with that index.
QString slotKey(int monitorIndex, int slot)
{
    // Index 1 and slot 2 give (24 + 2) * (1 + 1) = 52; the first monitor's slots are 24, 25 and
    // 26. Loading and saving both build their keys here, so the two directions agree.
    return QString::number((GamerSlot::First + slot) * (monitorIndex + 1));
}

// Tells loadAppSettings and loadImportSettings what to do with the file: Missing leaves it alone,
// Damaged and NotObject have it kept aside, and Read alone fills the object, which may still be
// empty.
enum class FileState {
    Missing, // absent or empty: nothing to keep
    Damaged, // there but unreadable, or no JSON document in it
    NotObject,
    Read,
};

// Reads one of the program's framed JSON files. What the reader refuses (no regular file, one
// far too large, one that does not open) it logs, and counts as damaged.
FileState readFramedObject(const QString &path, QJsonObject *object)
{
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(path, MCCSFile::kMaxFileSize);
    if (read.status == OsFileOps::ReadStatus::Missing || (read.ok() && read.data.isEmpty()))
        return FileState::Missing;
    if (!read.ok())
        return FileState::Damaged;
    // Bytes that do not parse as JSON once unpacked give a null document and count as damaged,
    // while valid JSON such as an array passes this test and ends as NotObject.
    const QJsonDocument doc = QJsonDocument::fromJson(MCCSFile::unpack(read.data));
    if (doc.isNull())
        return FileState::Damaged;
    if (!doc.isObject())
        return FileState::NotObject;
    *object = doc.object();
    return FileState::Read;
}

// A file the program cannot use is moved out of the way rather than overwritten by the next
// save, so what the user had stays recoverable.
void keepAside(const QString &path)
{
    const QString aside = XS::renamePath(path, path + QStringLiteral(".bad"));
    if (aside.isEmpty())
        qWarning() << "[Context] can't keep the damaged file aside:" << path;
    else
        qWarning() << "[Context] damaged file kept aside:" << aside;
}

// The callers do not look at the result: a save that then fails logs its own error. The text in
// "what" begins the log line and names the caller.
bool ensureSettingFilesFolder(const char *what)
{
    const QString folder = Context::settingFilesPath();
    if (QFileInfo(folder).isDir())
        return true;
    qInfo() << what << folder;
    return XS::makePath(folder);
}

QJsonObject entryObject(const VmAppSetting &entry, bool isGame)
{
    QJsonObject o;
    o.insert(QStringLiteral("monitorModel"), entry.monitorModel());
    o.insert(QStringLiteral("colorMode"), int(entry.colorMode()));
    o.insert(QStringLiteral("displayName"), entry.displayName());
    o.insert(QStringLiteral("iconUrl"), entry.icon());
    // Tools have no platform in the file; on loading, the missing key falls back to None.
    if (isGame)
        o.insert(QStringLiteral("platform"), int(entry.platform()));
    o.insert(QStringLiteral("ignoreExeFullPath"), entry.ignoreExeFullPath());
    // One string for the whole list, "a.exe;b.exe", which loadAppSettings splits at the same
    // character.
    o.insert(QStringLiteral("executable"), entry.executableList().join(QLatin1Char(';')));
    o.insert(QStringLiteral("appType"), entry.appType());
    return o;
}

} // namespace

// --- game and tool entries ----------------------------------------------------------------

void Context::loadAppSettings()
{
    qInfo() << "[Context] loadAppSettings";
    QList<VmAppSetting *> games;
    QList<VmAppSetting *> tools;
    {
        // The old entries leave the lists and the index in one locked step, so a check on
        // "background" no longer finds an entry that is about to be deleted. The deleting comes
        // only after that, outside the lock.
        std::lock_guard lock(d->mutex);
        games.swap(m_gameAppSettings);
        tools.swap(m_toolAppSettings);
        d->indexEntriesLocked();
    }
    qDeleteAll(games);
    qDeleteAll(tools);
    games.clear();
    tools.clear();

    const QString path = appSettingsPath();
    QJsonObject object;
    switch (readFramedObject(path, &object)) {
    case FileState::Missing:
        qWarning() << "[Context] loadAppSettings error: " << path;
        return;
    case FileState::Damaged:
        qInfo() << "[Context] loadAppSettings Error: JsonDocument is empty. Cannot read file";
        keepAside(path);
        return;
    case FileState::NotObject:
        qInfo() << "[Context] loadAppSettings Error: Document is not an object";
        keepAside(path);
        return;
    case FileState::Read:
        break;
    }

    // Asked for by number, not in the object's own order: QJsonObject sorts its keys as text,
    // where "obj10" comes before "obj2", and more than ten entries would come back in another
    // order.
    for (int i = 0; i < object.size(); ++i) {
        const QString key = QStringLiteral("obj") + QString::number(i);
        const QJsonObject o = object.value(key).toObject();
        const QString monitorModel = o.value(QStringLiteral("monitorModel")).toString();
        const auto colorMode =
            VmAppSetting::ColorMode(o.value(QStringLiteral("colorMode")).toInt());
        const auto platform = VmAppSetting::AppPlatform(
            XS::jsonToInt(o.value(QStringLiteral("platform")), VmAppSetting::None));
        const QString displayName = o.value(QStringLiteral("displayName")).toString();
        const QString iconUrl = o.value(QStringLiteral("iconUrl")).toString();
        const QString appType = o.value(QStringLiteral("appType")).toString();
        const QStringList executables =
            o.value(QStringLiteral("executable")).toString().split(QLatin1Char(';'));
        const bool ignoreExeFullPath = o.value(QStringLiteral("ignoreExeFullPath")).toBool(false);

        auto *entry = new VmAppSetting(nullptr, monitorModel, colorMode, displayName, iconUrl,
                                       executables, appType);
        entry->setPlatform(platform);
        entry->setIgnoreExeFullPath(ignoreExeFullPath);
        // Found out at each load, since entryObject stores no such field.
        entry->checkAppExist();

        qInfo() << "object: " << key << " monitorModel: " << monitorModel
                << " colorMode: " << colorMode << " displayName: " << displayName;
        qInfo() << "object: " << key << "appType " << appType << "appExist " << entry->appExist()
                << "ignoreExeFullPath " << ignoreExeFullPath << " platform " << platform;
        qInfo() << " iconUrl: " << iconUrl;
        for (const QString &executable : executables)
            qInfo() << "executable: " << executable;

        // Whatever is not exactly "game" becomes a tool, an entry without a type included.
        if (appType == QLatin1String("game"))
            games.append(entry);
        else
            tools.append(entry);
    }
    {
        // The entries are complete before they are published: built in local lists, then put in
        // place together with the index, so whoever takes the mutex sees either none of them or
        // all.
        std::lock_guard lock(d->mutex);
        m_gameAppSettings = games;
        m_toolAppSettings = tools;
        d->indexEntriesLocked();
    }
    // Read afresh: the files may have moved since the entries were last resolved.
    d->resolveEntryFiles(true);
    emit gameAppSettingsChanged();
    emit toolAppSettingsChanged();
}

// Writes the file anew from both lists each time, so it has to be called after the lists have
// changed. They are read without the mutex: the application thread, where this runs, is the one
// that changes them.
void Context::saveAppSettings()
{
    ensureSettingFilesFolder("[Context] saveAppSettings settingFilesFolder does not exist: ");
    QJsonObject object;
    // The number runs on from the games to the tools: two games and one tool give "obj0", "obj1"
    // and "obj2". There must be no gap, as loadAppSettings counts from 0 up to the object's size.
    int index = 0;
    for (const VmAppSetting *entry : std::as_const(m_gameAppSettings))
        object.insert(QStringLiteral("obj") + QString::number(index++), entryObject(*entry, true));
    for (const VmAppSetting *entry : std::as_const(m_toolAppSettings))
        object.insert(QStringLiteral("obj") + QString::number(index++), entryObject(*entry, false));
    const QString path = appSettingsPath();
    if (!MCCSFile::save(path, object, false))
        qInfo() << "[Context] saveAppSettings Error: " << path;
}

void Context::addNewAppSetting(const QVariantMap &props)
{
    const QString modelName = props.value(QStringLiteral("modelName")).toString();
    const auto platform = VmAppSetting::AppPlatform(
        props.value(QStringLiteral("platform"), VmAppSetting::None).toInt());
    const VmAppSetting::ColorMode colorMode =
        MCCSModelTable::colorMode(props.value(QStringLiteral("colorMode")).toString());
    QStringList executables;
    // "executableList" wins over "executable" when both are given. Either way the names are stored
    // in lower case, which isDuplicateExe relies on when it compares.
    if (props.contains(QStringLiteral("executableList"))) {
        const QStringList given = props.value(QStringLiteral("executableList")).toStringList();
        for (const QString &executable : given)
            executables.append(executable.toLower());
    } else {
        const QString executable = props.value(QStringLiteral("executable")).toString().toLower();
        if (!executable.isEmpty())
            executables.append(executable);
    }
    const QString first = executables.value(0);
    QString displayName = props.value(QStringLiteral("displayName")).toString();
    // The test is for the key, not for an empty text, so a caller can pass "" to have no name.
    // Without the key, "c:/games/foo.bar.exe" gives "foo", the part before the first dot.
    if (!props.contains(QStringLiteral("displayName")))
        displayName = QFileInfo(first).baseName();
    QString icon = props.value(QStringLiteral("iconUrl")).toString();
    if (!props.contains(QStringLiteral("iconUrl")))
        icon = VmAppSetting::getIconFilepath(first);
    const QString appType = props.value(QStringLiteral("appType")).toString();
    const bool ignoreExeFullPath = props.value(QStringLiteral("ignoreExeFullPath"), false).toBool();

    qInfo() << "addNewAppSetting Model: " << modelName << " colorMode: " << colorMode
            << " name: " << displayName << " icon: " << icon << " appType: " << appType
            << " platform: " << platform;

    auto *entry =
        new VmAppSetting(nullptr, modelName, colorMode, displayName, icon, executables, appType);
    entry->setIgnoreExeFullPath(ignoreExeFullPath);
    entry->setPlatform(platform);
    const bool isGame = appType == QLatin1String("game");
    {
        std::lock_guard lock(d->mutex);
        (isGame ? m_gameAppSettings : m_toolAppSettings).append(entry);
        d->indexEntriesLocked();
    }
    d->resolveEntryFiles();
    if (isGame)
        emit gameAppSettingsChanged();
    else
        emit toolAppSettingsChanged();
    updateInstalledAppListStatus(first, isGame, true);
    saveAppSettings();
}

void Context::editAppSetting(const QVariantMap &props)
{
    const QString appType = props.value(QStringLiteral("appType")).toString();
    const bool isGame = appType == QLatin1String("game");
    const QString modelName = props.value(QStringLiteral("modelName")).toString();
    const VmAppSetting::ColorMode colorMode =
        MCCSModelTable::colorMode(props.value(QStringLiteral("colorMode")).toString());
    const QString displayName = props.value(QStringLiteral("displayName")).toString();
    const QString iconUrl = props.value(QStringLiteral("iconUrl")).toString();
    QString executable;
    if (props.contains(QStringLiteral("executableList")))
        executable = props.value(QStringLiteral("executableList")).toStringList().value(0);
    else
        executable = props.value(QStringLiteral("executable")).toString().toLower();
    const QString oldExecutable = props.value(QStringLiteral("oldExecutable")).toString();

    qDebug() << "editAppSetting Model: " << modelName << " colorMode: " << colorMode
             << " name: " << displayName << " icon: " << iconUrl << " executable: " << executable
             << " oldExecutable: " << oldExecutable << " appType: " << appType;

    {
        std::lock_guard lock(d->mutex);
        const QList<VmAppSetting *> list = isGame ? m_gameAppSettings : m_toolAppSettings;
        for (VmAppSetting *entry : list) {
            if (entry->monitorModel() != modelName)
                continue;
            // There are two kinds of edit. An entry that already has the given executable changes
            // its colour mode; otherwise an entry with oldExecutable is turned over to the new
            // program. With old "a.exe" and new "b.exe", the entry "a.exe" becomes "b.exe" and
            // gets its icon; with "a.exe" for both, the first branch is taken. The loop does not
            // stop at a match, so each matching entry of that model is changed.
            if (entry->executable() == executable) {
                entry->setColorMode(colorMode);
            } else if (entry->executable() == oldExecutable) {
                entry->setExecutable(executable);
                entry->setIconFile(executable);
                entry->setAppExist(true);
            }
        }
        d->indexEntriesLocked();
    }
    d->resolveEntryFiles();
    if (isGame)
        emit gameAppSettingsChanged();
    else
        emit toolAppSettingsChanged();
    saveAppSettings();
}

void Context::deleteAppSetting(const QString &exectuable, const QString &modelName)
{
    QList<VmAppSetting *> removed;
    bool gameRemoved = false;
    bool toolRemoved = false;
    // A game goes only where executable and model both match, a tool on the executable alone. With
    // the game "a.exe" linked for two models, deleting it for one leaves the other's entry. The
    // name is compared as given, so it has to come in the spelling the entry stores.
    const auto take = [&](QList<VmAppSetting *> &list, bool isGame) {
        // The index moves on only past an entry that stays: removeAt shifts the rest down, so with
        // matches at 0 and 1 the second is found at 0 again.
        for (qsizetype i = 0; i < list.size();) {
            VmAppSetting *entry = list.at(i);
            if (entry->executable() != exectuable ||
                (isGame && entry->monitorModel() != modelName)) {
                ++i;
                continue;
            }
            qInfo() << "deleteAppSetting Model: " << entry->monitorModel()
                    << " colorMode: " << entry->colorMode() << " name: " << entry->displayName()
                    << " icon: " << entry->icon() << " executable: " << entry->executable()
                    << " appType: " << entry->appType();
            updateInstalledAppListStatus(exectuable, isGame, false);
            {
                std::lock_guard lock(d->mutex);
                list.removeAt(i);
                d->indexEntriesLocked();
            }
            removed.append(entry);
            (isGame ? gameRemoved : toolRemoved) = true;
        }
    };
    take(m_gameAppSettings, true);
    take(m_toolAppSettings, false);
    if (!removed.isEmpty())
        d->resolveEntryFiles();
    // QML may still hold them until it has seen the change.
    for (VmAppSetting *entry : std::as_const(removed))
        entry->deleteLater();

    // With entries left the file is rewritten, even when nothing matched; with none left the file
    // is removed, and the next load finds it missing and starts empty.
    if (!m_gameAppSettings.isEmpty() || !m_toolAppSettings.isEmpty()) {
        saveAppSettings();
    } else if (QFileInfo::exists(appSettingsPath())) {
        Os::fileOps().removeFile(appSettingsPath());
    }
    if (gameRemoved)
        emit gameAppSettingsChanged();
    if (toolRemoved)
        emit toolAppSettingsChanged();
}

bool Context::isDuplicateExe(const QString &executable, const QString &appType) const
{
    const QList<VmAppSetting *> &list =
        appType == QLatin1String("game") ? m_gameAppSettings : m_toolAppSettings;
    // Only the wanted name is lowered, since addNewAppSetting stores names in lower case. The
    // monitor model is not looked at, so the same game linked for another model counts as a
    // duplicate too.
    const QString wanted = executable.toLower();
    for (const VmAppSetting *entry : list) {
        if (entry->executable() == wanted)
            return true;
    }
    return false;
}

void Context::updateInstalledAppListStatus(const QString &executable, bool isGame, bool selected)
{
    // The catalogue marks the installed program the interface lists for this entry.
    VmProgramContext::instance()->updateInstalledAppListStatus(executable, isGame, selected);
}

// --- gamer-slot memory ----------------------------------------------------------------------

QJsonObject Context::loadImportSettings()
{
    // The file holds one text per serial number, the slots' file names joined by commas; the
    // result has the slotKey numbers instead, for connected monitors only. For the second monitor
    // ",x," puts "x" into slot 1, under the key (24 + 1) * 2 = 50.
    const QString path = importSettingsPath();
    QJsonObject object;
    switch (readFramedObject(path, &object)) {
    case FileState::Missing:
        return {};
    case FileState::Damaged:
    case FileState::NotObject:
        keepAside(path);
        return {};
    case FileState::Read:
        break;
    }
    if (object.isEmpty()) {
        m_importSettingsObject = object;
        return {};
    }

    QJsonObject result;
    const MCCSMonitorManager *manager = MCCSMonitorManager::instance();
    const int count = manager->getDisplayNumber();
    for (int i = 0; i < count; ++i) {
        // An index without a model is passed over but still counts: the next monitor keeps its own
        // index, and with it its slot keys.
        if (manager->getDisplayModelByIdx(i).isEmpty())
            continue;
        const QString serial = manager->getSerialNumber(i);
        // Earlier versions read serials otherwise: their entry is taken over. It stays under
        // its old key too, where other monitors may share it.
        const QString former = manager->getFormerSerialNumber(i);
        // Taken over only when the serial is known, has no entry of its own and the former one
        // has, so an existing entry is never overwritten. The copy is made in memory and reaches
        // the file with the next saveImportSettings.
        if (!serial.isEmpty() && !object.contains(serial) && object.contains(former)) {
            qInfo() << "[Context] importSettings of" << former << "taken over by" << serial;
            object.insert(serial, object.value(former));
        }
        const QString value = object.value(serial).toString();
        qDebug() << "[Context] sn: " << serial << " value: " << value;
        const QStringList fields = value.split(QLatin1Char(','));
        // A serial with no entry gives an empty text, which splits into one empty field rather
        // than the three a stored value has, so such a monitor is skipped here.
        if (fields.size() != GamerSlot::Count)
            continue;
        for (int j = 0; j < GamerSlot::Count; ++j) {
            // An empty slot gets no key at all; saveImportSettings turns the absent key back into
            // an empty field.
            if (!fields.at(j).isEmpty())
                result.insert(slotKey(i, j), fields.at(j));
        }
    }
    m_importSettingsObject = object;
    qDebug() << "[Context] loadImportSettings connectedMonitorSettings: " << result;
    return result;
}

void Context::saveImportSettings(const QJsonObject &connectedMonitorSettings)
{
    ensureSettingFilesFolder("[Context] saveImportSettings settingFilesFolder does not exist: ");
    qDebug() << "[Context] saveImportSettings: " << connectedMonitorSettings;
    const MCCSMonitorManager *manager = MCCSMonitorManager::instance();
    const int count = manager->getDisplayNumber();
    for (int i = 0; i < count; ++i) {
        if (manager->getDisplayModelByIdx(i).isEmpty())
            continue;
        const QString serial = manager->getSerialNumber(i);
        QStringList fields;
        // Each slot gets a field, empty where the interface gave no key, so the count stays right
        // for loading: with only key 50 set to "x", the second monitor is stored as ",x,".
        for (int j = 0; j < GamerSlot::Count; ++j)
            fields.append(connectedMonitorSettings.value(slotKey(i, j)).toString());
        const QString value = fields.join(QLatin1Char(','));
        qDebug() << "[Context] saveImportSettings sn: " << serial << " value: " << value;
        // Put into the object last loaded, so the entries of monitors not connected now survive.
        // That works only once loadImportSettings has filled it.
        m_importSettingsObject.insert(serial, value);
    }
    const QString path = importSettingsPath();
    if (!MCCSFile::save(path, m_importSettingsObject, false))
        qInfo() << "[Context] saveImportSettings Error: " << path;
}
