#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

// The machine's network interfaces as the system lists them, in the system's order. Plain
// values, so a simulated list can hold any interface; the native one is Qt's list
// (NativeNetworkInterfaces).
//
// May be called from any thread.
class OsNetworkInterfaces
{
public:
    struct Interface
    {
        // The system name; empty for no interface.
        QString name;
        QString friendlyName;
        QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
        QNetworkInterface::InterfaceFlags flags;
        // The IP address of each address entry, in the interface's order.
        QList<QHostAddress> addresses;

        bool isValid() const { return !name.isEmpty(); }
        // The friendly name, else the system name.
        QString humanReadableName() const;
        bool operator==(const Interface &other) const = default;

        static Interface fromQt(const QNetworkInterface &iface);
    };

    virtual ~OsNetworkInterfaces();

    virtual QList<Interface> all() const = 0;
};
