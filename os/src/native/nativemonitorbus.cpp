/*
 * Presents DRM connectors as displays of the inherited table and carries VCP requests to their I2C
 * buses. choose tries the buses and builds the object, with every connector or with none, and
 * leaves its findings to be logged by the first enumeration. Queries about a display's position
 * first run place, which rewrites the table from the current screens, and then go to the base
 * class. VCP requests go through busOf, which opens the bus once and hands back its lock, held
 * until the request is over. Buses, connector names, outputs and shown screens are parallel lists
 * sharing one index.
 */
#include "nativemonitorbus.h"

#include <os.h>
#include <osedid.h>
#include <ossleeper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <qpa/qplatformscreen.h>
#include <QScreen>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace {

// Owns the descriptor it is given and closes it when destroyed, so the opener must not close it
// after handing it over.
class DevI2cDevice : public NativeI2cDevice
{
public:
    explicit DevI2cDevice(int fd) : m_fd(fd) {}
    ~DevI2cDevice() override { ::close(m_fd); }

    // A partial write counts as a failure, since a message cut short can't be continued by a
    // second write.
    bool write(QByteArrayView bytes) override
    {
        return ::write(m_fd, bytes.data(), size_t(bytes.size())) == bytes.size();
    }

    // The buffer is sized before the read and keeps that size on failure, so its bytes mean
    // something only when this returns true.
    bool read(qsizetype length, QByteArray *bytes) override
    {
        bytes->resize(length);
        const ssize_t n = ::read(m_fd, bytes->data(), size_t(length));
        return n == length;
    }

private:
    int m_fd;
};

} // namespace

NativeMonitorBus::NativeMonitorBus(const QList<NativeDrmConnector> &connectors, DeviceOpener opener,
                                   ScreenLister screens)
    : m_opener(std::move(opener)), m_screens(std::move(screens))
{
    // Each connector adds one display with one monitor and one entry to every list, a null bus
    // included. Skipping an entry would shift the index and send requests to another monitor's
    // bus.
    for (const NativeDrmConnector &c : connectors) {
        SimMonitor monitor;
        monitor.edid = c.edid;
        monitor.friendlyName = OsEdid::monitorName(c.edid);
        monitor.hdrSupported = false;
        monitor.wcgSupported = false;
        monitor.refuseColorSwitches = true;
        SimDisplay display;
        display.monitors.append(std::move(monitor));
        addDisplay(std::move(display));
        std::shared_ptr<Bus> bus;
        if (c.i2cBus >= 0) {
            bus = std::make_shared<Bus>();
            bus->number = c.i2cBus;
            bus->connector = c.name;
        }
        m_buses.append(bus);
        m_connectors.append(c.name);
        m_outputs.append(c.outputName);
    }
    // The entries start without a value, which differs from an empty string: the first placing
    // thus logs each connector, even one shown on no screen.
    m_shownScreens.resize(m_connectors.size());
}

NativeMonitorBus::~NativeMonitorBus() = default;

