/*
 * Lists installed games through the inherited uninstallEntries, selected by publisher name,
 * launcher file name and uninstallKey32(); the launcher path and known games are ignored.
 */
#include "vmbsgapputil.h"

VmBSGAppUtil::VmBSGAppUtil() = default;

QList<VmAppSetting *> VmBSGAppUtil::getInstalledApps(const QString &,
                                                     const QList<VmGameAppInfo *> &)
{
    const QString tag = QStringLiteral("[VmBSGAppUtil]");
    return uninstallEntries(tag, tag + QStringLiteral(" getInstalledBSGApps"),
                            QStringLiteral("Battlestate Games"), QStringLiteral("BsgLauncher.exe"),
                            uninstallKey32());
}
