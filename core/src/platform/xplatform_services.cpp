/*
 * Applies the start options, writes the environment report, sets the proxy policy, clears
 * web-engine data of another framework version and packs the logs. applyStartOptions has to run
 * before setUpSystemProxy, because it stores the silent flag that both the report and the proxy
 * line obey. Log packing is handed to a background task and tells its outcome through a callback.
 */
#include "kzip.h"
#include "xdispatch.h"
#include "xenvironment.h"
#include "xplatform.h"
#include "xplatform_p.h"
#include "xplatformnotifications.h"

#include <os.h>
#include <osfileops.h>
#include <ossettingsformat.h>

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QScreen>
#include <QSettings>
#include <QSslSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtDebug>

namespace {

// The framework version the web-engine data folders belong to.
const char *const kFrameworkVersion = "6.7.2";

// True only when opening, adding and closing all worked. Closing counts as well, because a zip's
// directory of entries is written at that point.
bool packLog(const QString &zipPath)
{
    KZip zip(zipPath);
    if (!zip.open(QIODevice::WriteOnly)) {
        qWarning() << "[FAIL] can't open log zip file" << zipPath;
        return false;
    }
    // Read into memory now: the logger thread keeps appending to today's file.
    if (!zip.addLocalDirectory(XEnvironment::homePath() + QStringLiteral("/log"), QString())) {
        qWarning() << "[FAIL] can't add common logs to" << zipPath;
        // No zip of part of the logs.
        zip.abort();
        return false;
    }
    if (!zip.close()) {
        qWarning() << "[FAIL] can't close log zip" << zipPath;
        return false;
    }
    return true;
}

} // namespace

void XPlatform::applyStartOptions(const QVariantMap &options)
{
    // Stored first, since logEnvironment below reads it.
    XPlatformPrivate::silent = options.value(QStringLiteral("app.silent")).toBool();
    // Without this, Qt 6 refuses to let XMLHttpRequest in QML read local files.
    qputenv("QML_XHR_ALLOW_FILE_READ", "1");
    // Called only for its effect: the hub then exists before initialize installs the relays that
    // emit through it.
    XPlatformNotifications::instance();
    logEnvironment();
}

// Keeps the first five characters and the length: "ABCDE12345" becomes "ABCDE*****". Identifiers
// of up to five characters come back unmasked.
QString XPlatform::maskedIdentifier(const QString &identifier)
{
    if (identifier.size() <= 5)
        return identifier;
    return identifier.left(5) + QString(identifier.size() - 5, QLatin1Char('*'));
}

void XPlatform::logEnvironment()
{
    if (XPlatformPrivate::silent)
        return;
    // Makes Qt Quick log its graphics setup too, so it is set only when the report is wanted.
    qputenv("QSG_INFO", "1");
    qInfo() << "--------------------";
    qInfo().noquote() << QCoreApplication::applicationName()
                      << QCoreApplication::applicationVersion();
    qInfo().noquote() << "platform:" << platformName();
    qInfo() << "framework:" << kFrameworkVersion;
    qInfo() << "device model:" << deviceModel();
    qInfo() << "device manufacturer:" << deviceManufacturer();
    qInfo() << "device uuid:" << maskedIdentifier(deviceIdentifier());
    qInfo() << "system host:" << QSysInfo::machineHostName();
    qInfo() << "system product:" << QSysInfo::prettyProductName();
    qInfo() << "system kernel:" << QSysInfo::kernelType() << QSysInfo::kernelVersion();
    qInfo() << "system cpu:" << QSysInfo::currentCpuArchitecture();
    qInfo() << "system abi:" << QSysInfo::buildAbi();
    qInfo() << "ssl build:" << QSslSocket::sslLibraryBuildVersionString();
    qInfo() << "ssl runtime:" << QSslSocket::sslLibraryVersionString();
    // Without a GUI application there are no screens to describe.
    if (const QScreen *screen = preferredScreen()) {
        qInfo() << "screen geometry:" << screen->geometry();
        qInfo() << "screen pixel-ratio:" << screen->devicePixelRatio();
        qInfo() << "screen refresh-rate:" << screen->refreshRate();
        qInfo() << "screen physical-size:" << screen->physicalSize().width() << "x"
                << screen->physicalSize().height() << "mm";
    }
    // Makes the main-thread dispatcher now, during start-up, if nothing has yet.
    XDispatch::main()->post(nullptr, QString(), [] {});
}

void XPlatform::setUpSystemProxy()
{
    const bool use =
        XEnvironment::envSetting(QStringLiteral("network.system.proxy"), true).toBool();
    if (use && !XPlatformPrivate::silent)
        qInfo() << "using system network proxy";
    // Called for false as well, so that the setting switches the system configuration off
    // explicitly.
    QNetworkProxyFactory::setUseSystemConfiguration(use);
}

// Compares the stored version with the one built in. A first start has none stored, so it also
// removes the folders.
void XPlatform::checkWebEngineCache()
{
    QSettings settings;
    const QString key = QStringLiteral("WebEngine/version");
    if (settings.value(key).toString() == QLatin1String(kFrameworkVersion))
        return;
    const QString folder = QStringLiteral("/QtWebEngine");
    for (const auto location :
         {QStandardPaths::AppLocalDataLocation, QStandardPaths::CacheLocation})
        Os::fileOps().removeFolder(QStandardPaths::writableLocation(location) + folder);
    // Stored after the removal, so a start that is cut short in between repeats it next time.
    settings.setValue(key, QLatin1String(kFrameworkVersion));
    OsSettingsFormat::sync(settings);
}

void XPlatform::takeLog(const QString &zipPath, std::function<void(bool)> done)
{
    takeQtLog(zipPath, std::move(done));
}

// The callback may be empty. Otherwise it runs inside the same task right after packing, for
// failure as well as success, so it must not count on the caller's thread.
void XPlatform::takeQtLog(const QString &zipPath, std::function<void(bool)> done)
{
    XDispatch::runInBackground(QCoreApplication::instance(), [zipPath, done = std::move(done)] {
        qInfo() << "take log:" << zipPath;
        const bool ok = packLog(zipPath);
        if (done)
            done(ok);
    });
}
