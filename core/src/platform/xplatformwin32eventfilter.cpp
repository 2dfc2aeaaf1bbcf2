/*
 * Turns clock and device reports into tasks for the main-thread dispatcher, which emit the hub's
 * signals. install must come first, as it fetches the dispatcher and sets the listeners; reports
 * without a living dispatcher are dropped. Clock and camera reports are merged under a key, while
 * volume reports are posted one by one.
 */
#include "xplatformwin32eventfilter.h"

#include "xdispatch.h"
#include "xplatformnotifications.h"

#include <os.h>
#include <osclockwatch.h>

namespace {

// One bit per drive letter, A to Z.
constexpr int kDriveCount = 26;

} // namespace

XPlatformWin32EventFilter::~XPlatformWin32EventFilter()
{
    uninstall();
}

void XPlatformWin32EventFilter::install()
{
    // Detaches from the earlier watches before their pointers are overwritten.
    uninstall();
    // Made here, on the application thread: reports come from threads that must not be the
    // ones to create it.
    m_main = XDispatch::main().toWeakRef();
    m_clockWatch = &Os::clockWatch();
    m_deviceWatch = &Os::deviceWatch();
    m_clockWatch->setListener([this] { systemTimeChanged(); });
    m_deviceWatch->setListener([this](const OsDeviceWatch::Change &c) { deviceChanged(c); });
}

void XPlatformWin32EventFilter::uninstall()
{
    if (m_clockWatch)
        m_clockWatch->setListener({});
    if (m_deviceWatch)
        m_deviceWatch->setListener({});
    // Cleared so that a repeated call, such as the destructor's after an explicit one, does
    // nothing.
    m_clockWatch = nullptr;
    m_deviceWatch = nullptr;
}

void XPlatformWin32EventFilter::systemTimeChanged()
{
    if (const QSharedPointer<XDispatch> main = m_main.toStrongRef()) {
        main->postUniqueLater(nullptr, QStringLiteral("systemTimeChanged"), 1000,
                              [] { emit XPlatformNotifications::instance()->systemTimeChanged(); });
    }
}

void XPlatformWin32EventFilter::deviceChanged(const OsDeviceWatch::Change &change)
{
    // The strong reference keeps the dispatcher alive until the report has been posted.
    const QSharedPointer<XDispatch> main = m_main.toStrongRef();
    if (!main)
        return;
    switch (change.kind) {
    case OsDeviceWatch::Volume:
        for (int bit = 0; bit < kDriveCount; ++bit) {
            // One report can name several drives: a mask of 0x14 has bits 2 and 4 set and gives
            // "C:/" and "E:/".
            if (!(change.unitMask & (1u << bit)))
                continue;
            const QString path = QChar(QLatin1Char('A').unicode() + bit) + QStringLiteral(":/");
            const bool arrival = change.arrival;
            // Posted without a key, so no mount or unmount is merged away. The values are captured
            // by copy because the task may outlive the report.
            main->post(nullptr, QString(), [path, arrival] {
                XPlatformNotifications *hub = XPlatformNotifications::instance();
                if (arrival)
                    emit hub->volumeMounted(path);
                else
                    emit hub->volumeUnmounted(path);
            });
        }
        break;
    case OsDeviceWatch::VideoCapture:
        main->postUniqueLater(nullptr, QStringLiteral("deviceConnectivityChanged"), 500, [] {
            emit XPlatformNotifications::instance()->deviceConnectivityChanged(
                QStringLiteral("camera"));
        });
        break;
    case OsDeviceWatch::OtherInterface:
        break;
    }
}
