#pragma once

#include <osfileops.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QImage;
class QLocalServer;
class QLockFile;
class QQuickWindow;

// The program's start-up, its hand-over to an instance already running, and its shut-down.
// main() makes the application object (a QApplication) and runs runApplication with the
// main QML file; everything here runs on the application thread.

// The body of main: single-instance lock (or hand-over to the running instance), settings
// migration, environment, application context, QML engine with mainUrl as the main file,
// window, the local server for later instances, the event loop. appFolder is the application
// folder (the executable's in the program; tests give one of their own). SIGTERM, SIGINT and
// SIGHUP end the program as "Exit" does (requestProgramEnd). Returns the exit code: the event
// loop's, 0 for an end asked for during the start-up, 1 for a later instance and a main file
// without root object, 2 for a root object that is not a window. Without an application object
// it returns 1.
int runApplication(const QUrl &mainUrl, const QString &appFolder);

// What a desktop knows the program by: its desktop file (programDesktopFileName, so that a
// task bar groups its windows) and its icon, which every window shows. Needs the application
// object. The second form takes the icon's picture read already (a null image: read here).
void setProgramIdentity();
void setProgramIdentity(const QImage &icon);
// The name of the desktop file the installation lays out (without ".desktop"): "Prismlane".
QString programDesktopFileName();

// The hand-over endpoint's name, "Prismlane".
const QString &appServerName();

// The per-user folder of the lock file and the hand-over endpoint.
struct InstanceFolder
{
    // Empty when no folder of this user's own can be had: the program then starts without a
    // lock and without a listener.
    QString path;
    // For the log and standard error, when it is not the runtime folder: where the lock and
    // the endpoint went instead, or why there are none.
    QString note;
};
// The user's runtime folder (XDG_RUNTIME_DIR, else Qt's private per-user one). Where Qt
// refuses it (another user made it, it is a link or open to others), "Prismlane" in the user's
// cache folder ($XDG_CACHE_HOME, else ~/.cache), made for this user alone and checked as well.
// Never a shared folder: what another user makes or holds there would decide whether the
// program starts and whom it hands over to. make: the cache folder is made when missing.
InstanceFolder findInstanceFolder(bool make = true);
// findInstanceFolder's path.
QString instanceFolder();
// The single-instance lock: "<executable's base name>.lock" in folder.
QString instanceLockPath(const QString &folder = instanceFolder());
// The hand-over endpoint: appServerName in folder.
QString appServerPath(const QString &folder = instanceFolder());
// Makes room at path for what belongs there (kind: File for the lock, Socket for the
// endpoint): anything else found there (a folder, a link, a FIFO) is moved aside to
// "<path>.bad". False when it cannot be; the start then goes on without it. *note gets the
// log line when something was found.
bool clearInstancePath(const QString &path, OsFileOps::EntryKind kind, QString *note);
// The hand-over message.
QByteArray appTriggerMessage();
// The message of a later start with "--quit": the running instance ends.
QByteArray appQuitMessage();
// The command-line argument that asks the running instance to end: "--quit".
QString quitArgument();
// Whether one of the arguments (after the program's name) is exactly quitArgument.
bool asksToQuit(int argc, const char *const *argv);
// A start with "--quit", before any other step: sends appQuitMessage to the running instance
// and starts nothing. 0 once the message is written to it, 1 when there is none to reach (or
// it took nothing for 30 s). Needs an application object (no window system).
int askRunningInstanceToQuit(const QString &endpoint);
int askRunningInstanceToQuit();
// A request to end from outside the interface (a signal, a later start's "--quit"): why is
// logged once, and the program ends as "Exit" has it, at once (Context::endProgram); one that
// comes during the start-up ends it before its event loop runs.
void requestProgramEnd(const QString &why);
// Whether an end was asked for (requestProgramEnd or a signal, OsEndSignals) since the start.
bool programEndRequested();

// Takes the single-instance lock: one attempt of 100 ms (on Os::clock), made of short tries,
// each in turn with the other instances' steps on the lock file (OsFileOps::FolderLock on the
// lock's folder, not held while it sleeps on Os::sleeper between tries). A copy started by a
// restart (its marker names the process holding the lock) waits 5 s in all for that process to
// let go.
bool acquireInstanceLock(QLockFile &lock);
// A later instance: sends the hand-over message to the running one. Always 1, whether or not
// it arrived.
int handOverToRunningInstance(const QString &endpoint = appServerPath());
// Listens for later instances at endpoint, readable by this user only. An endpoint left by an
// instance that crashed is removed first, but only once a connect attempt found nobody
// listening there; anything else there is moved aside (clearInstancePath). False (after the
// warning "[MCCS] can not listen app trigger") when it cannot listen.
bool listenForLaterInstances(QLocalServer &server, const QString &endpoint = appServerPath());
// A later instance connected: reads what it sends when data first arrives, at most 2 s later,
// and brings window to the front when that is exactly the hand-over message, or ends the
// program (requestProgramEnd) when it is exactly the quit message. Never blocks.
void onAppTriggered(QLocalServer *server, QQuickWindow *window);

// Whether the window stays out of sight at start (hidden in the notification area, minimised
// where the desktop has none): the program was started at log-on (one of the
// command-line arguments is exactly autoStartArgument, which is not empty) and the user keeps
// such starts hidden (the setting "autoLaunchHide").
bool startsHidden(const QStringList &arguments, const QString &autoStartArgument,
                  bool autoLaunchHide);

// Checks the files of the settings store before anything opens them: when one is there but
// is no regular file (a FIFO, a folder) or far larger than a store ever is (4 MiB), the store
// of this run goes to a folder of its own (so the program runs on its defaults and never
// writes over that path) and the warning to log is returned; empty when all is well. Of a
// store that is merely too large, the program's own settings are read into that of this run.
QString guardSettingsStore();
// Keeps the current settings store open for the run (OsSettingsFormat::keepOpen), copies the
// settings store of the old organisation ("Velmar Corporation") into it, then empties the old
// one.
void migrateSettings();
// Makes "Archive" in the application folder and the setting-files folder
// (Context::settingFilesPath) and copies the preloaded setting files of ":/preload/" into it,
// never over a file already there.
void preloadSettingFiles();
