#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLocalServer;
class QLockFile;
class QQuickWindow;

// The program's start-up, its hand-over to an instance already running, and its shut-down.
// main() makes the application object (a QApplication) and runs runApplication with the
// main QML file; everything here runs on the application thread.

// The body of main: single-instance lock (or hand-over to the running instance), settings
// migration, environment, application context, QML engine with mainUrl as the main file,
// window, the local server for later instances, the event loop. appFolder is the application
// folder (the executable's in the program; tests give one of their own). Returns the exit
// code: the event loop's, 1 for a later instance and a main file without root object, 2 for
// a root object that is not a window. Without an application object it returns 1.
int runApplication(const QUrl &mainUrl, const QString &appFolder);

// The hand-over endpoint's name, "Prismlane".
const QString &appServerName();
// The per-user folder of the lock file and the hand-over endpoint: the user's runtime folder
// (XDG_RUNTIME_DIR, else Qt's private per-user one), the temporary folder only when neither
// can be had. A shared folder would let one user's program keep every other user's from
// starting.
QString instanceFolder();
// The single-instance lock: "<executable's base name>.lock" in the instance folder.
QString instanceLockPath();
// The hand-over endpoint: appServerName in the instance folder.
QString appServerPath();
// The hand-over message.
QByteArray appTriggerMessage();

// Takes the single-instance lock: one try of 100 ms. A copy started by a restart (its marker
// names the process holding the lock) waits a bounded time for that process to let go.
bool acquireInstanceLock(QLockFile &lock);
// A later instance: sends the hand-over message to the running one. Always 1, whether or not
// it arrived.
int handOverToRunningInstance();
// Listens for later instances on appServerPath, readable by this user only. An endpoint left
// by an instance that crashed is removed first, but only once a connect attempt found nobody
// listening there. False (after the warning "[MCCS] can not listen app trigger") when it
// cannot listen.
bool listenForLaterInstances(QLocalServer &server);
// A later instance connected: reads what it sends when data first arrives, at most 2 s later,
// and brings window to the front when that is exactly the hand-over message. Never blocks.
void onAppTriggered(QLocalServer *server, QQuickWindow *window);

// Whether the window stays hidden at start: the program was started at log-on (one of the
// command-line arguments is exactly autoStartArgument, which is not empty) and the user keeps
// such starts hidden (the setting "autoLaunchHide").
bool startsHidden(const QStringList &arguments, const QString &autoStartArgument,
                  bool autoLaunchHide);

// Checks the files of the settings store before anything opens them: when one is there but
// is no regular file (a FIFO, a folder) or far larger than a store ever is (4 MiB), the store
// of this run goes to a folder of its own (so the program runs on its defaults and never
// writes over that path) and the warning to log is returned; empty when all is well.
QString guardSettingsStore();
// Copies the settings store of the old organisation ("Velmar Corporation") into the current
// one, then empties the old one.
void migrateSettings();
// Makes "Archive" in the application folder and the setting-files folder
// (Context::settingFilesPath) and copies the preloaded setting files of ":/preload/" into it,
// never over a file already there.
void preloadSettingFiles();
