#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantMap>

// One installed program of the catalogue: a desktop program reached through a start-menu
// shortcut or a path, a packaged app, or a web target. It holds what the interface shows and
// what starting the program needs.
//
// Target forms: a local-file URL (desktop program), "uwp:<package full name>[?<app index>]"
// (packaged app), any other valid URL (web target). Icon forms: "image://app/" followed by a
// path (an absolute path keeps its leading '/': "image://app//usr/share/..."), or by
// "uwp:<package full name>"; the query items "i" (icon or app index, when above 0) and "v"
// (the version, when there is one).
class ProgramInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Internal class")

    Q_PROPERTY(Type type READ type NOTIFY typeChanged FINAL)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged FINAL)
    Q_PROPERTY(QString productName READ productName NOTIFY productNameChanged FINAL)
    Q_PROPERTY(QString publisherName READ publisherName NOTIFY publisherNameChanged FINAL)
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged FINAL)
    Q_PROPERTY(QUrl target READ targetUrl NOTIFY targetChanged FINAL)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged FINAL)
    Q_PROPERTY(QUrl icon READ iconUrl NOTIFY iconChanged FINAL)
    Q_PROPERTY(QString arguments READ arguments NOTIFY argumentsChanged FINAL)
    Q_PROPERTY(QString shell READ shell NOTIFY shellChanged FINAL)
    Q_PROPERTY(QUrl workingFolder READ workingDirUrl NOTIFY workingDirChanged FINAL)

public:
    enum Type { TypeNone = 0, TypeManaged = 1, TypeDesktop = 2, TypeWeb = 3 };
    Q_ENUM(Type)

    // How the arguments text is split into the items a program gets.
    enum ArgumentRules {
        WindowsRules,     // Windows command-line rules (OsCommandLine): metadata, registry
        DesktopEntryRules // the Exec rules of desktop entries (OsDesktopEntry)
    };

    static const QString ICON_PROVIDER;      // "app"
    static const QString SCHEME_DESKTOP_APP; // "file"
    static const QString SCHEME_MANAGED_APP; // "uwp"

    explicit ProgramInfo(QObject *parent = nullptr);

    // The program a shortcut's or desktop entry's target names: the target itself when it is
    // absolute (a Linux path, a drive or backslash path), else where it is installed
    // (VmProgramContext::appInstalledPath); empty when not found.
    static QString programPath(const QString &target);

    Type type() const { return m_type; }
    QString displayName() const { return m_displayName; }
    QString description() const { return m_description; }
    QString productName() const { return m_productName; }
    QString publisherName() const { return m_publisherName; }
    QString version() const { return m_version; }
    QString arguments() const { return m_arguments; }
    ArgumentRules argumentRules() const { return m_argumentRules; }
    QString workingDir() const { return m_workingDir; }
    QString shell() const { return m_shell; }
    QString linkFile() const { return m_linkFile; }
    QUrl targetUrl() const { return m_target; }
    QUrl iconUrl() const { return m_icon; }
    QUrl workingDirUrl() const;

    // The target's local path for a desktop program, else empty.
    QString desktopTarget() const;
    // The package full name of a packaged app, else empty.
    QString managedTarget() const;
    // The app's index in its package's app list; 0 for other types and unreadable queries.
    int managedTargetAppIndex() const;
    // Whether the desktop target is a file-system entry on this machine, and whether it is
    // one the user may run (looked up once per target).
    bool desktopTargetExists() const;
    bool isDesktopTargetExecutable() const;
    // The items of the arguments text by its rules.
    QStringList argumentItems() const;
    // The application id of a "flatpak run <id>" desktop program: the first item after "run"
    // that is not an option. Empty for every other entry.
    QString flatpakApplication() const;

    void setDisplayName(const QString &displayName);
    void setDescription(const QString &description);
    void setProductName(const QString &productName);
    void setPublisherName(const QString &publisherName);
    void setVersion(const QString &version);
    void setArguments(const QString &arguments, ArgumentRules rules = WindowsRules);
    void setWorkingDir(const QString &workingDir);
    void setShell(const QString &shell);
    void setTargetUrl(const QUrl &url);
    void setIconUrl(const QUrl &url);
    void setIconFile(const QString &path, int index = 0);
    void setDesktopTarget(const QString &path, bool withIcon);
    void setManagedTarget(const QString &id, int index);
    // What starting the entry runs when that is not the target with its arguments: a Wine
    // menu entry's Exec items, whose target is the Windows program Wine starts. Empty for
    // every other entry.
    void setCommand(const QStringList &command);

    // Fills the entry from a start-menu shortcut; false when it cannot be read, names no
    // program, or is not to be shown (hidden).
    bool loadFromLinkFile(const QString &path);
    // Fills the entry from a metadata object; false when it has no target of any kind.
    bool loadFromProperties(const QVariantMap &properties);

    // Starts the program; true when the start was requested. Never through a shell.
    Q_INVOKABLE bool launch();

signals:
    void typeChanged();
    void displayNameChanged();
    void productNameChanged();
    void publisherNameChanged();
    void descriptionChanged();
    void targetChanged();
    void versionChanged();
    void iconChanged();
    void argumentsChanged();
    void shellChanged();
    void workingDirChanged();

private:
    bool launchDesktop();
    bool launchWeb();
    bool launchManaged();
    // The local file behind the desktop target and what it is, looked up once.
    void lookUpTarget() const;

    Type m_type = TypeNone;
    QString m_displayName;
    QString m_description;
    QString m_productName;
    QString m_publisherName;
    QString m_version;
    QString m_arguments;
    QString m_workingDir;
    QString m_linkFile;
    QStringList m_command;
    QUrl m_target;
    QString m_desktopTarget; // desktopTarget, kept as the target is set
    QUrl m_icon;
    QString m_shell;
    ArgumentRules m_argumentRules = WindowsRules;

    mutable bool m_targetLookedUp = false;
    mutable bool m_targetExists = false;
    mutable bool m_targetExecutable = false;
};
