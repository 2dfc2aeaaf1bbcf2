#include "context.h"

#include "context_p.h"
#include "mccsfile.h"
#include "mccsmonitormanager.h"

#include <os.h>
#include <osfileops.h>
#include <osmachine.h>
#include <osnotifier.h>
#include <osregistry.h>
#include <vmprogramcontext.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xplatform.h>
#include <xs.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QtDebug>
#include <QVersionNumber>
#include <QXmlStreamWriter>

#include <mutex>

namespace {

const char *const kRunKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr int kFreeNameCandidates = 500;
constexpr int kCpuInfoTimeoutMs = 30000;
// The picture-mode values of the three gamer slots.
constexpr int kFirstGamerSlot = 24;
constexpr int kGamerSlots = 3;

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
    return QString::number((kFirstGamerSlot + slot) * (monitorIndex + 1));
}

enum class FileState {
    Missing, // absent or empty: nothing to keep
    Damaged, // there but unreadable, or no JSON document in it
    NotObject,
    Read,
};

// Reads one of the program's framed JSON files.
FileState readFramedObject(const QString &path, QJsonObject *object)
{
    const QFileInfo info(path);
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return FileState::Missing;
    QFile file(path);
    if (!info.isFile() || !Os::fileOps().openFile(file, QIODevice::ReadOnly))
        return FileState::Damaged;
    const QByteArray bytes = file.readAll();
    file.close();
    const QJsonDocument doc = QJsonDocument::fromJson(MCCSFile::unpack(bytes));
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
    if (isGame)
        o.insert(QStringLiteral("platform"), int(entry.platform()));
    o.insert(QStringLiteral("ignoreExeFullPath"), entry.ignoreExeFullPath());
    o.insert(QStringLiteral("executable"), entry.executableList().join(QLatin1Char(';')));
    o.insert(QStringLiteral("appType"), entry.appType());
    return o;
}

qsizetype entryCount(QQmlListProperty<VmAppSetting> *property)
{
    return static_cast<const QList<VmAppSetting *> *>(property->data)->size();
}

VmAppSetting *entryAt(QQmlListProperty<VmAppSetting> *property, qsizetype index)
{
    return static_cast<const QList<VmAppSetting *> *>(property->data)->value(index);
}

} // namespace

// --- creation -----------------------------------------------------------------------------

ContextPrivate::ContextPrivate(Context *context)
    : q(context),
      backgroundDispatch(QSharedPointer<XDispatch>::create(QStringLiteral("background")))
{}

ContextPrivate::~ContextPrivate()
{
    // Pending checks go with the dispatcher; none may run on a context that is going.
    backgroundDispatch->cancelAll(true);
    backgroundDispatch.reset();
}

Context::Context(QObject *parent)
    : XCoreContext(parent), m_currentAppSetting(nullptr), m_boundGameSetting(nullptr),
      d(std::make_unique<ContextPrivate>(this))
{
    m_swVersion = XEnvironment::version();
    m_desktopColorMode =
        VmAppSetting::ColorMode(setting(QStringLiteral("desktopColorMode"), 9).toInt());

    const QString systemLocale = QLocale::system().name();
    const bool rightToLeft = isRightToLeft(
        systemLocale, setting(QStringLiteral("language"), QStringLiteral("en")).toString());
    // A program without a GUI application (a tool, a test) has no layout to direct.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
        rightToLeft != (QGuiApplication::layoutDirection() == Qt::RightToLeft))
        QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);

    m_displayLanguage = setting(QStringLiteral("language"), QString()).toString();
    if (m_displayLanguage.isEmpty())
        m_displayLanguage = systemLocale.section(QLatin1Char('_'), 0, 0).toLower();

    const bool autoLaunch = setting(QStringLiteral("autoLaunch"), true).toBool();
    if (autoLaunch)
        XPlatform::setAutoStartEnabled(true);

    m_dataCollectionAgreed =
        setting(QStringLiteral("announcement/dataCollectConfirm"), false).toBool();
    m_membership = Membership(setting(QStringLiteral("membership"), 0).toInt());

    qDebug() << "[DEBUG] autoLaunch:" << autoLaunch;
    printAutoStartReg();
}

