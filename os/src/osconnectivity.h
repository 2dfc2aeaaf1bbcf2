#pragma once

#include <QtGlobal>

#include <functional>

// The machine's network connectivity as the program knows it from Windows' network list
// manager: a set of flags saying how far IPv4 and IPv6 traffic gets. No flag set means
// disconnected.
//
// One listener at a time, called with the new flags on whatever thread the change is
// noticed; it must not block or change the listener. Once setListener returns, the previous
// listener is no longer called.
class OsConnectivity
{
public:
    enum Flag : quint32 {
        Disconnected = 0x0,
        Ipv4NoTraffic = 0x1,
        Ipv6NoTraffic = 0x2,
        Ipv4Subnet = 0x10,
        Ipv4LocalNetwork = 0x20,
        Ipv4Internet = 0x40,
        Ipv6Subnet = 0x100,
        Ipv6LocalNetwork = 0x200,
        Ipv6Internet = 0x400,
    };

    virtual ~OsConnectivity();

    virtual quint32 flags() const = 0;
    // An empty function stops the reports.
    virtual void setListener(std::function<void(quint32 flags)> listener) = 0;
};
