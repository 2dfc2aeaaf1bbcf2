#pragma once

#include <osfixture.h>
#include <qmlsingleton.h>
#include <sim/simmonitorbus.h>
#include <testhttpserver.h>

#include <QObject>
#include <QPointer>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QWindow>

#include <memory>

class QImage;
class QQmlEngine;
class X11TrayHost;
struct xcb_connection_t;

// What the interface's Quick Tests reach from QML as the singleton "TestSupport" of module
// "PrismlaneTest": the simulated computer (its manual clock, monitors, installed programs,
// desktop and processes), the settings store, the setting files, drops of files, the screenshots,
// the program's quit requests and its restarts. The program's online services talk to a test HTTP
// server on 127.0.0.1 (the geolocation service answers "DE", the update server "no update"), whose
// answers tests may script and whose requests they may look at. The application folder (with the
// setting files) and the simulated drives lie in folders of their own, removed at the end.
//
// The test run makes the one object (QuickTestMain::run) before any engine asks for it. The
// descriptions QML reads by their keys come back as a QVariant holding a map (an object in
// QML): Qt 6.4's qmllint takes the keys of a QVariantMap for missing properties.
class QuickTestSupport : public QObject, public QmlSingleton<QuickTestSupport>
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TestSupport)
    QML_SINGLETON
    Q_PROPERTY(int quitRequests READ quitRequests NOTIFY quitRequestsChanged)
    Q_PROPERTY(QString language READ language CONSTANT)

