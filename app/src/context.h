#pragma once

#include <qmlsingleton.h>
#include <vmappsetting.h>
#include <xcorecontext.h>

#include <QJsonObject>
#include <QList>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

#include <memory>

class MonitorBusyHold;
struct ContextPrivate;

// The application's context: the framework context with what the program adds to it. The
// one instance is what XCoreContext::instance returns once installFactory has run; QML sees
// it as the singleton "Context".
//
// It owns the user's game and tool entries (the file "appSettings"), the memory of which
// setting file went into which gamer slot (the file "importSettings"), both in the
// setting-files folder "SettingFiles", the helpers around that folder, log export and a few
// diagnostics, the system toasts (through the os notifier) and the monitor-busy flag.
//
// Auto game mode: once the shell hook is registered, every window activation the desktop
// reports starts a foreground check on the worker thread "background". The check looks up the
// program in front among the game entries of the current monitor model, then among the WeGame
// window titles, then among the tool entries, and switches every monitor of that model to the
// entry's colour mode (or back to the desktop colour mode) through the monitor manager. The
// process of a recognised game is watched; its end is reported and leads to another check.
//
// It lives on the application thread: every invokable runs there, unless said otherwise.
class Context : public XCoreContext, public QmlSingleton<Context>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(VmAppSetting::ColorMode desktopColorMode READ desktopColorMode WRITE
                   setDesktopColorMode NOTIFY desktopColorModeChanged)
    Q_PROPERTY(bool isRTLLayout READ isRTLLayout CONSTANT)
    Q_PROPERTY(QQmlListProperty<VmAppSetting> gameAppSettings READ gameAppSettingsProperty NOTIFY
                   gameAppSettingsChanged)
    Q_PROPERTY(QQmlListProperty<VmAppSetting> toolAppSettings READ toolAppSettingsProperty NOTIFY
                   toolAppSettingsChanged)
    Q_PROPERTY(bool isGameRunning READ isGameRunning NOTIFY isGameRunningChanged)
    Q_PROPERTY(QString displayLanguage READ displayLanguage CONSTANT)
    Q_PROPERTY(bool dataCollectionAgreed READ dataCollectionAgreed WRITE setDataCollectionAgreed
                   NOTIFY dataCollectionAgreedChanged FINAL)
    Q_PROPERTY(
        Membership membership READ membership WRITE setMembership NOTIFY membershipChanged FINAL)
    // isMonitorBusy for bindings: the interface disables what would start another monitor
    // sequence meanwhile. Its signal comes on the application thread, whoever changed it, and
    // its value changes with the signal: what reads it never runs ahead of what is bound to it.
    Q_PROPERTY(bool monitorBusy READ monitorBusyShown NOTIFY monitorBusyChanged FINAL)

