/*
 * State of the filter: one shared record per source object, reachable by address, in source order
 * and in view order, and the steps that carry a change from the source to the view.
 */
#pragma once

#include "xqmlobjectmodelfilter.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QQmlExpression>
#include <QSharedPointer>

#include <memory>

#include <private/qobject_p.h>

class XDispatch;

class XQmlObjectModelFilterPrivate : public QObjectPrivate
{
    Q_DECLARE_PUBLIC(XQmlObjectModelFilter)

public:
    // One source object as the filter sees it; shared by the map and both lists.
    struct Record
    {
        QPointer<QObject> object;
        std::unique_ptr<QQmlExpression> expression;
        // How many object() calls release() has not yet answered.
        int references = 0;
    };
    using RecordPtr = QSharedPointer<Record>;

    void updateItems();
    void scheduleFilter();
    void filterItems();
    void applyVisible(const QList<RecordPtr> &next);
    bool passes(Record &record) const;
    int visibleIndexOf(const QObject *object) const;

    QSharedPointer<XDispatch> dispatch;
    QPointer<QQmlObjectModel> model;
    QString filterBy;
    std::unique_ptr<QJSValue> sortBy;
    QHash<QObject *, RecordPtr> records;
    QList<RecordPtr> all;
    // What the view indexes into, in its order.
    QList<RecordPtr> visible;
    bool live = true;
};
