#pragma once

#include <osprocesscontrol.h>

// Processes on Linux: a detached start forks twice, so the copy belongs to no one, and
// closes every file descriptor above the standard three before it runs the program.
class NativeProcessControl : public OsProcessControl
{
public:
    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory) override;
    void exitNow(int code) override;
    void guardBreakpoints() override;
};
