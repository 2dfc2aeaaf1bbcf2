/*
 * Brings the platform layer up, restarts the program and keeps its auto-start entry in the
 * registry. initialize applies the start options first, then prepares proxy, fonts and web-engine
 * cache, and subscribes the relays for system events. The supervised flag it stores decides how
 * restartApplication works: ending with an agreed exit code, or starting a new instance itself.
 * That instance learns its predecessor's process id from an environment variable, which
 * takeRestartMarker reads once.
 */
#include "xenvironment.h"
#include "xplatform.h"
#include "xplatform_p.h"
#include "xplatformnetworkevents.h"
#include "xplatformwin32eventfilter.h"

#include <os.h>
#include <oscommandline.h>
#include <osprocesscontrol.h>
#include <osregistry.h>
#include <ossettingsformat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSettings>
#include <QtDebug>

std::atomic<bool> XPlatformPrivate::silent{false};
// False until initialize stores the option, so a restart requested earlier starts the new instance
// itself.
std::atomic<bool> XPlatformPrivate::supervised{false};

namespace {

// The per-user key whose values Windows runs as command lines when that user logs on.
const char *const kRunKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void uninstallEventFilter();

// Made by the first start-up and kept to the end of the process; its relays end when the
// application object goes.
XPlatformWin32EventFilter *eventFilter()
{
    // The initializer runs once, so the post routine is registered once however often initialize
    // is called. The filter is never deleted, so that routine, not the destructor, ends its
    // subscriptions.
    static XPlatformWin32EventFilter *filter = [] {
        qAddPostRoutine(uninstallEventFilter);
        return new XPlatformWin32EventFilter;
    }();
    return filter;
}

void uninstallEventFilter()
{
    eventFilter()->uninstall();
}

// The command line of the Run value: the quoted program, then the auto-start arguments of
// the option files, each one argument, quoted when it must be.
QString autoStartCommandLine()
{
    // A launcher next to the program is preferred when it exists: for the app id "Demo" that is
    // DemoLauncher.exe. Otherwise the entry starts this executable.
    const QString launcher = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                             XEnvironment::appId() + QStringLiteral("Launcher.exe");
    const QString program =
        QFileInfo(launcher).isFile() ? launcher : QCoreApplication::applicationFilePath();
    // Quoted in every case, because a path such as C:\Program Files would otherwise be split at
    // the space.
    QString line = QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
    // Both options add up: the argument for this application name comes first, then the general
    // one.
    const QStringList keys = {
        QStringLiteral("app.auto_start.") + QCoreApplication::applicationName() +
            QStringLiteral(".arg"),
        QStringLiteral("app.auto_start.arg"),
    };
    for (const QString &key : keys) {
        const QString value = XEnvironment::envDeviceChoice(key).toString();
        if (!value.isEmpty())
            line += QLatin1Char(' ') + OsCommandLine::quoteArgument(value);
    }
    return line;
}

} // namespace

// May be called again: the relays then subscribe anew, while the post routines and the quit guard
// are not added twice.
void XPlatform::initialize(QCoreApplication *app, const QVariantMap &options)
{
    if (!app)
        app = QCoreApplication::instance();
    // Also false when there is no application at all, since the cast of a null pointer gives null.
    const bool gui = qobject_cast<QGuiApplication *>(app) != nullptr;
    XPlatformWin32EventFilter *filter = eventFilter();

    applyStartOptions(options);
    setUpSystemProxy();
    // Fonts need the GUI application.
    if (gui)
        installFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    checkWebEngineCache();

    // The relays listen to the operating-system interfaces installed now.
    filter->install();

    if (gui) {
        Os::followWindowFocus();
        // Starts from the current application font, so only its size changes.
        QFont font = QGuiApplication::font();
        font.setPixelSize(16);
        QGuiApplication::setFont(font);
    }

    XPlatformNetworkEvents *sink = XPlatformNetworkEvents::instance();
    // The post routine is added only along with a new instance, so each creation is paired with
    // one release.
    if (!sink) {
        sink = XPlatformNetworkEvents::createInstance();
        qAddPostRoutine(XPlatformNetworkEvents::destroyInstance);
    }
    sink->advise();

    XPlatformPrivate::supervised = options.value(QStringLiteral("app.slave")).toBool();

    // The quit guard: breakpoint traps left in code that runs while the program shuts down
    // must not end it with a crash. Connected once per application object.
    static QPointer<QCoreApplication> guarded;
    // The pointer clears itself when its application is destroyed, so a later application object
    // is connected even if it has the same address.
    if (app && guarded != app) {
        guarded = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                         [] { Os::processControl().guardBreakpoints(); });
    }

    QSettings settings;
    if (settings.value(QStringLiteral("autoStartOnce"), false).toBool()) {
        // Switched off and synced before the entry is removed, so the removal is not repeated at
        // each start.
        settings.setValue(QStringLiteral("autoStartOnce"), false);
        OsSettingsFormat::sync(settings);
        setAutoStartEnabled(false);
    }
}

