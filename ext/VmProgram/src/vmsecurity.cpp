/*
 * Keeps one process-wide record of the console user and the elevation state, guarded by a mutex.
 * Each getter first calls initialize, which fills the record from the os session, and then reads
 * its field.
 */
#include "vmsecurity.h"

#include <os.h>
#include <ossession.h>

#include <QtDebug>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

struct State
{
    std::mutex mutex;
    QString userName;
    std::array<unsigned char, VmSecurity::kSidBufferSize> sid{};
    QString sidString;
    bool elevated = false;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void VmSecurity::initialize()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // The sid text marks the record as complete, so it is set only together with the name and the
    // binary sid.
    if (!s.sidString.isEmpty())
        return;
    OsSession &session = Os::session();
    const std::optional<QString> name = session.consoleUserName();
    if (!name) {
        qWarning() << "[FAIL] can not query session info";
        return;
    }
    if (const std::optional<OsSession::Account> account = session.lookupAccount(*name)) {
        s.userName = *name;
        s.sidString = account->sidText;
        // Clearing first leaves zeros behind a short sid: 28 bytes copied leave 40 zero bytes of
        // the 68. A longer one is cut at the buffer size.
        s.sid.fill(0);
        std::copy_n(account->sid.constData(),
                    std::min<qsizetype>(account->sid.size(), kSidBufferSize), s.sid.begin());
    } else {
        qWarning() << "[FAIL] can not lookup account name";
    }
    // Runs even when the account lookup failed, but not without a console user name; a failed
    // query keeps the previous value.
    if (const std::optional<bool> elevated = session.isElevated())
        s.elevated = *elevated;
    qInfo() << "[VmSecurity] inited, elevated:" << s.elevated;
}

bool VmSecurity::isElevated()
{
    // Must come before the lock: initialize takes the same mutex, which is not recursive.
    initialize();
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.elevated;
}

QString VmSecurity::consoleUserName()
{
    initialize();
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.userName;
}

const unsigned char *VmSecurity::consoleUserSid()
{
    initialize();
    return state().sid.data();
}

QString VmSecurity::consoleUserSidString()
{
    initialize();
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.sidString;
}

void VmSecurity::resetForTest()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.userName.clear();
    s.sid.fill(0);
    s.sidString.clear();
    s.elevated = false;
}
