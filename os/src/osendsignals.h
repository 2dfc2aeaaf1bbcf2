#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// The signals that ask the program to end: SIGTERM (log-out, shut-down, kill), SIGINT (Ctrl+C)
// and SIGHUP (the session or the terminal went). Their handler does nothing but record the
// signal and write one byte to a pipe of this process; the program reads the pipe in its event
// loop and ends there, as it does on any other request to end.
class OsEndSignals
{
public:
    // Catches the three signals. Nothing is blocked or ignored, so a program started later
    // gets the default handling of each (a caught signal is reset by exec; the pipe is closed
    // there). Call once, first thing in main, before any thread runs. False, with the signals
    // left as they were, when the pipe cannot be made.
    static bool install();
    // The first of the three that came since install, 0 for none (any thread).
    static int received();
    // "SIGTERM", "SIGINT", "SIGHUP"; "another signal" for any other.
    static const char *name(int signal);

    // While it lives, calls onSignal(signal) in the event loop of the thread that made it each
    // time one of the three comes; one that came before it was made is reported at the loop's
    // first turn. Without install, it never calls.
    explicit OsEndSignals(std::function<void(int)> onSignal);
    ~OsEndSignals();
    OsEndSignals(const OsEndSignals &) = delete;
    OsEndSignals &operator=(const OsEndSignals &) = delete;

private:
    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
