/*
 * Carries an end signal from its handler into the event loop through a pipe. The handler keeps the
 * first signal in g_received and writes its number as one byte; the notifier drains the pipe and
 * passes each byte to the callback. The pipe belongs to the whole process and stays open, so
 * install has to come before an object is made.
 */
#include "osendsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler only; read on any thread.
std::atomic<int> g_received{0};
int g_pipe[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

extern "C" void onEndSignal(int signal)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    int none = 0;
    // Stores only while the value is 0: SIGTERM followed by SIGINT leaves SIGTERM.
    g_received.compare_exchange_strong(none, signal);
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool OsEndSignals::install()
{
    if (g_pipe[0] >= 0)
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // Set before the handler is installed, since it writes to g_pipe[1].
    g_pipe[0] = fds[0];
    g_pipe[1] = fds[1];
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts go on as if it had not come.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}

int OsEndSignals::received()
{
    return g_received.load();
}

const char *OsEndSignals::name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "another signal";
    }
}

OsEndSignals::OsEndSignals(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal))
{
    if (g_pipe[0] < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        unsigned char bytes[64];
        ssize_t count = 0;
        // Several signals may be waiting; the non-blocking read ends the loop with -1 once the
        // pipe is empty.
        while ((count = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < count; ++i)
                m_onSignal(bytes[i]);
        }
    });
}

OsEndSignals::~OsEndSignals() = default;
