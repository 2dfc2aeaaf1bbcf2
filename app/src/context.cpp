#include "context.h"

#include <xenvironment.h>

QString Context::settingFilesPath()
{
    return XEnvironment::appPath() + QStringLiteral("/SettingFiles");
}
