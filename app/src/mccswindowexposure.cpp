#include "mccswindowexposure.h"

#include <os.h>

#include <QEvent>
#include <QWindow>

MCCSWindowExposure::MCCSWindowExposure(QObject *parent) : QObject(parent) {}

QWindow *MCCSWindowExposure::window() const
{
    return m_window;
}

void MCCSWindowExposure::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
    update();
    emit windowChanged();
}

bool MCCSWindowExposure::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has set the window's exposure when the event comes; hiding the window unexposes it
    // without one.
    if (watched == m_window && (event->type() == QEvent::Expose || event->type() == QEvent::Hide))
        update();
    // Hidden while minimised, it is still to come back normal when shown normal.
    if (watched == m_window && event->type() == QEvent::Hide)
        Os::windowHidden(m_window);
    return QObject::eventFilter(watched, event);
}

void MCCSWindowExposure::update()
{
    const bool exposed = m_window && m_window->isExposed();
    if (exposed == m_exposed)
        return;
    m_exposed = exposed;
    emit exposedChanged();
}
