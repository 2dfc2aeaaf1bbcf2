#pragma once

#include "xuispec.h"

#include <QQmlListProperty>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class XUnit;
Q_MOC_INCLUDE("xunit.h")

// Shows content designed in a virtual coordinate space scaled into its frame: the screen for
// a layout that owns a top-level window (the window is placed and sized), the window for a
// layout inside a popup (the popup is), or the parent item with XUISpec.FollowParent.
// Objects declared inside go into the content item.
class XUISpecLayout : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(XUISpec *spec READ spec CONSTANT FINAL)
    Q_PROPERTY(XUnit *unit READ unit CONSTANT FINAL)
    Q_PROPERTY(QQuickItem *contentItem READ contentItem CONSTANT FINAL)
    Q_PROPERTY(QQmlListProperty<QObject> contentData READ contentData CONSTANT FINAL)
    Q_CLASSINFO("DefaultProperty", "contentData")
    QML_ELEMENT

public:
    explicit XUISpecLayout(QQuickItem *parent = nullptr);
    ~XUISpecLayout() override;

    XUISpec *spec() const { return m_spec; }
    XUnit *unit() const;
    QQuickItem *contentItem() const { return m_contentItem; }
    QQmlListProperty<QObject> contentData();

    // The popup an item lies in: the object parent of the first item, from item upwards,
    // whose object parent is a popup; null outside popups.
    static QObject *enclosingPopup(QQuickItem *item);
    static bool isPopup(const QObject *object);
    // The item a popup shows itself in.
    static QQuickItem *popupItem(QObject *popup);

protected:
    void componentComplete() override;
    void updatePolish() override;

private:
    // Which positions this pass applies (the first pass, then only what is not movable).
    void positionRule(bool *applyX, bool *applyY);
    void applyContent(const XUISpec::Geometry &geometry);

    XUISpec *m_spec;
    QQuickItem *m_contentItem;
    bool m_positioned = false;
};
