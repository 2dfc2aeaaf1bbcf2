#pragma once

#include <osdesktop.h>
#include <osfixture.h>
#include <sim/simmonitorbus.h>

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

class Context;

// The program started for an app test: the start-up of runApplication (startup.cpp), in its
// order, over a simulated computer (OsFixture). Hold one in the test object; in initTestCase
// QVERIFY(m_app.start()), in init() m_app.reset(). Link the CMake target appfixture.
//
// install() lays the computer out, as the machine is there before the program starts:
//   1. an application folder of its own (appFolder, a temporary folder: the program's files
//      never go beside the test executable, which several runs share), given to
//      XPlatform::setApplicationPath;
//   2. a fresh simulated computer (os: manual clock, recording sleeper, empty SimWorld).
// Call it before start() to shape that computer first (a registry value, the drive root of
// the Windows folders); start() calls it when nothing has. Once, before start().
//
// start() then runs what the program runs before its interface, in the program's order:
//   3. guardSettingsStore and migrateSettings;
//   4. XEnvironment::initialize("mccs", "Arcwell", PRISMLANE_VERSION);
//   5. Context::chooseSettingFilesFolder, Context::installFactory, VmProgramInitializer::init;
//   6. XPlatform::initialize with empty start options, XPlatform::initializeQmlFeatures;
//   7. the first Context::instance (context);
//   8. MCCSMonitorManager::instance, which the main file's first use makes in the program
//      (it loads the model table and the supported models);
//   9. Context::loadAppSettings.
// The step after that, VmProgramContext::startScan, is scan(). Left out, as they belong to
// the interface or to tst_startup: the instance lock, the QML engine and everything of the
// window (font, image provider, main file, flags, font map), the delayed removal of an
// update's files, the preloaded setting files and the local server. A test that needs an
// engine makes its own (with the import path "qrc:///qml").
//
// reset(), in init(): a first start on a fresh computer for every test: a new simulated
// computer (the last one's clock, failures and recorded calls are gone), the platform
// start-up again (its relays listen to the computer installed then; replace the computer only
// through reset(), or their listeners stay with the old one), no settings, the setting files
// in the application folder and none there, the context's entries reloaded (none) and the
// monitors not busy. Install native parts (Os::setDesktop and the like) after it.
//
// Nothing is torn down at the end: Context, MCCSMonitorManager and the catalogue live to the
// end of the process, as in the program; the application folder goes with the fixture. A
// context a test makes itself (Context::createContext) is the test's to delete.
struct AppFixture
{
    // A running program with one top-level window, as the desktop sees it.
    struct Program
    {
        qint64 pid = 0;
        OsDesktop::WindowId window = 0;
    };

    QTemporaryDir appFolder;
    OsFixture os;
    // The program's context, from start() on.
    Context *context = nullptr;

    void install();
    // The catalogue's native parts over the test's home, as a Linux machine has them: the
    // registry (its files in the home), the folders, the folder watch and the link reader.
    // After reset(), as every native part.
    static void installNativeCatalogue();
    // False when the application folder or the context could not be made.
    bool start();
    void reset();

    // Adds one display showing these monitors to the simulated computer and runs one
    // enumeration of the program's MCCSMonitorManager: the number of monitors it has then,
    // -1 when the enumeration did not end within 10 s.
    int connectMonitors(const QList<SimMonitor> &monitors) const;
    // connectMonitors with one KX271K on DisplayPort in the picture mode of Gamer 2 (0x19), the
    // monitor auto game mode switches in the game tests: whether the program has it then.
    bool connectKX271K() const;
    // A process of the program file (as the process list gives it: '/'-separated, in its own
    // case) with a window of class "Window"; not in front (SimDesktop::activate does that).
    Program addProgram(const QString &path, const QString &title, bool visible = true) const;
    // VmProgramContext::startScan, then the clock moved on in 100 ms steps until the catalogue
    // published its lists; false when it did not within 60 s of clock time.
    bool scan() const;

private:
    bool m_installed = false;
};

// What a context signals about auto game mode, from whichever thread it signals on, while the
// recorder exists: colorModeChanged as "<model>:<mode name>", gameAppStatusChanged as
// "start|stop <mode name> <file name> <seconds>", and the count of checkForegroundAppCompleted.
class ContextRecorder
{
public:
    explicit ContextRecorder(Context *context);
    ~ContextRecorder();
    ContextRecorder(const ContextRecorder &) = delete;
    ContextRecorder &operator=(const ContextRecorder &) = delete;

    QStringList colours() const;
    QStringList statuses() const;
    int completions() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_colours;
    QStringList m_statuses;
    int m_completions = 0;
    QList<QMetaObject::Connection> m_connections;
};

// A context of the test's own watching the window in front as the interface sets one up for a
// model with auto game mode: the recorder first, the desktop colour mode Standard, the hook
// registered. The test adds its entries and syncs the colour mode; the end of a
// WatchingContext unregisters the hook and clears the entries, also when a check failed.
struct WatchingContext
{
    WatchingContext();
    ~WatchingContext();
    WatchingContext(const WatchingContext &) = delete;
    WatchingContext &operator=(const WatchingContext &) = delete;

    std::unique_ptr<Context> context;
    std::unique_ptr<ContextRecorder> recorder;
};
