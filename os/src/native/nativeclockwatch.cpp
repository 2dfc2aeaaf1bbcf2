/*
 * Reports changes of the system clock from a thread that sleeps in poll on two descriptors, a
 * timer and an eventfd that ends the wait. setListener stops the previous watch, makes and arms
 * the descriptors and stores the listener before the thread starts, so run needs no lock to read
 * them. For the same reason stop joins the thread before it closes the descriptors and drops the
 * listener. The listener runs on the watch's thread and must not call setListener, which would
 * make that thread join itself.
 */
#include "nativeclockwatch.h"

#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

NativeClockWatch::~NativeClockWatch()
{
    stop();
}

void NativeClockWatch::setListener(std::function<void()> listener)
{
    stop();
    if (!listener)
        return;
    m_timerFd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (m_timerFd < 0 || m_wakeFd < 0 || !arm()) {
        qWarning() << "[FAIL] can't watch the system clock:" << std::strerror(errno);
        stop();
        return;
    }
    m_listener = std::move(listener);
    m_thread = std::thread([this] { run(); });
    // Named for thread lists and debuggers.
    pthread_setname_np(m_thread.native_handle(), kThreadName);
}

void NativeClockWatch::stop()
{
    if (m_thread.joinable()) {
        const quint64 one = 1;
        if (write(m_wakeFd, &one, sizeof one) < 0)
            qWarning() << "[FAIL] can't stop the clock watch:" << std::strerror(errno);
        m_thread.join();
    }
    if (m_timerFd >= 0)
        close(m_timerFd);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    m_timerFd = -1;
    m_wakeFd = -1;
    m_listener = nullptr;
}

bool NativeClockWatch::arm()
{
    // Ten years ahead: the timer only ends by being cancelled.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec spec{};
    spec.it_value.tv_sec = now.tv_sec + time_t(10) * 365 * 24 * 3600;
    return timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec,
                           nullptr) == 0;
}

void NativeClockWatch::run()
{
    pollfd fds[2] = {{m_timerFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            qWarning() << "[FAIL] clock watch stopped:" << std::strerror(errno);
            return;
        }
        // Looked at before the timer, so a stop wins over a clock change that arrives in the same
        // wake-up.
        if (fds[1].revents)
            return;
        if (!fds[0].revents)
            continue;
        quint64 expirations = 0;
        // Setting the clock makes this read fail with ECANCELED, which is the report; a true
        // expiry reads a count and only arms the timer again.
        const ssize_t got = read(m_timerFd, &expirations, sizeof expirations);
        if (got < 0 && errno == ECANCELED)
            m_listener();
        if (!arm()) {
            qWarning() << "[FAIL] can't watch the system clock:" << std::strerror(errno);
            return;
        }
    }
}
