#include "nativeshelllinks.h"

#include <osdesktopentry.h>

QStringList NativeShellLinks::nameFilters() const
{
    return {QStringLiteral("*.desktop")};
}

std::optional<OsShellLinks::Link> NativeShellLinks::readLink(const QString &path) const
{
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::read(path);
    if (!entry || (!entry->type.isEmpty() && entry->type != QLatin1String("Application")))
        return std::nullopt;
    QStringList items = OsDesktopEntry::execItems(entry->exec);
    if (items.isEmpty() || items.first().isEmpty())
        return std::nullopt;
    Link link;
    link.target = items.takeFirst();
    link.arguments = std::move(items);
    link.workingDir = entry->path;
    link.displayName = entry->name;
    link.description = entry->comment;
    link.icon = entry->icon;
    link.hidden = entry->hidden || entry->noDisplay;
    return link;
}
