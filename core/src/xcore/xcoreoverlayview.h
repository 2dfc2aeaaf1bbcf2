/*
 * Offers QML an item with an overlayed flag that starts as true; its setter signals only a changed
 * value, so a two-way binding comes to rest.
 */
#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// An item meant to lie above its siblings.
class XCoreOverlayView : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool overlayed READ overlayed WRITE setOverlayed NOTIFY overlayedChanged FINAL)
    QML_ELEMENT

public:
    explicit XCoreOverlayView(QQuickItem *parent = nullptr);
    ~XCoreOverlayView() override;

    bool overlayed() const { return m_overlayed; }
    void setOverlayed(bool overlayed);

signals:
    void overlayedChanged();

private:
    bool m_overlayed = true;
};
