/*
 * Fetches program icons through the image provider the way the engine would and measures what of
 * them can be seen. iconOf() turns an icon URL into an id and hands it to request();
 * visibleBounds() and isVisible() judge the picture that comes back.
 */
#include "programicons.h"

#include <vmprogramiconprovider.h>

#include <QDebug>
#include <QQuickTextureFactory>
#include <QTest>

#include <memory>

QImage ProgramIcons::request(VmProgramIconProvider &provider, const QString &id, const QSize &size)
{
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
    auto *icon = qobject_cast<ProgramIconResponse *>(response.get());
    if (!icon)
        return {};
    // Finishing is reported from a pool thread: wait for that, then give the queued signal to
    // the event loop.
    if (!QTest::qWaitFor([icon] { return icon->isFinished(); }, 10000)) {
        qWarning() << "no answer for" << id;
        return {};
    }
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return factory ? factory->image() : QImage();
}

QImage ProgramIcons::iconOf(VmProgramIconProvider &provider, const QUrl &iconUrl)
{
    const QString id = iconUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    return request(provider, id, QSize(48, 48));
}

QRect ProgramIcons::visibleBounds(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Starts empty and grows to enclose each visible pixel: (2,3) and (5,4) give x 2, y 3, width
    // 4, height 2. A null image leaves it empty.
    QRect bounds;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

bool ProgramIcons::isVisible(const QImage &image)
{
    return !visibleBounds(image).isEmpty();
}