Context::~Context()
{
    {
        std::lock_guard lock(d->mutex);
        qDeleteAll(m_gameAppSettings);
        qDeleteAll(m_toolAppSettings);
        m_gameAppSettings.clear();
        m_toolAppSettings.clear();
    }
    d.reset();
}

XCoreContext *Context::frameworkFactory()
{
    return createContext();
}

Context *Context::createContext()
{
    return new Context(nullptr);
}

void Context::installFactory()
{
    static std::once_flag once;
    std::call_once(once, [] { XCoreContext::setInstanceFactory(&Context::frameworkFactory); });
}

Context *Context::instance()
{
    installFactory();
    return qobject_cast<Context *>(XCoreContext::instance());
}

bool Context::isRightToLeft(const QString &systemLocaleName, const QString &language)
{
    if (systemLocaleName.startsWith(QLatin1String("ar_")))
        return true;
    return language == QLatin1String("ar");
}

// --- properties -----------------------------------------------------------------------------

void Context::setDesktopColorMode(VmAppSetting::ColorMode mode)
{
    if (m_desktopColorMode == mode)
        return;
    m_desktopColorMode = mode;
    emit desktopColorModeChanged();
}

bool Context::isRTLLayout() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

void Context::setDataCollectionAgreed(bool agreed)
{
    if (m_dataCollectionAgreed == agreed)
        return;
    qInfo() << "[Context] setDataCollectionAgreed:" << agreed;
    m_dataCollectionAgreed = agreed;
    setSetting(QStringLiteral("announcement/dataCollectConfirm"), agreed);
    emit dataCollectionAgreedChanged();
}

void Context::setMembership(Membership membership)
{
    if (m_membership == membership)
        return;
    m_membership = membership;
    setSetting(QStringLiteral("membership"), int(membership));
    emit membershipChanged();
}

QQmlListProperty<VmAppSetting> Context::gameAppSettingsProperty()
{
    return QQmlListProperty<VmAppSetting>(this, &m_gameAppSettings, &entryCount, &entryAt);
}

QQmlListProperty<VmAppSetting> Context::toolAppSettingsProperty()
{
    return QQmlListProperty<VmAppSetting>(this, &m_toolAppSettings, &entryCount, &entryAt);
}

void Context::setMonitorBusy(bool busy)
{
    d->monitorBusy.store(busy, std::memory_order_release);
}

bool Context::isMonitorBusy() const
{
    return d->monitorBusy.load(std::memory_order_acquire);
}

// --- game and tool entries ----------------------------------------------------------------

