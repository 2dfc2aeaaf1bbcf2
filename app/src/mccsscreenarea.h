#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QScreen;
class QWindow;

// The part of a window's screen that windows may cover: QScreen::availableGeometry, the screen
// without the desktop's panels. Followed as the window moves to another screen and as panels
// come and go. Without a window, the primary screen's. The windows of the interface keep their
// designed size where it fits in there and scroll their content where it does not.
class MCCSScreenArea : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QRectF available READ available NOTIFY availableChanged)

public:
    explicit MCCSScreenArea(QObject *parent = nullptr);

    QWindow *window() const;
    void setWindow(QWindow *window);
    // A QRectF, as QML's rect is.
    QRectF available() const { return QRectF(m_available); }

signals:
    void windowChanged();
    void availableChanged();

private:
    void followScreen();
    void update();

    QPointer<QWindow> m_window;
    QPointer<QScreen> m_screen;
    QMetaObject::Connection m_windowScreen;
    QMetaObject::Connection m_screenArea;
    QRect m_available;
};
