#pragma once

#include <ospackages.h>

// Linux has no packaged apps: the catalogue is empty and knows no users, so there is nothing
// to read an app list or a logo of, or to launch.
class NativePackages : public OsPackages
{
public:
    Result<QList<Package>> packages(Scope scope) const override;
    Result<std::optional<Package>> findPackage(const QString &fullName, Scope scope) const override;
    Result<AppList> appListEntries(const QString &fullName, Scope scope) const override;
    Result<QByteArray> logo(const QString &fullName, int index, const QSize &size) const override;
    std::optional<Error> launch(const QString &fullName, int index, const QString &userId) override;
    Result<QList<User>> users() const override;
};
