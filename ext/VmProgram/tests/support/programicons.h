#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

class VmProgramIconProvider;

// What the catalogue's tests look at in a program's icon: the picture the "app" image provider
// answers, and whether anything of it shows.
namespace ProgramIcons {

// The provider's answer for id at that size; a null image when it answers none within ten
// seconds.
QImage request(VmProgramIconProvider &provider, const QString &id, const QSize &size);

// The icon the interface shows for an entry: the answer for the id the engine takes from the
// entry's icon URL, at the size of the catalogue's lists.
QImage iconOf(VmProgramIconProvider &provider, const QUrl &iconUrl);

// The bounds of the pixels that are not fully transparent.
QRect visibleBounds(const QImage &image);

// Whether any pixel is not fully transparent.
bool isVisible(const QImage &image);

} // namespace ProgramIcons
