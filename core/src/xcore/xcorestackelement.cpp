/*
 * Turns a URL, a component or a ready item into one entry of a stack view. fromVariant() records
 * what was given, load() creates the item if there is none yet, and setUp() fits it into the view
 * once. Ownership is read from the QObject parent: what has the view as parent is deleted with the
 * element, and other items are handed back.
 */
#include "xcorestackelement.h"

#include "xcorecontext.h"
#include "xcorestackview.h"

#include <xqml.h>

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QtDebug>

XCoreStackElement::XCoreStackElement(XCoreStackView *view) : m_view(view) {}

XCoreStackElement::~XCoreStackElement()
{
    if (m_item) {
        m_item->setVisible(false);
        // load() makes the view the parent of the items it creates. Deletion is deferred, since
        // the element may go while a handler of the item is still running.
        if (m_item->parent() == m_view) {
            // An item never set up was never resized or moved, so it has nothing to restore.
            m_item->deleteLater();
        } else if (m_setUp) {
            // Borrowed: back to how it was before the view took it in.
            m_item->resetWidth();
            m_item->resetHeight();
            if (m_item->parentItem() != m_formerParent)
                m_item->setParentItem(m_formerParent);
        }
    }
    if (m_component && m_component->parent() == m_view)
        m_component->deleteLater();
    if (m_context)
        m_context->deleteLater();
}

// The caller owns the returned element. An empty string or URL, or a value of another kind, gives
// null.
XCoreStackElement *XCoreStackElement::fromVariant(XCoreStackView *view, const QVariant &item)
{
    QUrl url;
    if (item.metaType() == QMetaType::fromType<QString>())
        url = QUrl(item.toString(), QUrl::TolerantMode);
    else if (item.metaType() == QMetaType::fromType<QUrl>())
        url = item.toUrl();

    if (!url.isEmpty()) {
        // The context's engine; the view's own when the program has handed none to it.
        QQmlEngine *engine = XCoreContext::instance()->engine();
        if (!engine)
            engine = qmlEngine(view);
        if (!engine)
            return nullptr;
        auto *element = new XCoreStackElement(view);
        // With the view as parent, the destructor recognises this component as its own; one passed
        // in from elsewhere is left alone.
        element->m_component = new QQmlComponent(engine, url, view);
        return element;
    }

    QObject *object = item.metaType().flags().testFlag(QMetaType::PointerToQObject)
                          ? item.value<QObject *>()
                          : nullptr;
    if (auto *component = qobject_cast<QQmlComponent *>(object)) {
        auto *element = new XCoreStackElement(view);
        element->m_component = component;
        return element;
    }
    if (auto *quickItem = qobject_cast<QQuickItem *>(object)) {
        auto *element = new XCoreStackElement(view);
        element->m_item = quickItem;
        element->m_formerParent = quickItem->parentItem();
        return element;
    }
    return nullptr;
}

QQuickItem *XCoreStackElement::load(const QVariantMap &props)
{
    if (m_item) {
        // Does nothing after the first time, so props of a later load() are ignored.
        setUp(props);
        return m_item;
    }
    if (!m_component)
        return nullptr;

    if (!m_context) {
        // The component's own creation context comes first, so its names resolve where it was
        // declared. It is null for a component built from a URL, which then takes the view's
        // context or the engine's root.
        QQmlContext *parentContext = m_component->creationContext();
        if (!parentContext)
            parentContext = XQml::findContext(m_view);
        if (!parentContext) {
            QQmlEngine *engine = m_component->engine();
            parentContext = engine ? engine->rootContext() : nullptr;
        }
        if (parentContext) {
            m_context = new QQmlContext(parentContext);
            // Lets the created item use the view's properties by their bare names.
            m_context->setContextObject(m_view);
        }
    }

    QObject *object =
        m_context && m_component->isReady() ? m_component->beginCreate(m_context) : nullptr;
    if (object) {
        // Without this the JavaScript garbage collector could claim the object.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        object->setParent(m_view);
        if (auto *quickItem = qobject_cast<QQuickItem *>(object)) {
            m_item = quickItem;
            // Runs between beginCreate() and completeCreate(), so size, parent and props are in
            // place before Component.onCompleted.
            setUp(props);
            m_component->completeCreate();
        } else {
            // A creation once begun has to be completed, even for an object that is no item and is
            // deleted at once.
            m_component->completeCreate();
            delete object;
        }
    }
    if (!m_item) {
        qWarning().noquote() << QStringLiteral("[FAIL] unable to create item:\n") +
                                    m_component->errorString();
        return nullptr;
    }
    return m_item;
}

void XCoreStackElement::setUp(const QVariantMap &props)
{
    if (m_setUp || !m_item)
        return;
    m_item->setSize(m_view->size());
    m_item->setParentItem(m_view);
    // Written as a QML assignment would be: a plain property write refuses objects for
    // properties of types declared in QML.
    QQmlEngine *engine = qmlEngine(m_item);
    QJSValue target = engine ? engine->toScriptValue(m_item.data()) : QJSValue();
    for (auto it = props.constBegin(); it != props.constEnd(); ++it) {
        // Keys the item has no property for are skipped without a message.
        if (!XQml::hasQmlProperty(m_item, it.key()))
            continue;
        const QVariant value = XQml::toVariant(it.value());
        if (engine)
            target.setProperty(it.key(), engine->toScriptValue(value));
        else
            QQmlProperty(m_item, it.key(), qmlContext(m_item)).write(value);
    }
    m_setUp = true;
}
