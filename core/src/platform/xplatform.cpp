/*
 * Answers what this machine is and what it supports: identity strings read from command-line tools
 * and the firmware registry key, feature queries, and the application folder. Each identity getter
 * goes through cached, which returns a kept value or runs a lambda that asks the tools or the
 * registry. deviceIdentifier sits on top and joins the hardware pieces, so one call can start
 * several commands and block while they run. The identity values share one mutex-guarded cache,
 * the application folder override has a mutex of its own, and the touch flags are detected once.
 */
#include "xplatform.h"

#include <os.h>
#include <osdisplaysettings.h>
#include <osmachine.h>
#include <osregistry.h>

#include <QCoreApplication>
#include <QDir>
#include <QInputDevice>
#include <QMutex>
#include <QNetworkInterface>
#include <QPointingDevice>
#include <QStorageInfo>
#include <QtDebug>
#include <QUuid>

#include <atomic>
#include <mutex>

namespace {

const char *const kBiosKey = "HKEY_LOCAL_MACHINE\\Hardware\\Description\\System\\BIOS";

// Identity values are computed on first use and kept once they are not empty. A lock keeps
// the caches sound when device lookups run on dispatcher threads.
struct IdentityValues
{
    QString productUuid;
    QString baseboardSerial;
    QString processorId;
    QString diskSerial;
    QString identifier;
    QString manufacturer;
    QString model;
};

struct IdentityCache
{
    QMutex mutex;
    IdentityValues values;
};

IdentityCache &cache()
{
    static IdentityCache c;
    return c;
}

// The kept value, or what compute finds (outside the lock: it may run commands), kept when
// it is not empty.
template <typename Compute>
QString cached(QString IdentityValues::*slot, Compute compute)
{
    IdentityCache &c = cache();
    {
        QMutexLocker lock(&c.mutex);
        if (!(c.values.*slot).isEmpty())
            return c.values.*slot;
    }
    // The mutex must be free here: the lambda of deviceIdentifier calls productUuid and the other
    // getters, which lock this same non-recursive mutex and would deadlock. Two threads may
    // therefore both find the slot empty and both compute; the later non-empty result stays.
    const QString value = compute();
    if (!value.isEmpty()) {
        QMutexLocker lock(&c.mutex);
        c.values.*slot = value;
    }
    return value;
}

QString executeWmiCommand(const QStringList &wmicArgs, const QStringList &powershellArgs)
{
    OsMachine &machine = Os::machine();
    OsMachine::CommandResult result = machine.runCommand(QStringLiteral("wmic"), wmicArgs, 3500);
    if (result.finished) {
        const QString value = XPlatform::readOutputWord(result.output, 2);
        if (!value.isEmpty())
            return value;
    }
    qWarning() << "[FAIL] fail to get product UUID using wmic";
    result = machine.runCommand(QStringLiteral("powershell"), powershellArgs, 5000);
    if (result.finished) {
        const QString value = XPlatform::readOutputWord(result.output, 1);
        if (!value.isEmpty())
            return value;
    }
    qWarning() << "[FAIL] fail to get product UUID using power shell";
    return {};
}

QString biosValue(const char *name)
{
    return Os::registry().value(QLatin1String(kBiosKey), QLatin1String(name)).toString();
}

// Touch capability, detected once per process on the first query the common part answers.
struct TouchFlags
{
    std::atomic<bool> touch{false};
    std::atomic<bool> multiTouch{false};
};

TouchFlags &touchFlags()
{
    static TouchFlags flags;
    static std::once_flag once;
    // Concurrent first callers wait here until detection is complete, so none reads half-set
    // flags. A touch screen connected later does not change the answer.
    std::call_once(once, [] {
        for (const QInputDevice *device : QInputDevice::devices()) {
            if (device->type() != QInputDevice::DeviceType::TouchScreen)
                continue;
            flags.touch = true;
            if (auto *pointing = qobject_cast<const QPointingDevice *>(device)) {
                if (pointing->maximumPoints() > 1)
                    flags.multiTouch = true;
            }
        }
    });
    return flags;
}

bool commonSupport(int feature)
{
    const TouchFlags &touch = touchFlags();
    switch (feature) {
    case 0:  // the desktop-platform test
    case 10: // PlatformExternalStorage
    case 11: // PlatformPersistentStorage
    case 13: // PlatformSelfRestartApp
    case 14: // PlatformKeyInput
    case 15: // PlatformPhysicalKeyboard
    case 20: // PlatformUserLanguage
        return true;
    case 17: // PlatformTouchInput
        return touch.touch;
    case 18: // PlatformMultiTouchInput
        return touch.multiTouch;
    default:
        // A feature number without a case here or in isSupported counts as unsupported, so a new
        // feature stays off until it is listed.
        return false;
    }
}

} // namespace

