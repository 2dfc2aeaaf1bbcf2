/*
 * Asks Qt afresh on each call and converts the interfaces one by one, in Qt's order.
 */
#include "nativenetworkinterfaces.h"

QList<OsNetworkInterfaces::Interface> NativeNetworkInterfaces::all() const
{
    QList<Interface> list;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces)
        list.append(Interface::fromQt(iface));
    return list;
}
