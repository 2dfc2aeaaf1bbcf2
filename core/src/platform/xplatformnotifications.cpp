#include "xplatformnotifications.h"

#include "xs.h"

#include <QMutex>

namespace {

QMutex g_mutex;
XPlatformNotifications *g_instance = nullptr;

void destroyInstance()
{
    QMutexLocker lock(&g_mutex);
    delete g_instance;
    g_instance = nullptr;
}

} // namespace

XPlatformNotifications *XPlatformNotifications::instance()
{
    QMutexLocker lock(&g_mutex);
    if (!g_instance) {
        g_instance = new XPlatformNotifications;
        XS::registerSingleton(g_instance, destroyInstance);
    }
    return g_instance;
}
