/*
 * Copies Qt's description of an interface into a plain value and picks the name to show, falling
 * back to the system name when friendlyName was left empty.
 */
#include "osnetworkinterfaces.h"

OsNetworkInterfaces::~OsNetworkInterfaces() = default;

QString OsNetworkInterfaces::Interface::humanReadableName() const
{
    return friendlyName.isEmpty() ? name : friendlyName;
}

OsNetworkInterfaces::Interface
OsNetworkInterfaces::Interface::fromQt(const QNetworkInterface &iface)
{
    Interface result;
    // An invalid interface gives the default value, whose empty name makes isValid false.
    if (!iface.isValid())
        return result;
    result.name = iface.name();
    // Qt gives the system name when there is no friendly one.
    if (iface.humanReadableName() != iface.name())
        result.friendlyName = iface.humanReadableName();
    result.type = iface.type();
    result.flags = iface.flags();
    const QList<QNetworkAddressEntry> entries = iface.addressEntries();
    for (const QNetworkAddressEntry &entry : entries)
        result.addresses.append(entry.ip());
    return result;
}
