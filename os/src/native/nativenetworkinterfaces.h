#pragma once

#include <osnetworkinterfaces.h>

// The interfaces Qt lists for this machine.
class NativeNetworkInterfaces : public OsNetworkInterfaces
{
public:
    QList<Interface> all() const override;
};