QString XPlatform::readOutputWord(const QByteArray &output, int line)
{
    if (line < 1)
        return {};
    qsizetype pos = 0;
    for (int n = 1; n <= line; ++n) {
        const qsizetype end = output.indexOf('\n', pos);
        if (end < 0)
            return {}; // no further complete line
        if (n == line) {
            QByteArray text = output.mid(pos, end - pos);
            while (text.endsWith('\r') || text.endsWith('\n'))
                text.chop(1);
            const QList<QByteArray> words = text.split(' ');
            for (const QByteArray &w : words) {
                if (!w.isEmpty())
                    return QString::fromLocal8Bit(w);
            }
            return {};
        }
        pos = end + 1;
    }
    return {};
}

QString XPlatform::productUuid()
{
    return cached(&IdentityValues::productUuid, []() -> QString {
        const QString word = executeWmiCommand(
            {QStringLiteral("csproduct"), QStringLiteral("get"), QStringLiteral("UUID")},
            {QStringLiteral("-Command"),
             QStringLiteral("(Get-CimInstance -Class Win32_ComputerSystemProduct).UUID")});
        const QUuid uuid = QUuid::fromString(word);
        // Text that is not a UUID, such as an error message, parses to a null value. Returning
        // empty keeps it out of the cache and makes deviceIdentifier turn to the disk serial
        // number.
        if (uuid.isNull())
            return {};
        const QString text = uuid.toString(QUuid::WithoutBraces).toUpper().trimmed();
        if (text == QLatin1String("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"))
            return {};
        return text;
    });
}

QString XPlatform::baseboardSerialNumber()
{
    // Only the first word is taken, so a serial number containing spaces is cut at the first one.
    // A reported "INVALID" is kept as it is; deviceIdentifier replaces it.
    return cached(&IdentityValues::baseboardSerial, [] {
        return executeWmiCommand(
            {QStringLiteral("baseboard"), QStringLiteral("get"), QStringLiteral("SerialNumber")},
            {QStringLiteral("-Command"),
             QStringLiteral("(Get-WmiObject -Class Win32_BaseBoard).SerialNumber")});
    });
}

QString XPlatform::processorId()
{
    return cached(&IdentityValues::processorId, [] {
        return executeWmiCommand(
            {QStringLiteral("cpu"), QStringLiteral("get"), QStringLiteral("ProcessorID")},
            {QStringLiteral("-Command"),
             QStringLiteral("(Get-WmiObject -Class Win32_Processor).ProcessorId")});
    });
}

QString XPlatform::diskdriveSerialNumber()
{
    return cached(&IdentityValues::diskSerial, []() -> QString {
        const OsMachine::CommandResult result =
            Os::machine().runCommand(QStringLiteral("wmic"),
                                     {QStringLiteral("diskdrive"), QStringLiteral("get"),
                                      QStringLiteral("name,serialnumber")},
                                     3500);
        if (!result.finished) {
            qWarning() << "[FAIL] fail to get disk serial number";
            return {};
        }
        qsizetype pos = 0;
        for (;;) {
            const qsizetype end = result.output.indexOf('\n', pos);
            if (end < 0)
                break;
            QByteArray line = result.output.mid(pos, end - pos);
            pos = end + 1;
            while (line.endsWith('\r'))
                line.chop(1);
            QList<QByteArray> words;
            for (const QByteArray &w : line.split(' ')) {
                if (!w.isEmpty())
                    words.append(w);
            }
            // The header has two words, so it passes this test and merely fails the drive
            // comparison below. The first line with fewer than two words ends the search.
            if (words.size() < 2)
                break;
            // Comparing the name ties the answer to drive 0, whatever the order of the drives that
            // are listed.
            if (words.at(0) == "\\\\.\\PHYSICALDRIVE0")
                return QString::fromLocal8Bit(words.at(1));
        }
        return {};
    });
}

// With no UUID, disk serial "S1", board serial "invalid" and no processor id, the result is "S1" +
// "9999" + "0000" = "S199990000". The fill-ins make the result non-empty in every case, so the
// first composition is kept for the rest of the process, even if a missing piece could be read
// later. Changing the order or the fill-ins changes the identifier a machine reports.
QString XPlatform::deviceIdentifier()
{
    return cached(&IdentityValues::identifier, [] {
        QString u = productUuid();
        QString b = baseboardSerialNumber();
        QString p = processorId();
        if (u.isEmpty())
            u = diskdriveSerialNumber();
        if (b.isEmpty() || b.toUpper() == QLatin1String("INVALID"))
            b = QStringLiteral("9999");
        if (p.isEmpty())
            p = QStringLiteral("0000");
        return u + b + p;
    });
}

