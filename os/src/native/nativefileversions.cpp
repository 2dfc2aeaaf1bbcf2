/*
 * Answers version queries with fixed values, without reading any file.
 */
#include "nativefileversions.h"

QList<OsFileVersions::Translation> NativeFileVersions::versionResource(const QString &) const
{
    return {};
}

quint16 NativeFileVersions::uiLanguage() const
{
    return 0x0409;
}
