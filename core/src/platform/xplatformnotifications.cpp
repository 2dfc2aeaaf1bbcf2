/*
 * Makes the notification hub through XSingleton on first use.
 */
#include "xplatformnotifications.h"

#include "xsingleton.h"

XPlatformNotifications *XPlatformNotifications::instance()
{
    return XSingleton<XPlatformNotifications>::instance([] { return new XPlatformNotifications; });
}
