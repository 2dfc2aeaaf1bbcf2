#pragma once

#include "xqmllistpropertydelegate.h"

#include <QObject>
#include <QQmlListProperty>
#include <QtDebug>

// A QML list property of T whose storage is a delegate: count, at, append and clear go to the
// delegate; replace and removeLast are the list property's generic ones built on those four.
//
//     QQmlListProperty<QObject> items() { return XQmlListProperty<QObject>(this, this); }
template <typename T>
class XQmlListProperty : public QQmlListProperty<T>
{
public:
    XQmlListProperty(QObject *owner, XQmlListPropertyDelegate *delegate)
        : QQmlListProperty<T>(owner, delegate, &XQmlListProperty::doAppend,
                              &XQmlListProperty::count, &XQmlListProperty::at,
                              &XQmlListProperty::clear)
    {}

    static void doAppend(QQmlListProperty<T> *property, T *object)
    {
        if (!delegate(property)->append(object))
            qWarning() << "[FAIL] unable to add item to list property";
    }

private:
    static XQmlListPropertyDelegate *delegate(QQmlListProperty<T> *property)
    {
        return static_cast<XQmlListPropertyDelegate *>(property->data);
    }
    static qsizetype count(QQmlListProperty<T> *property) { return delegate(property)->count(); }
    static T *at(QQmlListProperty<T> *property, qsizetype index)
    {
        return qobject_cast<T *>(delegate(property)->at(int(index)));
    }
    static void clear(QQmlListProperty<T> *property) { delegate(property)->clear(); }
};
