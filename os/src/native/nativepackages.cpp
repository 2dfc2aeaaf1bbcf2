/*
 * Answers every package query without touching the system. Questions about what exists succeed
 * with an empty result, while requests that need a particular package fail with kNotFound and its
 * full name.
 */
#include "nativepackages.h"

namespace {

OsPackages::Error notInstalled(const QString &fullName)
{
    return {OsPackages::kNotFound, QStringLiteral("package not installed: ") + fullName};
}

} // namespace

OsPackages::Result<QList<OsPackages::Package>> NativePackages::packages(Scope) const
{
    // An empty success, not a failure, so callers can tell "no packages" from a query that went
    // wrong.
    return Result<QList<Package>>::success({});
}

OsPackages::Result<std::optional<OsPackages::Package>> NativePackages::findPackage(const QString &,
                                                                                   Scope) const
{
    // The inner nullopt means the package was not found; the lookup itself still succeeds.
    return Result<std::optional<Package>>::success(std::nullopt);
}

OsPackages::Result<OsPackages::AppList> NativePackages::appListEntries(const QString &fullName,
                                                                       Scope) const
{
    return Result<AppList>::failure(notInstalled(fullName));
}

OsPackages::Result<QByteArray> NativePackages::logo(const QString &fullName, int,
                                                    const QSize &) const
{
    return Result<QByteArray>::failure(notInstalled(fullName));
}

std::optional<OsPackages::Error> NativePackages::launch(const QString &fullName, int,
                                                        const QString &)
{
    // The returned optional holds the error, so a value here means that nothing was launched.
    return notInstalled(fullName);
}

OsPackages::Result<QList<OsPackages::User>> NativePackages::users() const
{
    return Result<QList<User>>::success({});
}
