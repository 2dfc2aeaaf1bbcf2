#pragma once

#include <osnetworkinterfaces.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <QVariantMap>

#include <functional>

class QCoreApplication;
class QLocale;
class QQmlEngine;
class QScreen;
class QStorageInfo;
class QWindow;

// The framework's platform layer: static operations for everything that depends on the
// operating system (there are no XPlatform objects): start-up, restart, auto start, platform
// services, fonts, windows and screens, and the machine's identity. What the system reports
// reaches the program through XPlatformNotifications.
class XPlatform
{
public:
    XPlatform() = delete;

    // Start-up, once the environment and the QML engine exist: start options, proxy, fonts,
    // the relays of operating-system events into XPlatformNotifications, the quit guard and
    // a pending one-shot removal of auto start. Application thread. Start options read:
    // "app.slave" (a supervising process restarts this one) and "app.silent" (no start-up
    // report, no proxy and font lines).
    static void initialize(QCoreApplication *app, const QVariantMap &options);
    // Adds " desktop windows" to the environment option "qml.features".
    static void initializeQmlFeatures(QQmlEngine *engine, const QVariantMap &options);

    // Ends the program so that it runs again: under a supervisor with exit code 777 (the
    // supervisor starts it), otherwise by starting a detached copy first. A copy that cannot
    // be started leaves the program running: false. immediate ends the process at once
    // instead of leaving the event loop. program: the program file to start, from its own
    // folder (a self-update names the one it put in place); empty for the running one.
    static bool restartApplication(bool immediate = false, const QString &program = {});
    // The environment variable that marks a copy started by a restart: it holds the id of the
    // process that started the copy and is quitting, so that the copy waits for it to end
    // rather than hand over to it.
    static QString restartMarkerName();
    // This process's environment for such a copy: the marker set to this process's id.
    static QStringList restartEnvironment();
    // The id of the process that restarted this one, from the marker, which is taken out of
    // this process's environment (programs started later must not inherit it); 0 when the
    // marker is absent or holds no process id.
    static qint64 takeRestartMarker();
    // The Run value of the user's registry (on this platform an autostart entry). False when
    // it could not be written or removed.
    static bool setAutoStartEnabled(bool enabled);
    static bool isAutoStartEnabled();
    static bool isAutoRecoverEnabled();

    // Platform services.
    static void applyStartOptions(const QVariantMap &options);
    // The start-up report, unless silent.
    static void logEnvironment();
    static void setUpSystemProxy();
    // Removes web-engine data folders left by another framework version.
    static void checkWebEngineCache();
    // Packs the log folder into zipPath on the thread pool; done (may be empty) gets the
    // outcome there, not on the caller's thread. Returns at once.
    static void takeLog(const QString &zipPath, std::function<void(bool)> done);
    static void takeQtLog(const QString &zipPath, std::function<void(bool)> done);
    // The first five characters of an identifier, then one "*" for each further one.
    static QString maskedIdentifier(const QString &identifier);

    // Application fonts: installs the font files of fontsFolder and registers the
    // substitutions of the generic families and the decorative aliases.
    static void installFonts(const QString &fontsFolder);
    // The substitutions to register, in order: each name with its installed families in
    // order of preference (empty: nothing to register). option reads an environment option.
    using FontPlan = QList<QPair<QString, QStringList>>;
    static FontPlan planFontSubstitutions(const QSet<QString> &installed, const QLocale &locale,
                                          const std::function<QString(const QString &)> &option);

    // Windows and screens. Application thread.
    static void enterFullScreen(QWindow *window);
    // visibility: a QWindow::Visibility value.
    static void exitFullScreen(QWindow *window, int visibility);
    static void requestActivate(QWindow *window);
    // Rotates the display of a screen; it goes back to its first orientation when the
    // program quits. False when the display cannot be read or changed.
    static bool requestOrientation(const QString &screenName, Qt::ScreenOrientation orientation);
    static QScreen *preferredScreen();
    static void setPreferredScreen(const QString &name);
    static QString preferredScreenName();
    // The screen of that name, else the primary screen.
    static QScreen *screenByName(const QString &name);
    static QStringList screenNames();
    static QString localeFontName(const QString &family);
    static void pumpWindowMessages();

    // Machine identity and platform queries.
    static QString deviceIdentifier();
    static QString deviceManufacturer();
    static QString deviceModel();
    // feature: an XCoreContext::PlatformFeature value.
    static bool isSupported(int feature);
    // The features the environment asks for below the context; xcorecontext.cpp checks them
    // against XCoreContext::PlatformFeature.
    static constexpr int kFeaturePersistentStorage = 11;
    static constexpr int kFeatureUserLanguage = 20;
    static QString platformName();
    // The name of the wireless network a Wi-Fi interface is connected to, else empty.
    static QString localeNetworkName(const OsNetworkInterfaces::Interface &iface);
    // The application folder: the executable's, unless another was set. Any thread.
    static QString applicationPath();
    // Points the application folder elsewhere (tests, so that they never share the files kept
    // there with real runs); an empty path goes back to the executable's folder.
    static void setApplicationPath(const QString &path);
    static QString applicationResourcePath(const QString &subPath = {});
    static bool isWritableVolume(const QStorageInfo &volume);
    static QStringList externalFilesDirs();
    static bool setFileHidden(const QString &path, bool hidden);

    // The pieces of the identity, each cached once it is not empty.
    static QString productUuid();
    static QString baseboardSerialNumber();
    static QString processorId();
    static QString diskdriveSerialNumber();
    // The first word of line n (1-based) of a tool's output; only complete lines count.
    static QString readOutputWord(const QByteArray &output, int line);
    // A firmware value that says nothing: empty, or "To Be Filled..." / "Default...".
    static bool isPlaceholderValue(const QString &value);

    // Forgets the cached identity values (tests only).
    static void resetIdentityCache();
    // Forgets the first display orientation and the restores arranged at quit (tests only).
    static void resetOrientationState();
};