public:
    explicit QuickTestSupport(QObject *parent);
    ~QuickTestSupport() override;

    static QuickTestSupport *instance();

    void install();
    void attach(QQmlEngine *engine);

    int quitRequests() const { return m_quitRequests; }
    QString language() const;

    // Moves the manual clock: tasks of the program's dispatchers that become due run.
    Q_INVOKABLE void advance(int ms);
    // What the clock made due has run to its end: the update's and the announcements' tasks on
    // their dispatcher threads and the requests they sent (one sent by mistake has reached the
    // test server), and the results are delivered. False when that takes more than ten
    // seconds.
    Q_INVOKABLE bool settle();
    // Holds what asynchronous Loaders make: nothing of it is made until released, as on a
    // machine where it takes longer than the test waits.
    Q_INVOKABLE void holdIncubation();
    // Makes what was held, at once, and gives the making back to the engine's own controller.
    Q_INVOKABLE void releaseIncubation();
    // A fresh simulated computer without monitors.
    Q_INVOKABLE void resetWorld();
    // One display with a KX monitor of that model and product code; its index.
    Q_INVOKABLE int addMonitor(const QString &model, const QString &product);
    // The simulated monitor of that index (over all displays): a VCP code's current value,
    // a new current value, the next times its requests fail (times < 0: always; direction
    // "read", "write" or "both"), no failures any more, whether it answers DDC/CI at all,
    // and whether its picture is blanked.
    Q_INVOKABLE int vcp(int monitor, int code) const;
    Q_INVOKABLE void setVcp(int monitor, int code, int value);
    Q_INVOKABLE void failVcp(int monitor, int code, int times, const QString &direction);
    Q_INVOKABLE void clearFailures(int monitor);
    Q_INVOKABLE void setDdc(int monitor, bool answers);
    Q_INVOKABLE bool blanked(int monitor) const;
    // The values written successfully to a code of the monitor since the last clearCalls.
    Q_INVOKABLE QVariantList writes(int monitor, int code) const;
    Q_INVOKABLE void clearCalls();

    // The setting-files folder (emptied), a setting file written there as the program writes
    // them ("mode_3", the model, the "code:value;..." list), and plain bytes anywhere.
    Q_INVOKABLE QString settingFilesFolder() const;
    Q_INVOKABLE void clearSettingFiles();
    Q_INVOKABLE QString writeSettingFile(const QString &fileName, const QString &model,
                                         const QString &vcpList);
    Q_INVOKABLE QString writeFile(const QString &path, const QString &text);
    Q_INVOKABLE bool exists(const QString &path) const;
    // The names of the files in a folder, sorted.
    Q_INVOKABLE QStringList listFiles(const QString &folder) const;
    // A setting file read by python3's zlib (not the program's reader); empty when that
    // fails.
    Q_INVOKABLE QVariant readSettingFile(const QString &path) const;
    // A private folder of the test run (created).
    Q_INVOKABLE QString tempFolder(const QString &name) const;

    // Drags the local files over the window's point and drops them there, as the window
    // system does (QDragEnterEvent, QDragMoveEvent, QDropEvent): whether the drop was
    // accepted. Qt Quick Test cannot carry MIME data itself.
    Q_INVOKABLE bool dropFiles(QQuickWindow *window, qreal x, qreal y, const QStringList &paths);

    Q_INVOKABLE void clearSettings();
    Q_INVOKABLE void resetQuitRequests();
    // The test server: the URL of a path on it, an answer for a path, the requests a path has
    // seen since the last reset (which also restores the built-in answers), and one query item
    // of the index-th of them.
    Q_INVOKABLE QString serverUrl(const QString &path) const;
    Q_INVOKABLE void route(const QString &path, int status, const QString &body);
    // Answers the requests of path by the value of their query item name: answers maps a
    // value to {status, body}; a value it does not name gets the answer under "" (404
    // without one).
    Q_INVOKABLE void routeByQueryItem(const QString &path, const QString &name,
                                      const QVariantMap &answers);
    // Requests of path get no answer at all: the connection stays open and silent.
    Q_INVOKABLE void stall(const QString &path);
    Q_INVOKABLE void resetServer();
    Q_INVOKABLE int requestCount(const QString &path) const;
    Q_INVOKABLE QString requestQueryItem(const QString &path, int index, const QString &name) const;
    // Points the application folder at a fresh folder holding a stand-in of the program (a
    // file named like this executable), so that a self-update works on that; the stand-in's
    // path. resetWorld points it back.
    Q_INVOKABLE QString useApplicationFolderCopy();
    // The user's registry as the program has it on Linux (NativeRegistry, its file in a folder
    // of its own), so that auto start is the XDG autostart entry of the test's private
    // XDG_CONFIG_HOME; that entry's path (removed first). resetWorld puts the simulated
    // registry back.
    Q_INVOKABLE QString useNativeAutoStart();
    // The free space of the simulated computer's volumes, in bytes (plenty after resetWorld).
    Q_INVOKABLE void setFreeSpace(double bytes);
    // The programs the simulated world was asked to start (a restart starts one).
    Q_INVOKABLE int processStarts() const;
    // The web pages the interface asked the system to open, oldest first; clearOpenedUrls
    // forgets them. Nothing is opened for real.
    Q_INVOKABLE QStringList openedUrls() const { return m_openedUrls; }
    Q_INVOKABLE void clearOpenedUrls() { m_openedUrls.clear(); }
    // The toasts shown, oldest first: each {text, buttonText, link}.
    Q_INVOKABLE QVariantList toasts() const;
    // The keys and values of an enum of the object's type, a QML document's own enums among
    // them; empty when the type has no enum of that name. QML cannot list an enum itself.
    Q_INVOKABLE QVariantMap enumValues(QObject *object, const QString &enumName) const;

    // The copies of the program a restart started (simulated starts of its executable).
    Q_INVOKABLE int restarts() const;
    // The current picture mode (VCP 0xDC) of a simulated monitor.
    Q_INVOKABLE int pictureMode(int monitor) const;

    // Installed programs of the simulated computer, found by the next scan of the program
    // catalogue: a game known through its launcher's uninstall entry (Battle.net), and a
    // program of the common start menu (its program file is made, executable).
    Q_INVOKABLE void addInstalledGame(const QString &name, const QString &windowsPath);
    Q_INVOKABLE void addStartMenuProgram(const QString &name, const QString &windowsPath);
    // Where the simulated computer keeps the common start menu's desktop entries (made).
    Q_INVOKABLE QString startMenuFolder() const;
    // Scans the catalogue (starting it the first time) and waits until it publishes.
    Q_INVOKABLE bool scanPrograms();
    // A program file in a folder of this test (made executable or not); its path.
    Q_INVOKABLE QString makeProgramFile(const QString &name, bool executable);
    // Removes a file (a linked program that went).
    Q_INVOKABLE bool removeFile(const QString &path);
    // Removes a folder with what it holds; true also where there was none.
    Q_INVOKABLE bool removeFolder(const QString &path);
    // The user's home folder.
    Q_INVOKABLE QString homeFolder() const;
    // Removes the setting-files folder: the game and tool entries are gone.
    Q_INVOKABLE void removeSettingFiles();

    // A simulated process of that program file with a window, brought to the front (an
    // activation the desktop reports); the window's id.
    Q_INVOKABLE double startProgram(const QString &imagePath, const QString &title);
    // The window goes, the program's process ends.
    Q_INVOKABLE void endProgram(double window);
    // The name of the window manager (_NET_WM_NAME of its check window): "Openbox", "Xfwm4";
    // empty without one.
    Q_INVOKABLE QString windowManagerName() const;
    // Hands the window to the program's context as its main window, as the start-up does
    // (Context.setWindow): hidden, it gives up its scene graph and graphics.
    Q_INVOKABLE void handToContext(QQuickWindow *window);
    // Saves the window's picture as <build folder>/screenshots/<language>/<name>.png; the
    // path, or empty when the window could not be grabbed.
    Q_INVOKABLE QString grab(QQuickWindow *window, const QString &name);
    // The same for the whole screen (the window manager's frames, panels, the widget file
    // dialogs, and the windows under them).
    Q_INVOKABLE QString grabScreen(const QString &name);
    // The same once the screen's picture has stopped changing (for half a second, within some
    // seconds): GTK's dialog draws and lays itself out over several frames after it shows.
    Q_INVOKABLE QString grabSettledScreen(const QString &name);
    // The names in a zip archive as python3's zipfile reads them; undefined when it cannot.
    Q_INVOKABLE QVariant zipEntries(const QString &path) const;

    // The X11 desktop of the tests on the xcb platform (quicktestsupport_x11.cpp); empty
    // results elsewhere. A window as the X server and the window manager have it: {id, title
    // (_NET_WM_NAME), transientFor (WM_TRANSIENT_FOR, 0 for none), modal (_NET_WM_STATE_MODAL),
    // x, y, width, height (on the screen), wmClass (WM_CLASS: instance, class), iconSizes (of
    // the pictures of _NET_WM_ICON, each [width, height]), state (WM_STATE as the window manager
    // set it: "normal", "iconic" or "withdrawn"), viewable (mapped), hidden
    // (_NET_WM_STATE_HIDDEN)}. The window the window manager has made active
    // (_NET_ACTIVE_WINDOW on the root window), and that of a Qt window.
    Q_INVOKABLE QVariant activeX11Window() const;
    Q_INVOKABLE QVariant x11Window(QWindow *window) const;
    // Asks the window manager to bring the window to the front, as a click on its task bar
    // entry does (_NET_ACTIVE_WINDOW from a pager); a minimised one comes back.
    Q_INVOKABLE bool activateFromTaskBar(QWindow *window) const;
    // How much of what the window draws (its scene as it is now, where opaque) the screen
    // shows in its place, from 0 to 1: the share of those pixels that the picture the X server
    // has there (the root window's image, with what a compositor puts on the screen) shows alike
    // (each channel within 24 of 255). A window whose frame never reached the screen shows black
    // there, or what lies below it. -1 where either picture cannot be had. With a name, the
    // screen's picture is also saved as a screenshot.
    Q_INVOKABLE double drawnOnScreen(QQuickWindow *window, const QString &name = QString()) const;
    // Asks the window manager to close the window, as a task bar's "Close" does
    // (_NET_CLOSE_WINDOW from a pager): the window manager sends it WM_DELETE_WINDOW.
    Q_INVOKABLE bool closeFromTaskBar(QWindow *window) const;
    // A notification area (X11TrayHost) started by the test, as when the desktop's panel has
    // one; stopTrayHost takes it away and waits until Qt has seen it go. The icon windows that
    // asked it to dock so far.
    Q_INVOKABLE bool startTrayHost();
    Q_INVOKABLE bool stopTrayHost();
    Q_INVOKABLE int trayDockRequests();

    // The program's notification-area icon (an MCCSTrayIcon) as the desktop shows it: whether
    // it is shown, the texts of its menu ("" for a separator), the activation the desktop
    // reports for a click on it (reason: MCCSTrayIcon.Reason), and an item of its menu chosen
    // with the mouse, the menu opened for it on the screen (false when no item has that text);
    // with a screenshot name, a picture of the screen with the menu open.
    Q_INVOKABLE bool trayIconShown(QObject *trayIcon) const;
    Q_INVOKABLE QStringList trayMenuTexts(QObject *trayIcon) const;
    Q_INVOKABLE void activateTrayIcon(QObject *trayIcon, int reason);
    Q_INVOKABLE bool chooseFromTrayMenu(QObject *trayIcon, const QString &text,
                                        const QString &screenshot = QString());
    // A panel along the "top" or "bottom" edge of the screen, thickness pixels, as a
    // desktop's panel is: a dock window that reserves its strip (_NET_WM_STRUT_PARTIAL). True
    // once the window manager has taken the strip off the screen's available area.
    // removePanels takes every panel away again, likewise.
    Q_INVOKABLE bool addPanel(const QString &edge, int thickness);
    Q_INVOKABLE bool removePanels();

    // Qt's widget file dialog that is open (where the desktop has no file dialog of its own):
    // {title, id (its X11 window), acceptText, rejectText, fileName (the file name field),
    // nameFocused (whether that field has the keyboard), folder, nameFilters,
    // selectedNameFilter, windowColor (its palette's window colour)}; empty when none is open.
    Q_INVOKABLE QVariant fileDialog() const;
    // Types text as the keyboard does into the open file dialog's file name field, which must
    // have the focus (within a few seconds), replacing what it held; false when it does not get
    // the focus.
    Q_INVOKABLE bool typeInFileDialog(const QString &text);
    // Clicks the open file dialog's accept button ("Open", "Save"); a list of completions that
    // typing opened is dismissed first (Escape), as it covers the button.
    Q_INVOKABLE bool acceptFileDialog();
    // From now on, the folders that the open file dialog (for its lists and its completion)
    // has read to the end, oldest first.
    Q_INVOKABLE void watchFileDialogFolders();
    Q_INVOKABLE QStringList fileDialogFoldersRead() const { return m_foldersRead; }
    // The size the open file dialog's list gives a file in it ("7.04 KiB"); empty when it lists
    // no such file.
    Q_INVOKABLE QString fileDialogSize(const QString &path) const;
    // The text a part of the open file dialog paints, as Qt lays it out and a user reads it:
    // {width, height (the part's), lines: [{text (the line's characters from left to right on
    // the screen), x, width (where it lies in the part)}, ...] from the top line down}. The part
    // is a child's object name ("fileTypeCombo", "lookInCombo", "treeView"), "acceptButton" or
    // "rejectButton"; empty for a part that does not show.
    Q_INVOKABLE QVariant fileDialogText(const QString &part) const;

    // The keyboard and the mouse as the X server has them (XTest), for what must come the way a
    // user's input comes: to the window with the X input focus, or to whatever window lies under
    // the pointer, a pop-up's grab included. Each returns once the X server has taken the
    // events (Qt gets them later); false where there is no X server with XTest, or a character
    // has no key on its keyboard. Text is typed a key at a time (with Shift where the character
    // needs it); a key is named as X names its keysym ("Return", "Escape", "Tab", "space",
    // "Left", "Right", "Up", "Down", "Home", "End", "F4", "a"), with "Control+", "Shift+" or "Alt+"
    // before it for a held modifier; the click goes to the middle of the item.
    Q_INVOKABLE bool typeThroughX(const QString &text);
    Q_INVOKABLE bool pressThroughX(const QString &key);
    Q_INVOKABLE bool clickThroughX(QQuickItem *item);
    // The pointer moved to a point of the screen, and the left button pressed (down) or
    // released where the pointer is.
    Q_INVOKABLE bool moveThroughX(qreal x, qreal y);
    Q_INVOKABLE bool mouseButtonThroughX(bool down);
    // Returns once the window manager has dealt with everything the X server sent it before
    // (the input above among it): it answers a request of its own (_NET_REQUEST_FRAME_EXTENTS)
    // after them. False when it does not answer within some seconds.
    Q_INVOKABLE bool windowManagerSynced();
    // The program's pop-up windows on the screen (mapped override-redirect windows, as a
    // completion list or a menu is), each described as x11Window describes a window.
    Q_INVOKABLE QVariantList x11Popups() const;