void Context::loadAppSettings()
{
    qInfo() << "[Context] loadAppSettings";
    QList<VmAppSetting *> games;
    QList<VmAppSetting *> tools;
    {
        std::lock_guard lock(d->mutex);
        games.swap(m_gameAppSettings);
        tools.swap(m_toolAppSettings);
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

    for (int i = 0; i < object.size(); ++i) {
        const QString key = QStringLiteral("obj") + QString::number(i);
        const QJsonObject o = object.value(key).toObject();
        const QString monitorModel = o.value(QStringLiteral("monitorModel")).toString();
        const auto colorMode =
            VmAppSetting::ColorMode(o.value(QStringLiteral("colorMode")).toInt());
        const auto platform =
            VmAppSetting::AppPlatform(XS::jsonToInt(o.value(QStringLiteral("platform")), 6));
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
        entry->checkAppExist();

        qInfo() << "object: " << key << " monitorModel: " << monitorModel
                << " colorMode: " << colorMode << " displayName: " << displayName;
        qInfo() << "object: " << key << "appType " << appType << "appExist " << entry->appExist()
                << "ignoreExeFullPath " << ignoreExeFullPath << " platform " << platform;
        qInfo() << " iconUrl: " << iconUrl;
        for (const QString &executable : executables)
            qInfo() << "executable: " << executable;

        if (appType == QLatin1String("game"))
            games.append(entry);
        else
            tools.append(entry);
    }
    {
        std::lock_guard lock(d->mutex);
        m_gameAppSettings = games;
        m_toolAppSettings = tools;
    }
    emit gameAppSettingsChanged();
    emit toolAppSettingsChanged();
}

void Context::saveAppSettings()
{
    ensureSettingFilesFolder("[Context] saveAppSettings settingFilesFolder does not exist: ");
    QJsonObject object;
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
    const auto platform =
        VmAppSetting::AppPlatform(props.value(QStringLiteral("platform"), 6).toInt());
    const VmAppSetting::ColorMode colorMode =
        MCCSMonitorManager::colorModeMapping(props.value(QStringLiteral("colorMode")).toString());
    QStringList executables;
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
    }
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
        MCCSMonitorManager::colorModeMapping(props.value(QStringLiteral("colorMode")).toString());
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
            if (entry->executable() == executable) {
                entry->setColorMode(colorMode);
            } else if (entry->executable() == oldExecutable) {
                entry->setExecutable(executable);
                entry->setIconFile(executable);
                entry->setAppExist(true);
            }
        }
    }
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
    const auto take = [&](QList<VmAppSetting *> &list, bool isGame) {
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
            }
            removed.append(entry);
            (isGame ? gameRemoved : toolRemoved) = true;
        }
    };
    take(m_gameAppSettings, true);
    take(m_toolAppSettings, false);
    // QML may still hold them until it has seen the change.
    for (VmAppSetting *entry : std::as_const(removed))
        entry->deleteLater();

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
    m_importSettingsObject = object;
    if (object.isEmpty())
        return {};

    QJsonObject result;
    const MCCSMonitorManager *manager = MCCSMonitorManager::instance();
    const int count = manager->getDisplayNumber();
    for (int i = 0; i < count; ++i) {
        if (manager->getDisplayModelByIdx(i).isEmpty())
            continue;
        const QString serial = manager->getSerialNumber(i);
        const QString value = object.value(serial).toString();
        qDebug() << "[Context] sn: " << serial << " value: " << value;
        const QStringList fields = value.split(QLatin1Char(','));
        if (fields.size() != kGamerSlots)
            continue;
        for (int j = 0; j < kGamerSlots; ++j) {
            if (!fields.at(j).isEmpty())
                result.insert(slotKey(i, j), fields.at(j));
        }
    }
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
        for (int j = 0; j < kGamerSlots; ++j)
            fields.append(connectedMonitorSettings.value(slotKey(i, j)).toString());
        const QString value = fields.join(QLatin1Char(','));
        qDebug() << "[Context] saveImportSettings sn: " << serial << " value: " << value;
        m_importSettingsObject.insert(serial, value);
    }
    const QString path = importSettingsPath();
    if (!MCCSFile::save(path, m_importSettingsObject, false))
        qInfo() << "[Context] saveImportSettings Error: " << path;
}

// --- setting-files folder and file helpers --------------------------------------------------

QString Context::settingFilesPath()
{
    return XEnvironment::appPath() + QStringLiteral("/SettingFiles");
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
    const QString source = QUrl(filename, QUrl::TolerantMode).toLocalFile();
    const QFileInfo sourceInfo(source);
    if (source.isEmpty() || !sourceInfo.isFile()) {
        qDebug() << "[Context] addMccs failed: file is not existing";
        return;
    }
    const QString name = sourceInfo.fileName();
    const QString folder = getDefaultSettingFilesPath().toLocalFile();
    const QString target = QStringLiteral("%1/%2").arg(folder, name);
    const QString free = uniqueFileName(target);
    if (free.isEmpty()) {
        qDebug() << "[Context] addMccs failed: file name is not unique, path: " << target;
        return;
    }
    const QString destination = QStringLiteral("%1/%2").arg(folder, free);
    if (!QFile::copy(source, destination))
        qDebug() << "[Context] addMccs failed: copy file error, path:" << destination;
}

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
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const bool isResource = u.scheme() == QLatin1String("qrc");
    for (const QString &selector : customSelectors) {
        const QString variant = QStringLiteral("%1+%2/%3").arg(folder, selector, name);
        if (!QFileInfo::exists(variant))
            continue;
        return isResource ? QUrl(QStringLiteral("qrc") + variant) : QUrl::fromLocalFile(variant);
    }
    return url;
}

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

