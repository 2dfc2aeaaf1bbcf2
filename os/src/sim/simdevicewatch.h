#pragma once

#include <osdevicewatch.h>

#include <mutex>

// Device changes that tests report.
class SimDeviceWatch : public OsDeviceWatch
{
public:
    void setListener(std::function<void(const Change &)> listener) override;

    // Reports change on the calling thread.
    void report(const Change &change);
    void volumes(bool arrival, quint32 unitMask) { report({arrival, Volume, unitMask}); }
    void camera(bool arrival) { report({arrival, VideoCapture, 0}); }

private:
    std::mutex m_mutex;
    std::function<void(const Change &)> m_listener;
};