void XPlatform::initializeQmlFeatures(QQmlEngine *, const QVariantMap &)
{
    XEnvironment::OptionRef features = XEnvironment::envRef(QStringLiteral("qml.features"));
    // Appended with a leading space, so features already in the option stay in front as separate
    // words.
    features = features.toString() + QStringLiteral(" desktop windows");
}

// True means the restart is under way. Without immediate, the call returns and the event loop ends
// later, so the caller's code goes on running. Under a supervisor the program argument is ignored.
bool XPlatform::restartApplication(bool immediate, const QString &program)
{
    OsProcessControl &processes = Os::processControl();
    if (XPlatformPrivate::supervised) {
        // The supervisor starts the program again when it ends with this code.
        if (immediate)
            processes.exitNow(777);
        else
            QCoreApplication::exit(777);
        return true;
    }
    const QString file = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    const QString folder = program.isEmpty() ? QCoreApplication::applicationDirPath()
                                             : QFileInfo(program).absolutePath();
    // Started before this process ends, so a failed start leaves the current instance running.
    if (!processes.startDetached(file, {}, folder, nullptr, restartEnvironment())) {
        qWarning() << "[FAIL] can't restart, the new instance did not start:" << file;
        return false;
    }
    if (immediate)
        processes.exitNow(0);
    else
        QCoreApplication::quit();
    return true;
}

QString XPlatform::restartMarkerName()
{
    return QStringLiteral("PRISMLANE_RESTART_OF");
}

// A copy of the current environment plus the marker, for example PRISMLANE_RESTART_OF=4120. This
// process's own environment is not changed.
QStringList XPlatform::restartEnvironment()
{
    const QString marker = restartMarkerName();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(marker, QString::number(QCoreApplication::applicationPid()));
    return environment.toStringList();
}

qint64 XPlatform::takeRestartMarker()
{
    const QByteArray name = restartMarkerName().toLatin1();
    const QByteArray value = qgetenv(name.constData());
    // Removed once read, so a second call gives 0 and processes started later do not inherit the
    // marker.
    qunsetenv(name.constData());
    bool ok = false;
    const qint64 pid = value.trimmed().toLongLong(&ok);
    // A missing, non-numeric, zero or negative value gives 0, meaning no predecessor.
    return ok && pid > 0 ? pid : 0;
}

// The value is named after the application. Enabling again rewrites it with the current command
// line.
bool XPlatform::setAutoStartEnabled(bool enabled)
{
    OsRegistry &registry = Os::registry();
    const QString key = QLatin1String(kRunKey);
    const QString name = QCoreApplication::applicationName();
    if (enabled) {
        const QString commandLine = autoStartCommandLine();
        if (!registry.setValue(key, name, commandLine)) {
            qWarning() << "[FAIL] can't enable auto start:" << commandLine;
            return false;
        }
        return true;
    }
    // A value that is not there is as good as removed.
    if (!registry.removeValue(key, name) && registry.contains(key, name)) {
        qWarning() << "[FAIL] can't disable auto start:" << name;
        return false;
    }
    return true;
}

// Any non-empty value counts; the command in it is not compared with this program.
bool XPlatform::isAutoStartEnabled()
{
    return !Os::registry()
                .value(QLatin1String(kRunKey), QCoreApplication::applicationName())
                .toString()
                .isEmpty();
}

bool XPlatform::isAutoRecoverEnabled()
{
    return XPlatformPrivate::supervised;
}