public:
    enum Membership {
        MemberUnknown = 0,
        MemberGuest = 1,
    };
    Q_ENUM(Membership)

    ~Context() override;

    // Makes XCoreContext::instance create a Context. Once per process, before anything asks
    // for the instance; a second call does nothing.
    static void installFactory();
    // A new context without parent: what the factory makes. Tests make their own with it.
    static Context *createContext();
    // The framework context seen as the application's (installing the factory when nothing
    // has yet). Any thread.
    static Context *instance();

    // The folder of the setting files, without a separator at the end: "SettingFiles" in the
    // application folder, or in the user's data folder where chooseSettingFilesFolder found the
    // application folder unwritable. Neither created nor checked here. Any thread.
    static QString settingFilesPath();
    // Decides once at start-up where the setting files live: a probe write where they are
    // written (the application's "SettingFiles", else the application folder). Where that
    // fails, the user's data folder ("Velmar/Arcwell/SettingFiles") holds them, copied once
    // from the application folder's when the data folder has none yet. Returns the folder.
    static QString chooseSettingFilesFolder();
    // Removes the files a self-update leaves in the application folder, when they are there:
    // the program it moved aside and a private copy of an update not put in place.
    static void removeUpdateTempFile();
    // The first free file name for path's file in path's folder: the name itself, then
    // "base(1).suffix" up to "base(499).suffix"; empty when all are taken.
    static QString uniqueFileName(const QString &path);
    // Right-to-left when the system locale ("language_territory") is Arabic, otherwise when
    // the language setting is "ar".
    static bool isRightToLeft(const QString &systemLocaleName, const QString &language);

    VmAppSetting::ColorMode desktopColorMode() const { return m_desktopColorMode; }
    void setDesktopColorMode(VmAppSetting::ColorMode mode);
    bool isRTLLayout() const;
    QList<VmAppSetting *> gameAppSettings() const { return m_gameAppSettings; }
    QList<VmAppSetting *> toolAppSettings() const { return m_toolAppSettings; }
    bool isGameRunning() const { return m_isGameRunning; }
    QString displayLanguage() const { return m_displayLanguage; }
    bool dataCollectionAgreed() const { return m_dataCollectionAgreed; }
    void setDataCollectionAgreed(bool agreed);
    Membership membership() const { return m_membership; }
    void setMembership(Membership membership);
    // The gamer-slot memory as last loaded or saved, monitors not connected now included.
    QJsonObject importSettingsObject() const { return m_importSettingsObject; }

    // The two settings of the start at log-on, read by the start-up and by the interface, each
    // with its key and default here: "autoLaunch" (start at log-on) and "autoLaunchHide" (such
    // a start keeps the window hidden), both true by default.
    Q_INVOKABLE bool autoLaunch() const;
    Q_INVOKABLE void setAutoLaunch(bool on);
    Q_INVOKABLE bool autoLaunchHide() const;
    Q_INVOKABLE void setAutoLaunchHide(bool on);
    // "focusMode" (default false), read at every foreground check and by the interface: while
    // a linked game runs, the other linked applications do not switch the colour mode.
    Q_INVOKABLE bool focusMode() const;
    Q_INVOKABLE void setFocusMode(bool on);

    // The start at log-on, once the licence is accepted: the interface calls this at every
    // start that gets past the licence (and right after "Agree"). With the setting
    // "autoLaunch" (default true) on, the log-on entry is written anew, so a program that was
    // moved is found again; with it off, an entry is left as it is. Nothing before: a program
    // whose licence was never accepted does not start at log-on.
    Q_INVOKABLE void applyAutoLaunch();

    // --- setting-files folder and file helpers (context_files.cpp) ---------------------------
    // Copies the setting file (a file URL) into the setting-files folder under a free name.
    Q_INVOKABLE void addMccs(const QString &filename);
    Q_INVOKABLE QString getSWVersion() const { return m_swVersion; }
    // Negative, 0 or positive as newVersion is lower than, equal to or higher than
    // currentVersion.
    Q_INVOKABLE int compareVersion(const QString &newVersion, const QString &currentVersion) const;
    // The setting-files folder, created when missing.
    Q_INVOKABLE QUrl getDefaultSettingFilesPath() const;
    // The user's download folder as a URL of its path text (not a file URL).
    Q_INVOKABLE QUrl getDownloadPath() const;
    // url (a relative path) inside the folder baseurl.
    Q_INVOKABLE QUrl resolveUrl(const QString &url, const QString &baseurl) const;

    // --- gamer-slot memory (context_entries.cpp) ---------------------------------------------
    // Keys (monitor index + 1) * slot (24 to 26), values the file names, for the monitors
    // connected now.
    Q_INVOKABLE void saveImportSettings(const QJsonObject &connectedMonitorSettings);
    Q_INVOKABLE QJsonObject loadImportSettings();

    // --- game and tool entries (context_entries.cpp) -----------------------------------------
    Q_INVOKABLE void addNewAppSetting(const QVariantMap &props);
    Q_INVOKABLE void addNewAppSetting() { addNewAppSetting(QVariantMap()); }
    Q_INVOKABLE void editAppSetting(const QVariantMap &props);
    Q_INVOKABLE void editAppSetting() { editAppSetting(QVariantMap()); }
    Q_INVOKABLE void deleteAppSetting(const QString &exectuable, const QString &modelName);
    Q_INVOKABLE void loadAppSettings();
    Q_INVOKABLE bool isDuplicateExe(const QString &executable, const QString &appType) const;

    // The interface's hold of the monitors, set while one of its monitor operations runs: no
    // automatic colour-mode check starts meanwhile. Clearing it frees only what the interface
    // holds: a foreground check's own colour switches hold the monitors until that check
    // ends. Set and read from any thread.
    Q_INVOKABLE void setMonitorBusy(bool busy);
    // The same hold, for the colour switches the user starts (MCCSMonitorManager).
    MonitorBusyHold &interfaceBusy();
    // Whether anyone holds the monitors.
    Q_INVOKABLE bool isMonitorBusy() const;
    // The property's value: isMonitorBusy as the application thread last heard of it.
    bool monitorBusyShown() const { return m_monitorBusyShown; }

    // --- auto game mode (context_gamemode.cpp) -----------------------------------------------
    // Starts (stops) reporting the desktop's window activations to auto game mode. The
    // desktop reports every activation, so the window only stands for the program.
    Q_INVOKABLE void registerHookFunction(QWindow *targetWindow);
    Q_INVOKABLE void unregisterHookFunction(QWindow *targetWindow);
    // Auto game mode works on that monitor model from now on; a check follows (after the one
    // running, if any) that also writes the desktop colour mode when nothing configured is in
    // front. The monitors the interface holds busy are handed to that check, whose end frees
    // them.
    Q_INVOKABLE void syncColorMode(const QString &monitorModel);
    // Switches the monitors of that model on the thread pool; changes no auto-game-mode state.
    Q_INVOKABLE void setColorMode(const QString &model, VmAppSetting::ColorMode colorMode);
    // No monitor model: later checks end at once.
    Q_INVOKABLE void resetMonitorModel();
    // The program's end, as the notification-area menu's "Exit" asks for it and as a request
    // to end from outside (a signal, a later start with "--quit") has it: auto game mode stops
    // switching (resetMonitorModel), then the event loop ends delayMs later, or at once for 0.
    Q_INVOKABLE void endProgram(int delayMs = 0);

    // --- log export and diagnostics (context_files.cpp) --------------------------------------
    // Packs the log folder into the zip file folderPath (a full path) on the thread pool;
    // exportLogFinished follows on success.
    Q_INVOKABLE void exportLog(const QString &folderPath);
    // The processor name, or empty. Blocks for up to 30 s.
    Q_INVOKABLE QString getCPUInfo() const;
    // Writes the auto-start entries of the user's Run key into the log.
    Q_INVOKABLE static void printAutoStartReg();
    // The map as compact JSON text, every value as a string; empty for an empty map.
    Q_INVOKABLE QString toJsonString(const QVariantMap &props) const;
    Q_INVOKABLE QString toJsonString() const { return toJsonString(QVariantMap()); }

    // --- toasts -------------------------------------------------------------------------------
    Q_INVOKABLE void showToast(const QString &message, const QString &buttonText, const QUrl &link,
                               bool autoDismiss);
    Q_INVOKABLE void showToast(const QString &message, const QString &buttonText, const QUrl &link);
    Q_INVOKABLE void showToast(const QString &message, bool autoDismiss);
    Q_INVOKABLE void showToast(const QString &message);
    // The toast's XML (the one-text template): the message, a button opening link when link
    // is a valid http or https URL, and the long duration unless autoDismiss.
    static QString toastXml(const QString &message, const QString &buttonText, const QUrl &link,
                            bool autoDismiss);

    // --- URL and file helpers (context_files.cpp) --------------------------------------------
    // The first existing selector variant ("dir/+selector/name") of url in the order of
    // customSelectors, else url; with no selectors the framework's file selection.
    Q_INVOKABLE QUrl urlSelect(const QUrl &url, const QStringList &customSelectors);
    Q_INVOKABLE QUrl urlSelect(const QUrl &url) { return XCoreContext::urlSelect(url); }
    // Makes the local file writable for its owner and deletes it.
    Q_INVOKABLE bool urlDeleteFile(const QUrl &url);
    // Whether url names a program the user may link: a name ending in ".exe" (any case), or an
    // existing file the user may execute (this platform's programs have no suffix).
    Q_INVOKABLE bool isExecutableFile(const QUrl &url) const;

