#include "context.h"

#include "context_p.h"
#include "mccsfile.h"
#include "mccsmonitormanager.h"

#include <os.h>
#include <osclock.h>
#include <osdesktop.h>
#include <osfileops.h>
#include <osmachine.h>
#include <osnotifier.h>
#include <osprocesscontrol.h>
#include <osregistry.h>
#include <vcpcode.h>
#include <vmprocessspy.h>
#include <vmprogramcontext.h>
#include <vmwegameapputil.h>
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
#include <QThread>
#include <QVersionNumber>
#include <QXmlStreamWriter>

#include <mutex>

namespace {

const char *const kRunKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr int kFreeNameCandidates = 500;
constexpr int kCpuInfoTimeoutMs = 30000;

// Who holds the monitors busy (bits of ContextPrivate::monitorBusy).
constexpr int kInterfaceBusy = 1;
constexpr int kCheckBusy = 2;
// Set while a foreground check's colour switch runs on this thread.
thread_local bool t_inAutoSwitch = false;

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
    return QString::number((GamerSlot::First + slot) * (monitorIndex + 1));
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

std::atomic<int> ContextPrivate::checkSequence{0};

ContextPrivate::ContextPrivate(Context *context)
    : q(context),
      backgroundDispatch(QSharedPointer<XDispatch>::create(QStringLiteral("background"))),
      processSpy(new VmProcessSpy(context))
{
    // Delivered on the application thread: the spy lives there.
    QObject::connect(processSpy, &VmProcessSpy::exited, context,
                     [this](int exitCode) { onProcessExited(processSpy, exitCode); });
}

ContextPrivate::~ContextPrivate()
{
    shutdown();
    if (isGameRunning.load())
        processSpy->unbind();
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
    // First of all: a running check still reads the entries and calls into this object.
    d->shutdown();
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
    {
        // The checks read it on "background".
        std::lock_guard lock(d->mutex);
        m_desktopColorMode = mode;
    }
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
    if (!busy) {
        d->monitorBusy.store(0);
    } else {
        // A check's own colour switch marks the monitors busy through here too; what it set,
        // its end clears again.
        d->monitorBusy.fetch_or(t_inAutoSwitch ? kCheckBusy : kInterfaceBusy);
    }
    noteMonitorBusy();
}

bool Context::isMonitorBusy() const
{
    return d->monitorBusy.load() != 0;
}

void Context::noteMonitorBusy()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &Context::noteMonitorBusy, Qt::QueuedConnection);
        return;
    }
    const bool busy = isMonitorBusy();
    if (busy == m_monitorBusyShown)
        return;
    m_monitorBusyShown = busy;
    emit monitorBusyChanged();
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
        if (fields.size() != GamerSlot::Count)
            continue;
        for (int j = 0; j < GamerSlot::Count; ++j) {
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
        for (int j = 0; j < GamerSlot::Count; ++j)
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

// --- auto game mode -----------------------------------------------------------------------

namespace {

constexpr qint64 kRecheckDelayMs = 500;
constexpr qint64 kFollowUpDelayMs = 2000;
// Window titles are read as the shell's 512-character buffer holds them.
constexpr int kMaxTitleLength = 511;

struct ShellHookEventName
{
    int code;
    const char *name;
};
const ShellHookEventName shellHookEventNames[] = {
    {OsDesktop::WindowActivated, "HSHELL_WINDOWACTIVATED"},
    {OsDesktop::RudeAppActivated, "HSHELL_RUDEAPPACTIVATED"},
};

const char *shellHookEventName(int code)
{
    for (const ShellHookEventName &event : shellHookEventNames) {
        if (event.code == code)
            return event.name;
    }
    return nullptr;
}

QString checkTag()
{
    return QStringLiteral("checkForegroundApp");
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

ContextPrivate::AppEntry entryOf(const VmAppSetting &entry)
{
    return {entry.monitorModel(), entry.colorMode(),      entry.displayName(),
            entry.icon(),         entry.executableList(), entry.appType()};
}

qint64 nowMs()
{
    return Os::clock().monotonicMs();
}

} // namespace

void Context::setGameRunning(bool running)
{
    if (m_isGameRunning == running)
        return;
    m_isGameRunning = running;
    emit isGameRunningChanged();
}

void Context::registerHookFunction(QWindow *targetWindow)
{
    // The desktop reports every activation to the program; there is no window to hook.
    Q_UNUSED(targetWindow)
    if (d->hookRegistered.load())
        return;
    OsDesktop &desktop = Os::desktop();
    QPointer<Context> self(this);
    desktop.addActivationListener(d.get(), [this, self](int code, OsDesktop::WindowId window) {
        if (QThread::currentThread() == thread()) {
            d->shellHookEvent(code, window);
            return;
        }
        XDispatch::runInContext(this, [self, code, window] {
            if (self && self->d->hookRegistered.load())
                self->d->shellHookEvent(code, window);
        });
    });
    d->hookDesktop = &desktop;
    d->hookRegistered.store(true);
    d->appChecking.store(false);
}

void Context::unregisterHookFunction(QWindow *targetWindow)
{
    Q_UNUSED(targetWindow)
    if (!d->hookRegistered.load())
        return;
    if (d->hookDesktop)
        d->hookDesktop->removeActivationListener(d.get());
    d->hookDesktop = nullptr;
    d->hookRegistered.store(false);
    d->appChecking.store(false);
}

void Context::syncColorMode(const QString &monitorModel)
{
    {
        std::lock_guard lock(d->mutex);
        d->currentMonitorModel = monitorModel;
    }
    // The interface hands the monitors it holds busy to this check; the check's end frees them.
    int busy = d->monitorBusy.load();
    while ((busy & kInterfaceBusy) &&
           !d->monitorBusy.compare_exchange_weak(busy, (busy & ~kInterfaceBusy) | kCheckBusy)) {
    }
    // The check that follows writes the desktop colour mode when nothing configured is in
    // front, also when a newer request replaces it before it runs.
    d->resetPending.store(true);
    bool checking;
    {
        std::lock_guard lock(d->flagMutex);
        checking = d->appChecking.load();
        if (checking)
            d->recheckPending.store(true);
    }
    if (checking) {
        qDebug() << "[Context] checking foreground app, initColorMode after it";
        return;
    }
    qDebug() << "[Context] initColorMode";
    d->checkForegroundAppLater(ContextPrivate::checkSequence.load(), 0, std::nullopt, true, true);
}

void Context::setColorMode(const QString &model, VmAppSetting::ColorMode colorMode)
{
    MCCSMonitorManager::instance()->setColorMode(model, colorMode);
    emit colorModeChanged(model, colorMode);
}

void Context::resetMonitorModel()
{
    std::lock_guard lock(d->mutex);
    d->currentMonitorModel.clear();
}

void ContextPrivate::shutdown()
{
    if (hookDesktop) {
        hookDesktop->removeActivationListener(this);
        hookDesktop = nullptr;
    }
    hookRegistered.store(false);
    {
        std::unique_lock lock(runMutex);
        closing = true;
        stopRequested.store(true);
        runChanged.notify_all();
        runChanged.wait(lock, [this] { return !running; });
    }
    backgroundDispatch->cancelAll(true);
}

bool ContextPrivate::beginRun()
{
    std::lock_guard lock(runMutex);
    if (closing)
        return false;
    running = true;
    return true;
}

void ContextPrivate::endRun()
{
    {
        std::lock_guard lock(runMutex);
        running = false;
    }
    runChanged.notify_all();
}

bool ContextPrivate::runOnMain(const std::function<void()> &function)
{
    if (QThread::currentThread() == q->thread()) {
        function();
        return true;
    }
    struct Call
    {
        bool started = false;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(runMutex);
        if (closing)
            return false;
    }
    // The application thread may be shutting the context down and waiting for this thread:
    // then the call is given up, unless it already started.
    XDispatch::runInContext(q, [this, call, function] {
        {
            std::lock_guard lock(runMutex);
            if (closing)
                return;
            call->started = true;
        }
        function();
        {
            std::lock_guard lock(runMutex);
            call->done = true;
        }
        runChanged.notify_all();
    });
    std::unique_lock lock(runMutex);
    runChanged.wait(lock, [&] { return call->done || (closing && !call->started); });
    return call->done;
}

void ContextPrivate::shellHookEvent(int code, WindowId window)
{
    const char *name = shellHookEventName(code);
    if (!name)
        return;
    qDebug() << "[Context][Event]" << name << windowExecutablePath(window)
             << " appChecking: " << appChecking.load();
    if (monitorBusy.load() & kInterfaceBusy) {
        qDebug() << "  [Context][Action] importing mccs, checkForegroundAppLater...";
        return;
    }
    bool checking;
    {
        std::lock_guard lock(flagMutex);
        checking = appChecking.load();
        if (checking)
            recheckPending.store(true);
    }
    if (checking) {
        qDebug() << "  [Context][Action] checkForegroundAppLater...";
        return;
    }
    checkForegroundAppLater(checkSequence.load(), 0, window, true, false);
}

void ContextPrivate::checkForegroundAppLater(int sequence, qint64 delayMs,
                                             std::optional<WindowId> window, bool checkLater,
                                             bool resetColorMode)
{
    checkSequence.fetch_add(1);
    if (stopping())
        return;
    backgroundDispatch->postUniqueLater(
        q, checkTag(), delayMs, [this, sequence, window, checkLater, resetColorMode] {
            if (!beginRun())
                return;
            const WindowId w = window ? *window : Os::desktop().foregroundWindow();
            checkForegroundApp(sequence, w, checkLater,
                               resetPending.exchange(false) || resetColorMode);
            endRun();
        });
    // Only now: whoever moves the clock on seeing this line finds the check queued.
    qDebug() << "  [Context][Action][" << sequence << "] wait to checkForegroundApp: " << delayMs;
}

void ContextPrivate::checkForegroundApp(int n, WindowId window, bool checkLater,
                                        bool resetColorMode)
{
    {
        std::lock_guard lock(flagMutex);
        appChecking.store(true);
    }
    const QString exePath = windowExecutablePath(window);
    const bool focus = q->setting(QStringLiteral("focusMode"), false).toBool();
    QString model;
    AppEntry current;
    VmAppSetting::ColorMode desktop;
    {
        std::lock_guard lock(mutex);
        model = currentMonitorModel;
        current = entryOf(q->m_currentAppSetting);
        desktop = q->m_desktopColorMode;
    }
    qInfo() << "  [Context][" << n << "] checkFgApp curApp name: " << current.displayName << " "
            << current.colorMode << " focusMode: " << focus << " desktopMode: " << desktop;
    qInfo() << "  [Context][" << n << "] checkFgApp curApp checkLater: " << checkLater
            << " isGameRunning: " << isGameRunning.load() << " curModel: " << model
            << " resetColorMode " << resetColorMode;
    if (model.isEmpty()) {
        qDebug() << "  [Context] currentMonitorModel is empty, skip...";
        onCheckForegroundAppCompleted(n);
        return;
    }

    Step step = checkGame(n, window, exePath, model, current);
    if (step == Step::Continue)
        step = checkWeGame(n, window, model, current, focus);
    if (step == Step::Continue && focus && isGameRunning.load() && !resetColorMode) {
        qDebug() << "  [Context][Action][" << n << "] skip, focus mode is on & game is running";
        step = Step::Complete;
    }
    if (step == Step::Continue || step == Step::Tools)
        step = checkToolOrDesktop(n, exePath, model, current, desktop, checkLater, resetColorMode);
    if (step == Step::Complete && !stopping())
        onCheckForegroundAppCompleted(n);
}

ContextPrivate::Step ContextPrivate::checkGame(int n, WindowId window, const QString &exePath,
                                               const QString &model, const AppEntry &current)
{
    const std::optional<AppEntry> game = findAppSetting(exePath, VmAppSetting::Game, model);
    if (!game)
        return Step::Continue;
    if (game->executable() != current.executable()) {
        if (game->colorMode == current.colorMode) {
            qDebug() << "  [Context][Action][" << n << "] colorMode does not change, skip...";
        } else {
            if (!mayChangeColorMode(n, false))
                return Step::Complete;
            qDebug() << "  [Context][Action][changeColorMode][" << n
                     << "] change color mode from: " << current.colorMode
                     << " to: " << game->colorMode;
            emit q->colorModeChanged(model, game->colorMode);
            if (!changeColorMode(game->monitorModel, game->colorMode))
                return Step::Leave;
        }
        qDebug() << "  [Context][Action][changeColorMode][" << n
                 << "] pre app: " << current.executable() << " color mode: " << current.colorMode;
        qDebug() << "  [Context][Action][changeColorMode][" << n
                 << "] cur app: " << game->executable() << " color mode: " << game->colorMode;
        storeCurrent(*game, true);
        const QString fileName = fileNameOf(game->executable());
        emit q->gameAppStatusChanged(game->colorMode, fileName, 0, true);
        const qint64 pid = Os::desktop().windowProcessId(window);
        if (!runOnMain([this, pid, fileName] {
                processSpy->unbind();
                processSpy->setObjectName(fileName);
                processSpy->bind(pid);
            }))
            return Step::Leave;
        qDebug() << "  [Context][Action][" << n << "] bind to process: " << game->executable();
    } else {
        const qint64 pid = Os::desktop().windowProcessId(window);
        qint64 bound = 0;
        if (!runOnMain([this, &bound] { bound = processSpy->processId(); }))
            return Step::Leave;
        if (pid == bound) {
            qDebug() << "  [Context][Action][" << n << "] skip, current app does not change";
        } else {
            qDebug() << "  [Context][Action][" << n << "] process changed, rebind";
            if (!runOnMain([this, pid] {
                    processSpy->unbind();
                    processSpy->bind(pid);
                }))
                return Step::Leave;
        }
    }
    isGameRunning.store(true);
    if (!runOnMain([this] { q->setGameRunning(true); }))
        return Step::Leave;
    return Step::Complete;
}

ContextPrivate::Step ContextPrivate::checkWeGame(int n, WindowId window, const QString &model,
                                                 const AppEntry &current, bool focus)
{
    QStringList titles;
    QList<bool> visible;
    const QList<OsDesktop::TopLevelWindow> windows = Os::desktop().topLevelWindows();
    for (const OsDesktop::TopLevelWindow &w : windows)
        enumWindowsProc(w, &titles, &visible);
    quint32 weGamePid;
    {
        std::lock_guard lock(mutex);
        weGameWindowTitles = titles;
        weGameWindowVisible = visible;
        weGamePid = weGameProcessId;
    }
    const QString title = VmWeGameAppUtil::getRunningWeGameAppTitle(titles, visible);
    if (title.isEmpty()) {
        if (weGamePid != 0 && !Os::processControl().openProcess(weGamePid)) {
            qDebug() << "  [Context][Action][" << n << "] m_isWeGameAppFound is false";
            {
                std::lock_guard lock(mutex);
                weGameProcessId = 0;
            }
            if (!runOnMain([this] {
                    q->setGameRunning(false);
                    onProcessExited(nullptr, 0);
                }))
                return Step::Leave;
        }
        return Step::Continue;
    }

    qDebug() << "  [Context][Action][" << n << "] m_isWeGameAppFound is true";
    const quint32 pid = quint32(Os::desktop().windowProcessId(window));
    if (weGamePid != 0) {
        const QString currentTitle =
            Os::desktop().windowTitle(window).left(kMaxTitleLength).trimmed();
        qDebug() << "[Context][Action][" << n
                 << "] wegame running, current title: " << currentTitle;
        if (VmWeGameAppUtil::isWeGameAppWindow(currentTitle) && !isExplorerWindow(window) &&
            pid != weGamePid) {
            qDebug() << "  [Context][Action][" << n << "] wegame rebind process id: " << pid;
            weGamePid = pid;
            std::lock_guard lock(mutex);
            weGameProcessId = pid;
        }
    }
    qDebug() << "  [Context][Action][" << n
             << "] wegame app found, running: " << isGameRunning.load();
    // A game is running and the window in front is not its window.
    if (isGameRunning.load() && pid != weGamePid)
        return Step::Continue;

    const std::optional<AppEntry> entry =
        findWeGameAppSetting(title, VmAppSetting::WeGame, VmAppSetting::Game, model);
    if (entry && entry->displayName != current.displayName) {
        if (!mayChangeColorMode(n, false))
            return Step::Complete;
        storeCurrent(*entry, true);
        emit q->gameAppStatusChanged(entry->colorMode, entry->displayName, 0, true);
        emit q->colorModeChanged(model, entry->colorMode);
        if (!changeColorMode(entry->monitorModel, entry->colorMode))
            return Step::Leave;
        {
            // The play time counts from the end of the switch.
            std::lock_guard lock(mutex);
            gameStartTime = nowMs();
        }
        if (!isGameRunning.load()) {
            qDebug() << "  [Context][Action][" << n << "] wegame process id: " << pid;
            std::lock_guard lock(mutex);
            weGameProcessId = pid;
        }
        // No process watcher: a later check finds the game's end (its title gone, its
        // process too).
        isGameRunning.store(true);
        if (!runOnMain([this] { q->setGameRunning(true); }))
            return Step::Leave;
        return Step::Complete;
    }
    if (entry) {
        qDebug() << "  [Context][Action][" << n << "] wegame is running, skip";
        return Step::Complete;
    }
    if (!focus) {
        qDebug() << "  [Context][Action][" << n << "] wegame is not foreground app";
        return Step::Tools;
    }
    qDebug() << "  [Context][Action][" << n << "] wegame is running in focus mode, skip";
    return Step::Complete;
}

ContextPrivate::Step ContextPrivate::checkToolOrDesktop(int n, const QString &exePath,
                                                        const QString &model,
                                                        const AppEntry &current,
                                                        VmAppSetting::ColorMode desktop,
                                                        bool checkLater, bool resetColorMode)
{
    const bool gameInUse = current.appType == QLatin1String("game");
    const std::optional<AppEntry> tool = findAppSetting(exePath, VmAppSetting::Tool, model);
    if (tool && tool->colorMode == current.colorMode) {
        qDebug() << "  [Context][Action] colorMode does not change, skip...";
        return Step::Complete;
    }
    if (tool) {
        if (gameInUse && checkLater) {
            qDebug() << "  [Context][Action] wait 2sec to checkForegroundApp";
            checkForegroundAppLater(n, kFollowUpDelayMs, std::nullopt, false, false);
            return Step::Leave;
        }
        if (!mayChangeColorMode(n, false))
            return Step::Complete;
        qDebug() << "  [Context][Action][changeColorMode][" << n
                 << "] change color mode from: " << current.colorMode << " to: " << tool->colorMode;
        emit q->colorModeChanged(model, tool->colorMode);
        if (!changeColorMode(tool->monitorModel, tool->colorMode))
            return Step::Leave;
        if (tool->executable() != current.executable()) {
            qDebug() << "  [Context][Action][changeColorMode][" << n
                     << "] pre app: " << current.executable()
                     << " color mode: " << current.colorMode;
            qDebug() << "  [Context][Action][changeColorMode][" << n
                     << "] new app: " << tool->executable() << " color mode: " << tool->colorMode;
            storeCurrent(*tool, false);
        }
        return Step::Complete;
    }

    if (gameInUse && checkLater) {
        checkForegroundAppLater(n, kFollowUpDelayMs, std::nullopt, false, false);
        return Step::Leave;
    }
    qDebug() << "  [Context][" << n << "] desktopColorMode: " << desktop;
    qDebug() << "  [Context][" << n << "] currentAppSetting colorMode: " << current.colorMode
             << " monitorModel: " << current.monitorModel;
    if (desktop == VmAppSetting::ModeOff) {
        qDebug() << "  [Context][Action][" << n << "] skip back to desktopColorMode: " << desktop
                 << " appsetting model: " << current.monitorModel;
        return Step::Complete;
    }
    if (!current.monitorModel.isEmpty() && current.colorMode != desktop) {
        if (!mayChangeColorMode(n, resetColorMode))
            return Step::Complete;
        qDebug() << "  [Context][Action][changeColorMode][" << n
                 << "] back to desktopColorMode: " << desktop;
        emit q->colorModeChanged(model, desktop);
        if (!changeColorMode(current.monitorModel, desktop))
            return Step::Leave;
        std::lock_guard lock(mutex);
        q->m_currentAppSetting.reset();
        return Step::Complete;
    }
    if (resetColorMode) {
        if (!mayChangeColorMode(n, true))
            return Step::Complete;
        qDebug() << "  [Context][Action][changeColorMode][" << n << "] reset color mode";
        emit q->colorModeChanged(model, desktop);
        if (!changeColorMode(model, desktop))
            return Step::Leave;
        return Step::Complete;
    }
    qDebug() << "  [Context][Action][changeColorMode][" << n
             << "] current mode is desktop mode, skip...";
    return Step::Complete;
}

void ContextPrivate::onCheckForegroundAppCompleted(int n)
{
    bool again;
    {
        std::lock_guard lock(flagMutex);
        again = recheckPending.load();
        if (again) {
            recheckPending.store(false);
        } else {
            appChecking.store(false);
            // Only what this check's switches set: never what the interface holds.
            monitorBusy.fetch_and(~kCheckBusy);
        }
    }
    q->noteMonitorBusy();
    if (again) {
        qDebug() << "  [Context][Action][" << n
                 << "] onCheckForegroundAppCompleted checkForegroundAppLater...";
        checkForegroundAppLater(n, kRecheckDelayMs, std::nullopt, true, false);
        return;
    }
    qDebug() << "  [Context][Action] onCheckForegroundAppCompleted!!!";
    emit q->checkForegroundAppCompleted();
}

void ContextPrivate::onProcessExited(VmProcessSpy *watcher, int exitCode)
{
    const bool focus = q->setting(QStringLiteral("focusMode"), false).toBool();
    QString name;
    VmAppSetting::ColorMode colorMode;
    qint64 start;
    {
        std::lock_guard lock(mutex);
        colorMode = q->m_boundGameSetting.colorMode();
        name = watcher ? fileNameOf(q->m_boundGameSetting.executable())
                       : q->m_boundGameSetting.displayName();
        start = gameStartTime;
    }
    if (watcher) {
        qInfo() << "[Context] process:" << watcher->objectName() << "exited:" << exitCode
                << " checkingApp: " << appChecking.load() << " focusMode: " << focus;
    } else {
        qInfo() << "[Context] we game process exited:" << exitCode
                << " checkingApp: " << appChecking.load() << " focusMode: " << focus;
    }
    isGameRunning.store(false);
    q->setGameRunning(false);
    emit q->gameAppStatusChanged(colorMode, name, int((nowMs() - start) / 1000), false);

    if (monitorBusy.load() & kInterfaceBusy) {
        qDebug() << "  [Context][Action] importing mccs, skip check foreground app...";
        return;
    }
    {
        std::lock_guard lock(flagMutex);
        if (appChecking.load()) {
            recheckPending.store(true);
            return;
        }
    }
    checkForegroundAppLater(checkSequence.load(), 0, std::nullopt, true, false);
}

bool ContextPrivate::mayChangeColorMode(int n, bool resetColorMode)
{
    if (!(monitorBusy.load() & kInterfaceBusy))
        return true;
    qDebug() << "  [Context][Action][changeColorMode][" << n << "] monitor is busy, skip...";
    // A skipped reset stays due for the next check.
    if (resetColorMode)
        resetPending.store(true);
    return false;
}

bool ContextPrivate::changeColorMode(const QString &model, VmAppSetting::ColorMode colorMode)
{
    if (stopping())
        return false;
    monitorBusy.fetch_or(kCheckBusy);
    q->noteMonitorBusy();
    t_inAutoSwitch = true;
    MCCSMonitorManager::instance()->setColorModeInternal(model, colorMode);
    t_inAutoSwitch = false;
    return !stopping();
}

void ContextPrivate::storeCurrent(const AppEntry &entry, bool alsoBound)
{
    VmAppSetting copy(nullptr, entry.monitorModel, entry.colorMode, entry.displayName, entry.icon,
                      entry.executables, entry.appType);
    std::lock_guard lock(mutex);
    q->m_currentAppSetting.update(&copy);
    if (alsoBound) {
        q->m_boundGameSetting.update(&copy);
        gameStartTime = nowMs();
    }
}

QString ContextPrivate::windowExecutablePath(WindowId window)
{
    const qint64 pid = Os::desktop().windowProcessId(window);
    if (pid <= 0)
        return {};
    QString path = QDir::fromNativeSeparators(Os::processControl().imagePath(pid));
    if (path.startsWith(QLatin1String("//?/")))
        path.remove(0, 4);
    return path.toLower();
}

std::optional<ContextPrivate::AppEntry> ContextPrivate::findAppSetting(const QString &exePath,
                                                                       VmAppSetting::AppType type,
                                                                       const QString &monitorModel)
{
    // A window whose program is unknown matches nothing, not an entry without executable.
    if (exePath.isEmpty())
        return std::nullopt;
    const QString exeName = fileNameOf(exePath);
    std::lock_guard lock(mutex);
    const QList<VmAppSetting *> &list =
        type == VmAppSetting::Game ? q->m_gameAppSettings : q->m_toolAppSettings;
    for (const VmAppSetting *entry : list) {
        if (entry->monitorModel() != monitorModel)
            continue;
        const QStringList executables = entry->executableList();
        for (const QString &executable : executables) {
            const QString lower = executable.toLower();
            const bool match = entry->ignoreExeFullPath()
                                   ? !lower.isEmpty() && fileNameOf(lower) == exeName
                                   : lower == exePath;
            if (match) {
                qDebug() << "  [Context][check] app: " << entry->displayName() << " detected!!!";
                return entryOf(*entry);
            }
        }
    }
    return std::nullopt;
}

std::optional<ContextPrivate::AppEntry>
ContextPrivate::findWeGameAppSetting(const QString &title, VmAppSetting::AppPlatform platform,
                                     VmAppSetting::AppType type, const QString &monitorModel)
{
    std::lock_guard lock(mutex);
    const QList<VmAppSetting *> &list =
        type == VmAppSetting::Game ? q->m_gameAppSettings : q->m_toolAppSettings;
    for (const VmAppSetting *entry : list) {
        // An entry without a name would be in every title.
        if (entry->displayName().isEmpty() || !title.contains(entry->displayName()) ||
            entry->platform() != platform || entry->monitorModel() != monitorModel)
            continue;
        qDebug() << "  [Context][check] app: " << entry->displayName() << " detected!!!";
        return entryOf(*entry);
    }
    return std::nullopt;
}

void ContextPrivate::enumWindowsProc(const OsDesktop::TopLevelWindow &window, QStringList *titles,
                                     QList<bool> *visible)
{
    const QString text = Os::desktop().windowTitle(window.id).left(kMaxTitleLength).trimmed();
    if (text.isEmpty() || !VmWeGameAppUtil::isWeGameAppWindow(text) || isExplorerWindow(window.id))
        return;
    qDebug() << "target title found: " << text << " visible: " << window.visible;
    titles->append(text);
    visible->append(window.visible);
}

bool ContextPrivate::isExplorerWindow(WindowId window)
{
    return Os::desktop().windowClass(window) == QLatin1String("CabinetWClass");
}
