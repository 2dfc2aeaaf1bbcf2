#include "vmappsetting.h"

#include <os.h>
#include <osfolders.h>

#include <QFileInfo>
#include <QUrl>

VmAppSetting::VmAppSetting(QObject *parent, const QString &monitorModel, ColorMode colorMode,
                           const QString &displayName, const QString &icon,
                           const QStringList &executableList, const QString &appType)
    : QObject(parent), m_monitorModel(monitorModel), m_colorMode(colorMode),
      m_displayName(displayName), m_icon(icon), m_executableList(executableList), m_appType(appType)
{}

QString VmAppSetting::executable() const
{
    return m_executableList.isEmpty() ? QString() : m_executableList.first();
}

void VmAppSetting::setMonitorModel(const QString &monitorModel)
{
    if (m_monitorModel == monitorModel)
        return;
    m_monitorModel = monitorModel;
    emit monitorModelChanged();
}

void VmAppSetting::setColorMode(ColorMode colorMode)
{
    if (m_colorMode == colorMode)
        return;
    m_colorMode = colorMode;
    emit colorModeChanged();
}

void VmAppSetting::setDisplayName(const QString &displayName)
{
    if (m_displayName == displayName)
        return;
    m_displayName = displayName;
    emit displayNameChanged();
}

void VmAppSetting::setIcon(const QString &icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    emit iconChanged();
}

void VmAppSetting::setAppType(const QString &appType)
{
    if (m_appType == appType)
        return;
    m_appType = appType;
    emit appTypeChanged();
}

void VmAppSetting::setHasSelected(bool hasSelected)
{
    if (m_hasSelected == hasSelected)
        return;
    m_hasSelected = hasSelected;
    emit hasSelectedChanged();
}

void VmAppSetting::setAppExist(bool appExist)
{
    if (m_appExist == appExist)
        return;
    m_appExist = appExist;
    emit appExistChanged();
}

void VmAppSetting::setIgnoreExeFullPath(bool ignoreExeFullPath)
{
    if (m_ignoreExeFullPath == ignoreExeFullPath)
        return;
    m_ignoreExeFullPath = ignoreExeFullPath;
    emit ignoreExeFullPathChanged();
}

void VmAppSetting::setPlatform(AppPlatform platform)
{
    if (m_platform == platform)
        return;
    m_platform = platform;
    emit platformChanged();
}

void VmAppSetting::setLauncherName(const QString &launcherName)
{
    m_launcherName = launcherName;
}

void VmAppSetting::setFileName(const QString &fileName)
{
    if (m_fileName == fileName)
        return;
    m_fileName = fileName;
    emit fileNameChanged();
}

void VmAppSetting::setExecutableList(const QStringList &list)
{
    if (m_executableList == list)
        return;
    m_executableList = list;
    emit executableListChanged();
}

void VmAppSetting::setExecutable(const QString &path)
{
    m_executableList = QStringList{path};
    // Windows paths keep their backslashes here; the file name is what follows the last
    // separator of either kind.
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    setFileName(path.isEmpty() ? QString() : QFileInfo(normalised).fileName());
    emit executableChanged();
}

void VmAppSetting::setIconFile(const QString &path)
{
    const QString icon = getIconFilepath(path);
    if (icon == m_icon)
        return;
    m_icon = icon;
    emit iconChanged();
}

QString VmAppSetting::sandboxExecutable(const QString &application)
{
    return QStringLiteral("flatpak run ") + application;
}

QString VmAppSetting::getIconFilepath(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Paths come in Windows form too (registry values, launcher files): backslashes are
    // separators and a long-path prefix is dropped, as the Windows conversion does.
    QString normalised = path;
    if (normalised.startsWith(QLatin1String("\\\\?\\")))
        normalised.remove(0, 4);
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "image://app/" followed by the path: an absolute path keeps its leading "/", so the
    // provider's image id is the path itself. Characters a URL reserves ("#", "?", "%") are
    // encoded and come back decoded in the id.
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(QStringLiteral("app"));
    url.setPath(QLatin1Char('/') + normalised, QUrl::DecodedMode);
    return url.toString();
}

void VmAppSetting::update(VmAppSetting *other)
{
    if (!other)
        return;
    m_monitorModel = other->m_monitorModel;
    m_colorMode = other->m_colorMode;
    m_displayName = other->m_displayName;
    m_icon = other->m_icon;
    m_executableList = other->m_executableList;
    m_appType = other->m_appType;
}

void VmAppSetting::reset()
{
    m_monitorModel.clear();
    m_displayName.clear();
    m_icon.clear();
    m_executableList.clear();
    m_appType.clear();
    m_colorMode = ModeOff;
}

void VmAppSetting::checkAppExist()
{
    // Through the folders interface: the path is stored in lower case, and names a file only
    // through the drive mapping (a Windows path) or in the case it has on disk.
    const QString path = executable();
    if (!path.isEmpty() && !Os::folders().onDisk(path).isEmpty())
        return;
    m_appExist = false;
    emit appExistChanged();
}
