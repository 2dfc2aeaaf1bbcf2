#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QWindow;

// Whether a window shows on the screen (QWindow::isExposed), followed through its expose
// events: on X11 these come from the X server's map and unmap notifications, in their order.
// Unlike the window's state, which Qt keeps as the window manager last reported it and may read
// while the window manager is still at work, a minimised window is never exposed and a window
// back on the screen always is. False without a window. A window hidden while minimised is made
// to come back normal when shown normal (Os::windowHidden).
class MCCSWindowExposure : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool exposed READ isExposed NOTIFY exposedChanged)

public:
    explicit MCCSWindowExposure(QObject *parent = nullptr);

    QWindow *window() const;
    void setWindow(QWindow *window);
    bool isExposed() const { return m_exposed; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void windowChanged();
    void exposedChanged();

private:
    void update();

    QPointer<QWindow> m_window;
    bool m_exposed = false;
};
