#pragma once

#include <osconnectivity.h>

#include <mutex>

// Connectivity that tests set. Every setFlags is reported, as the network list manager
// reports each event, changed or not.
class SimConnectivity : public OsConnectivity
{
public:
    explicit SimConnectivity(quint32 flags = Ipv4Internet);

    quint32 flags() const override;
    void setListener(std::function<void(quint32)> listener) override;

    // Reports flags on the calling thread.
    void setFlags(quint32 flags);

private:
    mutable std::mutex m_mutex;
    std::function<void(quint32)> m_listener;
    quint32 m_flags;
};
