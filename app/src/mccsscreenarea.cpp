#include "mccsscreenarea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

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

void MCCSScreenArea::update()
{
    const QRect area = m_screen ? m_screen->availableGeometry() : QRect();
    if (area == m_available)
        return;
    m_available = area;
    emit availableChanged();
}
