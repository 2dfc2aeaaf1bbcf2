#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QScreen;
class QWindow;

// The part of a window's screen that windows may cover: the screen without the desktop's panels
// (QScreen::availableGeometry), in whole device-independent pixels that lie within it on the
// device. Followed as the window moves to another screen and as panels come and go. Without a
// window, the primary screen's. The windows of the interface keep their designed size where it
// fits in there and scroll their content where it does not.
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

    // The largest rectangle of device-independent pixels that, placed as Qt places a window on a
    // screen scaled by factor whose native top-left is origin, covers only device pixels of the
    // native rectangle. Qt rounds a screen's free area to the nearest such pixels, which at a
    // scale can reach half a device pixel past an edge: 1415 device pixels at scale 2 become
    // 708, a window that high 1416.
    static QRect within(const QRect &native, qreal factor, const QPoint &origin);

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
