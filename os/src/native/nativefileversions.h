#pragma once

#include <osfileversions.h>

// No file has a version resource here.
class NativeFileVersions : public OsFileVersions
{
public:
    QList<Translation> versionResource(const QString &path) const override;
    // English (United States): what a resource without a match falls back from.
    quint16 uiLanguage() const override;
};
