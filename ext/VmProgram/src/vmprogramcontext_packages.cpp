// The catalogue's packaged apps: one entry per app list entry of every installed package.
#include "vmprogramcontext.h"

#include "programinfo_p.h"

#include <os.h>
#include <ospackages.h>
#include <programinfo.h>
#include <vmsecurity.h>

#include <QJSEngine>
#include <QtDebug>

#include <mutex>

namespace {

// Guards g_userId, which findCurrentUserId writes on whichever thread gets there first while
// currentUserId may be reading it on another.
std::mutex g_userMutex;
QString g_userId;

// The error code as the system writes it.
QString codeText(qint32 code)
{
    // The cast to unsigned keeps a negative code from printing with a minus sign: -1 gives
    // 0xffffffff, and 5 is padded to 0x00000005.
    return QStringLiteral("0x%1").arg(quint32(code), 8, 16, QLatin1Char('0'));
}

} // namespace

void findCurrentUserId()
{
    static std::once_flag once;
    // A failed look-up also uses up the flag, because the lambda returns normally. It is not
    // repeated, and g_userId then stays empty for the life of the process.
    std::call_once(once, [] {
        const OsPackages::Result<QList<OsPackages::User>> users = Os::packages().users();
        if (!users.ok()) {
            qInfo().noquote() << "[SKIP] can't find current user, err:"
                              << codeText(users.error.code) << "reason:" << users.error.message;
            return;
        }
        for (const OsPackages::User &user : *users.value) {
            if (user.type == OsPackages::LocalUser &&
                user.authenticationStatus == OsPackages::LocallyAuthenticated) {
                qInfo().noquote() << "[USER] non roamable id:" << user.nonRoamableId;
                std::lock_guard lock(g_userMutex);
                g_userId = user.nonRoamableId;
                return;
            }
        }
    });
}

QString currentUserId()
{
    // Returns a copy taken under the lock; it is empty until findCurrentUserId has found a
    // matching user.
    std::lock_guard lock(g_userMutex);
    return g_userId;
}

void VmProgramContext::loadAppsFromPackageManager()
{
    findCurrentUserId();
    OsPackages &packages = Os::packages();
    // The same scope must go to both the package list and the app list look-ups, so that entries
    // are sought where the package was found.
    const OsPackages::Scope scope =
        VmSecurity::isElevated() ? OsPackages::Scope::AllUsers : OsPackages::Scope::CurrentUser;
    const OsPackages::Result<QList<OsPackages::Package>> list = packages.packages(scope);
    if (!list.ok()) {
        qWarning().noquote() << "[FAIL] can't load apps from package manager, err:"
                             << codeText(list.error.code) << "reason:" << list.error.message;
        return;
    }
    for (const OsPackages::Package &package : *list.value) {
        // Cancelling takes effect between packages: the entries of the current one are finished,
        // and apps already passed to onLoadApp stay there.
        if (m_cancel)
            return;
        const OsPackages::Result<OsPackages::AppList> entries =
            packages.appListEntries(package.fullName, scope);
        if (!entries.ok()) {
            qInfo().noquote() << "[SKIP] can't load package info, err:"
                              << codeText(entries.error.code) << "reason:" << entries.error.message;
            continue;
        }
        for (int i = 0; i < entries.value->size(); ++i) {
            const OsPackages::Result<OsPackages::AppEntry> &entry = entries.value->at(i);
            if (!entry.ok()) {
                qInfo().noquote() << "[SKIP] can't get app info:" << package.fullName
                                  << "err:" << codeText(entry.error.code)
                                  << "reason:" << entry.error.message;
                continue;
            }
            auto *app = new ProgramInfo(nullptr);
            // The object has no parent, so without this the QML engine could take ownership and
            // garbage-collect it while C++ still uses it.
            QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
            // The index is the position in the full app list, failed entries included: if entry 0
            // fails, the next app is still 1. The icon provider looks up logos by position in that
            // same list, so renumbering would give apps the wrong icons.
            app->setManagedTarget(package.fullName, i);
            app->setDisplayName(entry.value->displayName);
            app->setDescription(entry.value->description);
            app->setPublisherName(package.publisherDisplayName);
            app->setProductName(entry.value->appUserModelId);
            app->setVersion(package.version.toString());
            onLoadApp(app);
        }
    }
}
