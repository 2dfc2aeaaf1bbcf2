#pragma once

#include <osshelllinks.h>

// Shortcuts as desktop entries: an entry of type Application (or without a type) with an
// Exec line; the Exec line's first item is the target and the rest its arguments, field codes
// dropped. Hidden=true or NoDisplay=true marks the link hidden.
class NativeShellLinks : public OsShellLinks
{
public:
    QStringList nameFilters() const override;
    std::optional<Link> readLink(const QString &path) const override;
};
