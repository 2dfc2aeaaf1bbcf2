#include "mccsscreenarea.h"

#include <QGuiApplication>
#include <qpa/qplatformscreen.h>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// One axis of within: the first pixel and the length, in device-independent pixels from the
// origin, for native pixels [start, start + length) from the origin. Qt scales a window's
// position and its size each with rounding, so the bounds are searched from the exact quotients.
std::pair<int, int> withinAxis(int start, int length, qreal factor)
{
    int first = int(std::floor(start / factor)) - 1;
    while (qRound(first * factor) < start)
        ++first;
    const int end = start + length;
    int count = int(std::ceil((end - qRound(first * factor)) / factor)) + 1;
    while (count > 0 && qRound(first * factor) + qRound(count * factor) > end)
        --count;
    return {first, std::max(count, 0)};
}

} // namespace

MCCSScreenArea::MCCSScreenArea(QObject *parent) : QObject(parent)
{
    // Without a window: the primary screen, whichever that is.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::primaryScreenChanged, this, [this] {
            if (!m_window)
                followScreen();
        });
    followScreen();
}

QWindow *MCCSScreenArea::window() const
{
    return m_window;
}

void MCCSScreenArea::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    disconnect(m_windowScreen);
    m_window = window;
    if (window)
        m_windowScreen =
            connect(window, &QWindow::screenChanged, this, &MCCSScreenArea::followScreen);
    followScreen();
    emit windowChanged();
}

void MCCSScreenArea::followScreen()
{
    QScreen *screen = m_window ? m_window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen != m_screen) {
        disconnect(m_screenArea);
        m_screen = screen;
        if (screen)
            m_screenArea =
                connect(screen, &QScreen::availableGeometryChanged, this, &MCCSScreenArea::update);
    }
    update();
}

QRect MCCSScreenArea::within(const QRect &native, qreal factor, const QPoint &origin)
{
    if (factor <= 0 || native.isEmpty())
        return {};
    const auto [x, width] = withinAxis(native.x() - origin.x(), native.width(), factor);
    const auto [y, height] = withinAxis(native.y() - origin.y(), native.height(), factor);
    return QRect(origin.x() + x, origin.y() + y, width, height);
}

void MCCSScreenArea::update()
{
    QRect area = m_screen ? m_screen->availableGeometry() : QRect();
    if (const QPlatformScreen *platform = m_screen ? m_screen->handle() : nullptr) {
        // Qt's own scale of this screen (QT_SCALE_FACTOR and the like) over what the platform
        // reports.
        const qreal factor = m_screen->devicePixelRatio() / platform->devicePixelRatio();
        area = within(platform->availableGeometry(), factor, platform->geometry().topLeft());
    }
    if (area == m_available)
        return;
    m_available = area;
    emit availableChanged();
}
