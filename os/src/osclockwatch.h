#pragma once

#include <functional>

// Reports that the system's wall clock was set (by the user, by time synchronisation or by
// a change of the time zone rules), not its steady progress.
//
// One listener at a time. It is called on whatever thread the implementation notices the
// change and must not block or change the listener; once setListener returns, the previous
// listener is no longer called.
class OsClockWatch
{
public:
    virtual ~OsClockWatch();
    // An empty function stops the reports.
    virtual void setListener(std::function<void()> listener) = 0;
};