signals:
    void quitRequestsChanged();

private slots:
    // The URL handler of the web schemes.
    void recordOpenedUrl(const QUrl &url);

private:
    static QuickTestSupport *s_instance;

    SimMonitorBus &bus() const;
    // Saves a picture as <build folder>/screenshots/<language>/<name>.png: its path, or empty.
    static QString saveScreenshot(const QImage &picture, const QString &name);

    OsFixture m_os;
    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<QQmlIncubationController> m_heldIncubation;
    QQmlIncubationController *m_engineIncubation = nullptr;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_applicationFolder;
    std::unique_ptr<QTemporaryDir> m_registryFolder;
    QTemporaryDir m_appFolder;
    QTemporaryDir m_drives;
    QTemporaryDir m_files;
    bool m_scanStarted = false;
    int m_quitRequests = 0;
    QStringList m_openedUrls;
    // The panels' own connection to the X server, and their windows.
    xcb_connection_t *m_panelConnection = nullptr;
    QList<quint32> m_panels;
    std::unique_ptr<X11TrayHost> m_trayHost;
    // The connection the XTest input goes through, and its window for asking the window
    // manager.
    xcb_connection_t *m_inputConnection = nullptr;
    quint32 m_syncWindow = 0;
    QMetaObject::Connection m_folderWatch;
    QStringList m_foldersRead;
};

namespace QuickTestMain {

// The body of every interface Quick Test's main: the program's environment on a manual clock
// and a simulated world, module "PrismlaneTest", the import path "qrc:///qml"; fails the run on
// any QML warning. widgets: the application object is a QApplication (the tray needs it).
int run(int argc, char **argv, const char *name, const char *sourceDir, bool widgets);

} // namespace QuickTestMain
