#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;
class QQuickWindow;
class QScreen;
class QWindow;
class XUISpec;

// Scale units of an XUISpec for bindings: dp (virtual units per frame pixel), px (the same
// per device pixel) and one percent of the frame's width and height in virtual units. The
// frame is the screen, shrunk to the parent item's size for a layout that follows its parent
// or to the window's size inside a popup.
class XUnit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double dp READ dp NOTIFY dpChanged FINAL)
    Q_PROPERTY(double px READ px NOTIFY pxChanged FINAL)
    Q_PROPERTY(double percentWidth READ percentWidth NOTIFY percentWidthChanged FINAL)
    Q_PROPERTY(double percentHeight READ percentHeight NOTIFY percentHeightChanged FINAL)
    QML_ELEMENT
    QML_UNCREATABLE("XUnit belongs to an XUISpec.")

public:
    struct Values
    {
        double dp = 1;
        double px = 1;
        double percentWidth = 19.2;
        double percentHeight = 10.8;
    };
    // The frame for a screen of that size; parent is the parent item's size for a layout
    // that follows its parent, window the window's size inside a popup.
    static QSizeF frame(const QSizeF &screen, int policy, const std::optional<QSizeF> &parent,
                        const std::optional<QSizeF> &window);
    static Values values(const QSizeF &frame, double devicePixelRatio, bool active,
                         double virtualWidth, double virtualHeight);

    explicit XUnit(XUISpec *spec);
    ~XUnit() override;

    double dp() const { return m_values.dp; }
    double px() const { return m_values.px; }
    double percentWidth() const { return m_values.percentWidth; }
    double percentHeight() const { return m_values.percentHeight; }

    Q_INVOKABLE void update();

    // Follows the item's parent, window and screen from now on.
    void wire();
    // Lets go of everything it follows.
    void unwire();

signals:
    void dpChanged();
    void pxChanged();
    void percentWidthChanged();
    void percentHeightChanged();

private:
    void trackWindow(QQuickWindow *window);
    void trackScreen(QScreen *screen);
    void watch(QObject *object);
    void onWatchedDestroyed(QObject *object);
    void onParentSizeChanged();
    void onWindowSizeChanged();

    XUISpec *m_spec;
    QQuickItem *m_item;
    QPointer<QQuickWindow> m_window;
    QPointer<QScreen> m_screen;
    QSet<QObject *> m_watched;
    Values m_values;
};
