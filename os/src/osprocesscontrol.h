#pragma once

#include <QString>
#include <QStringList>

// What the program does to processes as a whole: starting a detached copy of a program (a
// restart), ending its own process at once, and keeping breakpoint traps from ending it.
class OsProcessControl
{
public:
    virtual ~OsProcessControl();

    // Starts program detached from this process, inheriting none of its handles. False when
    // it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QString &workingDirectory) = 0;
    // Ends this process at once with code, running no further application code.
    virtual void exitNow(int code) = 0;
    // From now on a breakpoint trap resumes the process instead of ending it; every other
    // fault still ends it.
    virtual void guardBreakpoints() = 0;
};
