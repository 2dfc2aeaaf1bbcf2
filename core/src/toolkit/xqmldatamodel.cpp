/*
 * Stores the objects a QML document declares inside the model and presents them, together with
 * those of nested delegates, as one list. New objects land in m_items; componentComplete() then
 * offers each to the nested delegates, so these must have been added before. Objects appended
 * later stay in m_items. A stored object is watched through its destroyed signal, so that a
 * deleted one leaves the list.
 */
#include "xqmldatamodel.h"

#include "xqmllistproperty.h"

#include <QJSEngine>
#include <QPointer>

XQmlDataModel::XQmlDataModel(QObject *parent) : QObject(parent) {}

XQmlDataModel::~XQmlDataModel()
{
    // The items die with their parent after this destructor; they must not call back into it.
    for (QObject *item : std::as_const(m_items))
        disconnect(item, &QObject::destroyed, this, &XQmlDataModel::itemDestroyed);
}

QQmlListProperty<QObject> XQmlDataModel::contentData()
{
    return XQmlListProperty<QObject>(this, this);
}

int XQmlDataModel::count() const
{
    int total = 0;
    for (XQmlListPropertyDelegate *nested : m_nested)
        total += nested->count();
    return total + int(m_items.size());
}

QObject *XQmlDataModel::at(int index)
{
    // Indexes run through the nested lists first: with nested counts 2 and 3, index 4 becomes 2
    // and is the last element of the second.
    for (XQmlListPropertyDelegate *nested : std::as_const(m_nested)) {
        const int n = nested->count();
        if (index < n)
            return nested->at(index);
        index -= n;
        if (index < 0)
            return nullptr;
    }
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.at(index);
}

bool XQmlDataModel::append(QObject *object)
{
    if (!object)
        return false;
    // The lifetime is the model's from here on, through the parent below and not through the
    // JavaScript garbage collector.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    object->setParent(this);
    connect(object, &QObject::destroyed, this, &XQmlDataModel::itemDestroyed);
    m_items.append(object);
    return true;
}

void XQmlDataModel::clear()
{
    for (XQmlListPropertyDelegate *nested : std::as_const(m_nested))
        nested->clear();
    // Deleted later, and only what is not taken back by then: the list's generic replace and
    // removeLast clear it and append the objects they keep again.
    QList<QPointer<QObject>> cleared;
    for (QObject *item : std::as_const(m_items)) {
        disconnect(item, &QObject::destroyed, this, &XQmlDataModel::itemDestroyed);
        cleared.append(item);
    }
    m_items.clear();
    if (cleared.isEmpty())
        return;
    // Runs from the event loop, and not at all if the model is gone by then; an object that has
    // another parent by then is left alone.
    QMetaObject::invokeMethod(
        this,
        [this, cleared] {
            for (const QPointer<QObject> &item : cleared) {
                if (item && item->parent() == this && !m_items.contains(item.data()))
                    item->deleteLater();
            }
        },
        Qt::QueuedConnection);
}

void XQmlDataModel::classBegin() {}

void XQmlDataModel::componentComplete()
{
    if (m_nested.isEmpty())
        return;
    for (auto it = m_items.begin(); it != m_items.end();) {
        QObject *item = *it;
        bool taken = false;
        for (XQmlListPropertyDelegate *nested : std::as_const(m_nested)) {
            if (nested->append(item)) {
                taken = true;
                break;
            }
        }
        if (taken) {
            // The delegate answers for the item now; its destruction no longer concerns this list.
            disconnect(item, &QObject::destroyed, this, &XQmlDataModel::itemDestroyed);
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
}

void XQmlDataModel::addNestedDelegate(XQmlListPropertyDelegate *delegate)
{
    if (delegate && !m_nested.contains(delegate))
        m_nested.append(delegate);
}

void XQmlDataModel::itemDestroyed(QObject *object)
{
    m_items.removeAll(object);
}