signals:
    void displayResolutionChanged();
    void gameAppSettingsChanged();
    void toolAppSettingsChanged();
    void exportLogFinished(const QString &filePath);
    void colorModeChanged(const QString &monitorModel, VmAppSetting::ColorMode colorMode);
    void desktopColorModeChanged();
    void isGameRunningChanged();
    void gameAppStatusChanged(VmAppSetting::ColorMode colorMode, const QString &fileName,
                              int duration, bool start);
    void dataCollectionAgreedChanged();
    void membershipChanged();
    void checkForegroundAppCompleted();
    void monitorBusyChanged();

private:
    friend struct ContextPrivate;

    explicit Context(QObject *parent);

    // The factory XCoreContext::instance runs under its creation lock. (Not named create:
    // that name is the QML singleton's.)
    static XCoreContext *frameworkFactory();

    QQmlListProperty<VmAppSetting> gameAppSettingsProperty();
    QQmlListProperty<VmAppSetting> toolAppSettingsProperty();
    void saveAppSettings();
    // Tells the program catalogue that the installed program with that executable is (or is
    // no longer) linked, so its lists mark it.
    void updateInstalledAppListStatus(const QString &executable, bool isGame, bool selected);
    void showWindowsToast(const QString &message, const QString &buttonText, const QUrl &link,
                          bool autoDismiss);
    // The property isGameRunning, with its signal when it changes. Application thread.
    void setGameRunning(bool running);
    // After the busy flag may have changed: monitorBusyChanged when it did, on the
    // application thread. Any thread.
    void noteMonitorBusy();

    QString m_swVersion = QStringLiteral("NA");
    VmAppSetting::ColorMode m_desktopColorMode = VmAppSetting::ModeOff;
    QList<VmAppSetting *> m_gameAppSettings;
    QList<VmAppSetting *> m_toolAppSettings;
    VmAppSetting m_currentAppSetting;
    VmAppSetting m_boundGameSetting;
    bool m_isGameRunning = false;
    // The busy state monitorBusyChanged last told. Application thread.
    bool m_monitorBusyShown = false;
    QString m_displayLanguage;
    QJsonObject m_importSettingsObject;
    bool m_dataCollectionAgreed = false;
    Membership m_membership = MemberUnknown;
    std::unique_ptr<ContextPrivate> d;
};
