/*
 * Hands out a list of network interfaces that is replaced only as a whole. all() returns a copy
 * taken under the mutex, so a later setInterfaces does not alter a list a caller already holds.
 * up() and loopback() build entries without touching shared state, which lets the constructor and
 * callers use them without the lock.
 */
#include "simnetworkinterfaces.h"

#include <QStringList>

SimNetworkInterfaces::SimNetworkInterfaces()
    : m_interfaces{loopback(), up(QStringLiteral("eth0"), {QStringLiteral("192.0.2.10")})}
{}

QList<OsNetworkInterfaces::Interface> SimNetworkInterfaces::all() const
{
    std::lock_guard lock(m_mutex);
    return m_interfaces;
}

void SimNetworkInterfaces::setInterfaces(const QList<Interface> &interfaces)
{
    std::lock_guard lock(m_mutex);
    m_interfaces = interfaces;
}

OsNetworkInterfaces::Interface SimNetworkInterfaces::up(const QString &name,
                                                        const QStringList &addresses,
                                                        QNetworkInterface::InterfaceType type)
{
    Interface iface;
    iface.name = name;
    iface.type = type;
    iface.flags = QNetworkInterface::IsUp | QNetworkInterface::IsRunning |
                  QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast;
    // A text that is no IP address still adds an entry, a null QHostAddress, so the list matches
    // the texts one for one.
    for (const QString &address : addresses)
        iface.addresses.append(QHostAddress(address));
    return iface;
}

OsNetworkInterfaces::Interface SimNetworkInterfaces::loopback()
{
    Interface iface;
    iface.name = QStringLiteral("lo");
    iface.type = QNetworkInterface::Loopback;
    iface.flags =
        QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::IsLoopBack;
    iface.addresses = {QHostAddress(QHostAddress::LocalHost),
                       QHostAddress(QHostAddress::LocalHostIPv6)};
    return iface;
}
