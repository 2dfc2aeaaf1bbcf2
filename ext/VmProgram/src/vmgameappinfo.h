#pragma once

#include "vmappsetting.h"

#include <QObject>
#include <QStringList>

// One game as a launcher scanner sees it: a known game of the built-in list, or an installed
// game found in the registry or in a launcher's own files.
class VmGameAppInfo : public QObject
{
    Q_OBJECT

public:
    // The platform values of the entries made from games (VmGameAppInfo::Steam and so on).
    using AppPlatform = VmAppSetting::AppPlatform;
    using enum VmAppSetting::AppPlatform;

    explicit VmGameAppInfo(QObject *parent = nullptr);
    VmGameAppInfo(QObject *parent, const QString &name, const QString &clientIcon,
                  const QString &executable, const QString &appId, const QString &installDir);

    QString name() const { return m_name; }
    QString clientIcon() const { return m_clientIcon; }
    QStringList executableList() const { return m_executableList; }
    QString executable() const;
    QString appId() const { return m_appId; }
    QString installDir() const { return m_installDir; }
    AppPlatform platform() const { return m_platform; }
    bool ignoreExeFullPath() const { return m_ignoreExeFullPath; }

    void setName(const QString &name) { m_name = name; }
    void setClientIcon(const QString &clientIcon) { m_clientIcon = clientIcon; }
    void setAppId(const QString &appId) { m_appId = appId; }
    void setInstallDir(const QString &installDir) { m_installDir = installDir; }
    void setExecutableList(const QStringList &list) { m_executableList = list; }
    void setExecutable(const QString &path) { m_executableList = QStringList{path}; }
    void setIgnoreExeFullPath(bool ignore) { m_ignoreExeFullPath = ignore; }
    void setPlatform(AppPlatform platform) { m_platform = platform; }

private:
    QString m_name;
    QString m_clientIcon;
    QStringList m_executableList;
    QString m_appId;
    QString m_installDir;
    AppPlatform m_platform = None;
    bool m_ignoreExeFullPath = false;
};
