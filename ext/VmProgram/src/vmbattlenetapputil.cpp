/*
 * Lists installed games by passing a publisher name, a launcher file name and uninstallKey32() to
 * the inherited uninstallEntries; both parameters of getInstalledApps are ignored.
 */
#include "vmbattlenetapputil.h"

VmBattleNetAppUtil::VmBattleNetAppUtil() = default;

QList<VmAppSetting *> VmBattleNetAppUtil::getInstalledApps(const QString &,
                                                           const QList<VmGameAppInfo *> &)
{
    const QString tag = QStringLiteral("[VmBattleNetAppUtil]");
    return uninstallEntries(tag, tag + QStringLiteral(" getInstalledBattleNetApps"),
                            QStringLiteral("Blizzard Entertainment"),
                            QStringLiteral("Battle.net.exe"), uninstallKey32());
}