std::unique_ptr<NativeI2cDevice> NativeMonitorBus::openDevice(int bus)
{
    const QByteArray path = "/dev/i2c-" + QByteArray::number(bus);
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Sets the target address for all later reads and writes on this descriptor. The kernel
    // refuses it when a driver already holds that address.
    if (::ioctl(fd, I2C_SLAVE, NativeDdc::kI2cAddress) < 0) {
        qWarning() << "[NativeMonitorBus] can't address DDC/CI on" << path.constData();
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<DevI2cDevice>(fd);
}

QList<NativeMonitorBus::Screen> NativeMonitorBus::qtScreens()
{
    QList<Screen> screens;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return screens;
    for (QScreen *screen : QGuiApplication::screens()) {
        // The platform's rectangle: scaling the device-independent size back loses pixels.
        const QRect pixels = screen->handle() ? screen->handle()->geometry() : screen->geometry();
        screens.append({screen->name(), pixels, screen->geometry().topLeft()});
    }
    return screens;
}

// Rewrites the geometry and logical origin of every display from the current screens. Connectors
// without a screen are lined up to the right of the rightmost one: with screens ending at pixel
// 4479, the first gets x 4480 to 7039 and the next starts at 7040.
void NativeMonitorBus::place()
{
    const QList<Screen> screens = m_screens ? m_screens() : QList<Screen>();
    QStringList names;
    int right = 0;
    for (const Screen &s : screens) {
        names.append(s.name);
        // QRect::right() is the last pixel inside the rectangle, hence the 1 added to get the
        // first free column.
        right = std::max(right, s.pixels.right() + 1);
    }
    const QList<int> shown = NativeDrm::screensOfOutputs(m_outputs, names);

    // Taken after the screens are listed, so the lister runs outside the lock. It guards
    // m_shownScreens and keeps two placings from mixing their updates.
    std::lock_guard lock(m_placeMutex);
    for (int d = 0; d < shown.size(); ++d) {
        QRect pixels;
        std::optional<QPoint> origin;
        if (shown.at(d) >= 0) {
            pixels = screens.at(shown.at(d)).pixels;
            origin = screens.at(shown.at(d)).origin;
        } else {
            // Where no screen is, so no screen is taken for it.
            pixels = QRect(right, 0, 2560, 1440);
            right = pixels.right() + 1;
        }
        // Both fields are written each time, so a display whose screen has gone loses the origin
        // of its earlier placing.
        updateDisplay(d, [&](SimDisplay &display) {
            display.geometry = pixels;
            display.logicalOrigin = origin;
        });
        const QString screen = shown.at(d) >= 0 ? names.at(shown.at(d)) : QString();
        if (m_shownScreens.at(d) != screen) {
            m_shownScreens[d] = screen;
            if (screen.isEmpty())
                qInfo().noquote() << QStringLiteral("[NativeMonitorBus]") << m_connectors.at(d)
                                  << QStringLiteral("is shown on no screen");
            else
                qInfo().noquote() << QStringLiteral("[NativeMonitorBus]") << m_connectors.at(d)
                                  << QStringLiteral("is shown on screen") << screen;
        }
    }
}

// Places first, so that the base class answers from the screens as they are now.
bool NativeMonitorBus::monitorInfo(DisplayHandle display, MonitorInfo *info)
{
    place();
    return TableMonitorBus::monitorInfo(display, info);
}

OsMonitorBus::DisplayHandle NativeMonitorBus::displayAtLogicalOrigin(const QPoint &origin)
{
    place();
    return TableMonitorBus::displayAtLogicalOrigin(origin);
}

// Counts the connectors that name a bus and those whose bus opens. One usable bus is enough to
// keep all connectors, also those with no bus or a refused one; with none usable the bus is built
// from an empty list.
std::shared_ptr<NativeMonitorBus>
NativeMonitorBus::choose(const QList<NativeDrmConnector> &connectors, const QString &devRoot,
                         DeviceOpener opener)
{
    int withBus = 0;
    int usable = 0;
    QStringList unusable;
    for (const NativeDrmConnector &c : connectors) {
        if (c.i2cBus < 0)
            continue;
        ++withBus;
        const QString node = devRoot + QStringLiteral("/i2c-") + QString::number(c.i2cBus);
        // Opened to see that it opens, and closed again: the bus is opened at its first request.
        if (!QFileInfo::exists(node))
            unusable.append(QStringLiteral("%1 of %2 (missing)").arg(node, c.name));
        else if (!opener(c.i2cBus))
            unusable.append(QStringLiteral("%1 of %2 (refused)").arg(node, c.name));
        else
            ++usable;
    }

    QList<std::pair<bool, QString>> notes;
    std::shared_ptr<NativeMonitorBus> bus;
    if (usable > 0) {
        notes.append({false, QStringLiteral("[Os] monitor bus: native, %1 connected displays, %2 "
                                            "with an accessible DDC/CI bus")
                                 .arg(connectors.size())
                                 .arg(usable)});
        bus = std::make_shared<NativeMonitorBus>(connectors, std::move(opener));
    } else {
        notes.append({false, withBus > 0 ? QStringLiteral("[Os] monitor bus: native, no "
                                                          "accessible DDC/CI bus: no monitor")
                                         : QStringLiteral("[Os] monitor bus: native, no "
                                                          "connected display with a DDC/CI "
                                                          "bus: no monitor")});
        bus = std::make_shared<NativeMonitorBus>(QList<NativeDrmConnector>(), std::move(opener));
    }
    if (!unusable.isEmpty())
        notes.append(
            {true, QStringLiteral("[NativeMonitorBus] can't open the DDC/CI bus of a connected "
                                  "display: %1; no monitor on it can be controlled. To use it, "
                                  "load the bus devices and let this user open them: sudo "
                                  "modprobe i2c-dev; sudo usermod -aG i2c \"$USER\" (then log "
                                  "in again)")
                       .arg(unusable.join(QStringLiteral(", ")))});
    // Set before the pointer is handed out, so no other thread can be reading the notes yet.
    bus->m_choiceNotes = std::move(notes);
    return bus;
}

void NativeMonitorBus::enumDisplayMonitors(const std::function<bool(DisplayHandle)> &callback)
{
    // Said once per instance; an enumeration starting on another thread meanwhile waits until the
    // notes are out.
    std::call_once(m_choiceSaid, [this] {
        for (const auto &[warning, text] : std::as_const(m_choiceNotes)) {
            if (warning)
                qWarning().noquote() << text;
            else
                qInfo().noquote() << text;
        }
    });
    TableMonitorBus::enumDisplayMonitors(callback);
}

// The lock goes to the caller through the parameter, because the returned device may be used only
// while it is held. With no bus for the monitor the lock is left untouched; after a failed opening
// it is held although null is returned.
NativeMonitorBus::Bus *NativeMonitorBus::busOf(PhysicalMonitorHandle monitor,
                                               std::unique_lock<std::mutex> *lock)
{
    const int index = monitorOfHandle(monitor);
    if (index < 0 || index >= m_buses.size() || !m_buses.at(index))
        return nullptr;
    Bus *bus = m_buses.at(index).get();
    *lock = std::unique_lock(bus->mutex);
    if (!bus->opened) {
        // Set before the attempt, so a bus that fails to open is not tried again and later
        // requests fail at once.
        bus->opened = true;
        bus->device = m_opener(bus->number);
        if (!bus->device) {
            qWarning().noquote() << QStringLiteral("[NativeMonitorBus] DDC/CI on i2c-") +
                                        QString::number(bus->number)
                                 << "of" << bus->connector << "can't be opened";
        } else {
            NativeDdc::VcpReply reply;
            // The answer is only logged: a monitor that stays silent here keeps its device, and
            // later requests are still sent to it.
            const bool answers = NativeDdc::getVcp(*bus->device, Os::sleeper(), 0xDF, &reply);
            qInfo().noquote() << QStringLiteral("[NativeMonitorBus] DDC/CI on i2c-") +
                                     QString::number(bus->number)
                              << "of" << bus->connector
                              << (answers ? "answers" : "does not answer");
        }
    }
    return bus->device ? bus : nullptr;
}

bool NativeMonitorBus::getVcpFeature(PhysicalMonitorHandle monitor, quint8 code, VcpCodeType *type,
                                     quint32 *current, quint32 *maximum)
{
    // Declared outside busOf so that it lives until the return and covers the whole exchange with
    // the monitor.
    std::unique_lock<std::mutex> lock;
    Bus *bus = busOf(monitor, &lock);
    NativeDdc::VcpReply reply;
    if (!bus || !NativeDdc::getVcp(*bus->device, Os::sleeper(), code, &reply))
        return false;
    // Each out parameter may be null, and none is written unless the request succeeded. A reply
    // type of 1 means momentary; every other value is reported as a set parameter.
    if (type)
        *type = reply.type == 1 ? Momentary : SetParameter;
    if (current)
        *current = reply.current;
    if (maximum)
        *maximum = reply.maximum;
    return true;
}

// Values up to 65535 are sent; 65536 is refused rather than cut to 0 by the cast. The bus is
// looked up first, so even a refused value opens and probes it at its first use.
bool NativeMonitorBus::setVcpFeature(PhysicalMonitorHandle monitor, quint8 code, quint32 value)
{
    std::unique_lock<std::mutex> lock;
    Bus *bus = busOf(monitor, &lock);
    // VCP values are 16 bits on the wire.
    if (!bus || value > 0xFFFF)
        return false;
    return NativeDdc::setVcp(*bus->device, Os::sleeper(), code, quint16(value));
}