void Context::removeUpdateTempFile()
{
    const QString path = XEnvironment::appPath() + QStringLiteral("/Prismlane.tmp");
    if (QFileInfo::exists(path))
        Os::fileOps().removeFile(path);
}

// --- log export and diagnostics -----------------------------------------------------------

void Context::exportLog(const QString &folderPath)
{
    qInfo() << "[Context] exportLog: " << folderPath;
    QPointer<Context> self(this);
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

void Context::printAutoStartReg()
{
    qDebug() << "[DEBUG] printAutoStartReg";
    const OsRegistry &registry = Os::registry();
    const QString key = QLatin1String(kRunKey);
    const QStringList names = registry.valueNames(key);
    for (const QString &name : names)
        qDebug() << "[DEBUG] auto start entry:" << name << registry.value(key, name).toString();
}

int Context::compareVersion(const QString &newVersion, const QString &currentVersion) const
{
    return QVersionNumber::compare(QVersionNumber::fromString(newVersion),
                                   QVersionNumber::fromString(currentVersion));
}

QString Context::toJsonString(const QVariantMap &props) const
{
    if (props.isEmpty())
        return {};
    QJsonObject object;
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        object.insert(it.key(), it.value().toString());
    return QString::fromUtf8(XS::toJson(object, false));
}

// --- toasts ---------------------------------------------------------------------------------

void Context::showToast(const QString &message, const QString &buttonText, const QUrl &link,
                        bool autoDismiss)
{
    showWindowsToast(message, buttonText, link, autoDismiss);
}

void Context::showToast(const QString &message, const QString &buttonText, const QUrl &link)
{
    showWindowsToast(message, buttonText, link, true);
}

void Context::showToast(const QString &message, bool autoDismiss)
{
    showWindowsToast(message, QString(), QUrl(), autoDismiss);
}

void Context::showToast(const QString &message)
{
    showWindowsToast(message, QString(), QUrl(), true);
}

QString Context::toastXml(const QString &message, const QString &buttonText, const QUrl &link,
                          bool autoDismiss)
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("toast"));
    if (!autoDismiss)
        w.writeAttribute(QStringLiteral("duration"), QStringLiteral("long"));
    w.writeStartElement(QStringLiteral("visual"));
    w.writeStartElement(QStringLiteral("binding"));
    w.writeAttribute(QStringLiteral("template"), QStringLiteral("ToastText01"));
    w.writeStartElement(QStringLiteral("text"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("1"));
    w.writeCharacters(message);
    w.writeEndElement(); // text
    w.writeEndElement(); // binding
    w.writeEndElement(); // visual
    // The button hands the link to whatever handles its scheme, so only web links get one.
    if (OsNotifier::isOpenableLink(link)) {
        w.writeStartElement(QStringLiteral("actions"));
        w.writeStartElement(QStringLiteral("action"));
        w.writeAttribute(QStringLiteral("content"), buttonText);
        w.writeAttribute(QStringLiteral("arguments"), link.toString(QUrl::FullyEncoded));
        w.writeAttribute(QStringLiteral("activationType"), QStringLiteral("protocol"));
        w.writeEndElement(); // action
        w.writeEndElement(); // actions
    }
    w.writeEndElement(); // toast
    return xml;
}

void Context::showWindowsToast(const QString &message, const QString &buttonText, const QUrl &link,
                               bool autoDismiss)
{
    Os::notifier().show(QStringLiteral("Prismlane"),
                        toastXml(message, buttonText, link, autoDismiss));
}
