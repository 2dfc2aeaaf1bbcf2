#pragma once

#include <QPointer>
#include <QVariantMap>

class QQmlComponent;
class QQmlContext;
class QQuickItem;
class XCoreStackView;

// The bookkeeping of one page of an XCoreStackView. A page's component and item belong to
// the view exactly when their object parent is the view; only those go with the page.
class XCoreStackElement
{
public:
    explicit XCoreStackElement(XCoreStackView *view);
    ~XCoreStackElement();
    XCoreStackElement(const XCoreStackElement &) = delete;
    XCoreStackElement &operator=(const XCoreStackElement &) = delete;

    // A page from a URL (text or URL), a component or a ready item; null for anything else.
    static XCoreStackElement *fromVariant(XCoreStackView *view, const QVariant &item);

    // The page's item, created from its component when needed and set up once; null when
    // none could be made.
    QQuickItem *load(const QVariantMap &props);

    QQuickItem *item() const { return m_item; }
    QQmlComponent *component() const { return m_component; }

private:
    void setUp(const QVariantMap &props);

    XCoreStackView *m_view;
    QQmlContext *m_context = nullptr;
    QPointer<QQmlComponent> m_component;
    QPointer<QQuickItem> m_item;
    QPointer<QQuickItem> m_formerParent;
    bool m_setUp = false;
};
