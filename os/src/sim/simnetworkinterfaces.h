#pragma once

#include <osnetworkinterfaces.h>

#include <mutex>

// Network interfaces that tests set. At first: the loopback interface and one wired
// interface with a documentation address, so the machine counts as connected.
class SimNetworkInterfaces : public OsNetworkInterfaces
{
public:
    SimNetworkInterfaces();

    QList<Interface> all() const override;
    void setInterfaces(const QList<Interface> &interfaces);

    // An interface that is up and running, with the given addresses (texts).
    static Interface up(const QString &name, const QStringList &addresses,
                        QNetworkInterface::InterfaceType type = QNetworkInterface::Ethernet);
    static Interface loopback();

private:
    mutable std::mutex m_mutex;
    QList<Interface> m_interfaces;
};
