/*
 * Holds one game's data, with a single executable kept as the first item of a list.
 */
#include "vmgameappinfo.h"

VmGameAppInfo::VmGameAppInfo(QObject *parent) : QObject(parent) {}

// An empty executable makes an empty list, so executableList() has no blank item.
VmGameAppInfo::VmGameAppInfo(QObject *parent, const QString &name, const QString &clientIcon,
                             const QString &executable, const QString &appId,
                             const QString &installDir)
    : QObject(parent), m_name(name), m_clientIcon(clientIcon),
      m_executableList(executable.isEmpty() ? QStringList() : QStringList{executable}),
      m_appId(appId), m_installDir(installDir)
{}

QString VmGameAppInfo::executable() const
{
    return m_executableList.isEmpty() ? QString() : m_executableList.first();
}
