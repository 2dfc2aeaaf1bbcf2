#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QNetworkInterface;
class QStorageInfo;

// The framework's platform layer: static operations for everything that depends on the
// operating system (there are no XPlatform objects).
class XPlatform
{
public:
    XPlatform() = delete;

    // Machine identity and platform queries.
    static QString deviceIdentifier();
    static QString deviceManufacturer();
    static QString deviceModel();
    // feature: an XCoreContext::PlatformFeature value.
    static bool isSupported(int feature);
    static QString platformName();
    static QString localeNetworkName(const QNetworkInterface &iface);
    static QString applicationPath();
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
};