bool XPlatform::isPlaceholderValue(const QString &value)
{
    // Only the beginning is compared, so "To be filled by O.E.M." and "Default string" both match.
    return value.isEmpty() ||
           value.startsWith(QLatin1String("To Be Filled"), Qt::CaseInsensitive) ||
           value.startsWith(QLatin1String("Default"), Qt::CaseInsensitive);
}

QString XPlatform::deviceManufacturer()
{
    return cached(&IdentityValues::manufacturer, [] {
        const QString result = biosValue("SystemManufacturer");
        if (!isPlaceholderValue(result))
            return result;
        // A board maker "Boards" gives "Custom Boards". The "Unknown" fallback is not empty, so it
        // is cached like a real value.
        const QString board = biosValue("BaseBoardManufacturer");
        return isPlaceholderValue(board) ? QStringLiteral("Unknown")
                                         : QStringLiteral("Custom ") + board;
    });
}

QString XPlatform::deviceModel()
{
    return cached(&IdentityValues::model, [] {
        QString result = biosValue("SystemProductName");
        if (isPlaceholderValue(result))
            return QStringLiteral("PC");
        // Product name "X100" with SKU "A7" gives "X100 (A7)"; with SKU "Default string" it stays
        // "X100". Without a usable product name the SKU is not read.
        const QString sku = biosValue("SystemSKU");
        if (!isPlaceholderValue(sku))
            result += QStringLiteral(" (") + sku + QLatin1Char(')');
        return result;
    });
}

void XPlatform::resetIdentityCache()
{
    IdentityCache &c = cache();
    QMutexLocker lock(&c.mutex);
    // A computation already running outside the lock can still store its value after this reset.
    c.values = {};
}

bool XPlatform::isSupported(int feature)
{
    // What the Windows layer answers first; the rest goes to the common part.
    switch (feature) {
    case 1: // PlatformAutoStartupApp
    case 2: // PlatformQueryHardwareUsage
    case 3: // PlatformQueryHardwareStatus
    case 4: // PlatformControlHardwareStatus
    case 7:
    case 8:
    case 12: // PlatformSelfUpdateApp
    case 21:
        return true;
    case 5: // PlatformControlOrientation, where displays can be turned at all
        return Os::displaySettings().isSupported();
    default:
        return commonSupport(feature);
    }
}

QString XPlatform::platformName()
{
    return QStringLiteral("windows");
}

QString XPlatform::localeNetworkName(const OsNetworkInterfaces::Interface &iface)
{
    // The profile comes from a query about the whole machine, so this check is what keeps a wired
    // interface from being given the wireless network's name.
    if (iface.type != QNetworkInterface::Wifi)
        return {};
    return Os::machine().connectedWirelessProfile();
}

namespace {

struct ApplicationPathOverride
{
    QMutex mutex;
    QString path;
};

ApplicationPathOverride &applicationPathOverride()
{
    static ApplicationPathOverride o;
    return o;
}

} // namespace

QString XPlatform::applicationPath()
{
    ApplicationPathOverride &o = applicationPathOverride();
    {
        QMutexLocker lock(&o.mutex);
        if (!o.path.isEmpty())
            return o.path;
    }
    return QCoreApplication::applicationDirPath();
}

void XPlatform::setApplicationPath(const QString &path)
{
    ApplicationPathOverride &o = applicationPathOverride();
    QMutexLocker lock(&o.mutex);
    // Stored with forward slashes and no trailing one, ready for applicationResourcePath to append
    // to: "C:\data\app\" becomes "C:/data/app".
    o.path = path.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(path));
}

QString XPlatform::applicationResourcePath(const QString &subPath)
{
    if (subPath.isEmpty())
        return applicationPath();
    // cleanPath also resolves dot segments: "C:/app" with "../fonts" gives "C:/fonts". An absolute
    // subPath is appended too, not used on its own.
    return QDir::cleanPath(applicationPath() + QLatin1Char('/') + subPath);
}

bool XPlatform::isWritableVolume(const QStorageInfo &volume)
{
    // Looks only at the volume's read-only state, not at the user's rights to a folder on it.
    return !volume.isReadOnly();
}

QStringList XPlatform::externalFilesDirs()
{
    qWarning() << "[FAIL] list external devices is not supported";
    return {};
}

bool XPlatform::setFileHidden(const QString &, bool)
{
    // A name starting with "." is hidden on this platform already.
    return true;
}
