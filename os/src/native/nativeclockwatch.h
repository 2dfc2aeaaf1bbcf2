#pragma once

#include <osclockwatch.h>

#include <thread>

// Watches the system clock with a timer file descriptor armed far in the future with
// TFD_TIMER_CANCEL_ON_SET: setting the clock cancels the timer, which wakes a thread of the
// watch's own that reports the change and arms the timer again.
class NativeClockWatch : public OsClockWatch
{
public:
    // The name of the watch's thread while it listens.
    static constexpr const char *kThreadName = "clockwatch";

    ~NativeClockWatch() override;
    void setListener(std::function<void()> listener) override;

private:
    void stop();
    bool arm();
    void run();

    std::function<void()> m_listener;
    std::thread m_thread;
    int m_timerFd = -1;
    int m_wakeFd = -1;
};
