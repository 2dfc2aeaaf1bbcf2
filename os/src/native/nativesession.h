#pragma once

#include <ossession.h>

// The session on Linux: the console user is the process's own user (getpwuid), its sid a
// stable text made from the machine id and the uid, "S-1-5-21-<a>-<b>-<c>-<uid>"; the
// process counts as elevated only when it runs as root.
class NativeSession : public OsSession
{
public:
    std::optional<QString> consoleUserName() const override;
    std::optional<Account> lookupAccount(const QString &userName) const override;
    std::optional<bool> isElevated() const override;

    // The sid text of a uid on this machine.
    static QString sidForUid(uint uid);
};
