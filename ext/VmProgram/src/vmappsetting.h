#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One game or tool entry: this program, on this monitor model, gets this colour mode while
// it runs. The application keeps the entries the user configured; the detection library
// produces entries for the installed games and tools.
class VmAppSetting : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString monitorModel READ monitorModel NOTIFY monitorModelChanged)
    Q_PROPERTY(ColorMode colorMode READ colorMode NOTIFY colorModeChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY iconChanged)
    Q_PROPERTY(QString executable READ executable NOTIFY executableChanged)
    Q_PROPERTY(QStringList executableList READ executableList NOTIFY executableListChanged)
    Q_PROPERTY(QString appType READ appType NOTIFY appTypeChanged)
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY hasSelectedChanged)
    Q_PROPERTY(bool appExist READ appExist NOTIFY appExistChanged)
    Q_PROPERTY(bool ignoreExeFullPath READ ignoreExeFullPath NOTIFY ignoreExeFullPathChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileNameChanged)
    Q_PROPERTY(AppPlatform platform READ platform NOTIFY platformChanged)

public:
    // The program-wide colour-mode value. Both enums are stored as numbers in the entry file, which
    // may hold any int: a fixed underlying type keeps every such value defined.
    enum ColorMode : int {
        ModeStandard = 0,
        ModeFPS1 = 1,
        ModeFPS2 = 2,
        ModeFPS3 = 3,
        ModeRTS = 4,
        ModeGamer1 = 5,
        ModeGamer2 = 6,
        ModeGamer3 = 7,
        ModeMovie = 8,
        ModeOff = 9,
    };
    Q_ENUM(ColorMode)

    enum AppPlatform : int {
        Steam = 0,
        Epic = 1,
        Ubisoft = 2,
        Origin = 3,
        Riot = 4,
        WeGame = 5,
        None = 6
    };
    Q_ENUM(AppPlatform)

    enum AppType { Game = 0, Tool = 1 };
    Q_ENUM(AppType)

    explicit VmAppSetting(QObject *parent = nullptr, const QString &monitorModel = {},
                          ColorMode colorMode = ModeOff, const QString &displayName = {},
                          const QString &icon = {}, const QStringList &executableList = {},
                          const QString &appType = {});

    QString monitorModel() const { return m_monitorModel; }
    ColorMode colorMode() const { return m_colorMode; }
    QString displayName() const { return m_displayName; }
    QString icon() const { return m_icon; }
    QString executable() const;
    QStringList executableList() const { return m_executableList; }
    QString appType() const { return m_appType; }
    bool hasSelected() const { return m_hasSelected; }
    bool appExist() const { return m_appExist; }
    bool ignoreExeFullPath() const { return m_ignoreExeFullPath; }
    QString fileName() const { return m_fileName; }
    QString launcherName() const { return m_launcherName; }
    AppPlatform platform() const { return m_platform; }

    void setMonitorModel(const QString &monitorModel);
    void setColorMode(ColorMode colorMode);
    void setDisplayName(const QString &displayName);
    void setIcon(const QString &icon);
    void setAppType(const QString &appType);
    void setHasSelected(bool hasSelected);
    void setAppExist(bool appExist);
    void setIgnoreExeFullPath(bool ignoreExeFullPath);
    void setPlatform(AppPlatform platform);
    void setLauncherName(const QString &launcherName);
    void setExecutableList(const QStringList &list);
    void setExecutable(const QString &path);
    void setIconFile(const QString &path);

    // "image://app/" followed by an executable path ("image://app//games/x" for "/games/x"),
    // empty for an empty path.
    static QString getIconFilepath(const QString &path);
    // The executable that stands, beside the program that starts it, for an application that
    // runs in a sandbox of its own (a Flatpak application, started by "flatpak run <id>"): a
    // window of a process that runs as that application matches it.
    static QString sandboxExecutable(const QString &application);

    // Copies model, colour mode, name, icon, executables and kind from other, silently.
    void update(VmAppSetting *other);
    // Empties the entry (colour mode off), silently; platform, flags and file name stay.
    void reset();
    // Marks the entry missing when its executable is not on disk; never marks it back.
    void checkAppExist();

signals:
    void monitorModelChanged();
    void colorModeChanged();
    void displayNameChanged();
    void iconChanged();
    void executableChanged();
    void executableListChanged();
    void appTypeChanged();
    void hasSelectedChanged();
    void appExistChanged();
    void ignoreExeFullPathChanged();
    void fileNameChanged();
    void platformChanged();

private:
    void setFileName(const QString &fileName);

    AppPlatform m_platform = None;
    QString m_monitorModel;
    ColorMode m_colorMode;
    QString m_displayName;
    QString m_icon;
    QStringList m_executableList;
    QString m_appType;
    bool m_hasSelected = false;
    bool m_appExist = true;
    bool m_ignoreExeFullPath = false;
    QString m_fileName;
    QString m_launcherName;
};
