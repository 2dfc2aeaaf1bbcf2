/*
 * Presents the objects of a source model to a view, filtered and sorted, without creating or
 * destroying any of them. Property setters and the source's signals lead to update(), which posts
 * one updateItems(); that refreshes the records and runs filterItems(), which picks and orders
 * them, and applyVisible() reports the difference to the view. A changed filter value enters at
 * filterItems() through scheduleFilter(). Reads by the view go to the visible list, so a new
 * property value shows only after the posted run.
 */
#include "xqmlobjectmodelfilter.h"

#include "xdispatch.h"
#include "xqml.h"
#include "xqmlobjectmodelfilter_p.h"

#include <QJSEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

#include <algorithm>

#include <private/qqmlchangeset_p.h>

namespace {
// Keys of the two posted jobs. Asking, posting and cancelling must use the same key, or requests
// are no longer merged.
const QString kUpdateItems = QStringLiteral("updateItems");
const QString kFilterItems = QStringLiteral("filterItems");
} // namespace

XQmlObjectModelFilter::XQmlObjectModelFilter(QObject *parent)
    : QQmlInstanceModel(*new XQmlObjectModelFilterPrivate, parent)
{
    Q_D(XQmlObjectModelFilter);
    d->dispatch = QSharedPointer<XDispatch>::create(XDispatch::main());
}

XQmlObjectModelFilter::~XQmlObjectModelFilter()
{
    Q_D(XQmlObjectModelFilter);
    // Pending rebuilds refer to this object; they go with the dispatch, before the records.
    d->dispatch.reset();
    d->visible.clear();
    d->all.clear();
    d->records.clear();
}

QQmlObjectModel *XQmlObjectModelFilter::model() const
{
    Q_D(const XQmlObjectModelFilter);
    return d->model.data();
}

void XQmlObjectModelFilter::setModel(QQmlObjectModel *model)
{
    Q_D(XQmlObjectModelFilter);
    // The stored pointer is guarded: once the source has died it reads as null, and setting null
    // then changes nothing.
    if (d->model == model)
        return;
    if (d->model) {
        disconnect(d->model, &QQmlInstanceModel::modelUpdated, this,
                   &XQmlObjectModelFilter::update);
        disconnect(d->model, &QObject::destroyed, this, &XQmlObjectModelFilter::update);
    }
    d->model = model;
    update();
    if (model) {
        connect(model, &QQmlInstanceModel::modelUpdated, this, &XQmlObjectModelFilter::update);
        // Its objects usually die with it; the view must not keep them.
        connect(model, &QObject::destroyed, this, &XQmlObjectModelFilter::update);
    }
    emit modelChanged();
}

bool XQmlObjectModelFilter::isLive() const
{
    Q_D(const XQmlObjectModelFilter);
    return d->live;
}

void XQmlObjectModelFilter::setLive(bool live)
{
    Q_D(XQmlObjectModelFilter);
    if (d->live == live)
        return;
    d->live = live;
    // The rebuild also switches the change notification of each filter expression on or off.
    update();
    emit isLiveChanged();
}

QString XQmlObjectModelFilter::filterBy() const
{
    Q_D(const XQmlObjectModelFilter);
    return d->filterBy;
}

void XQmlObjectModelFilter::setFilterBy(const QString &filterBy)
{
    Q_D(XQmlObjectModelFilter);
    if (d->filterBy == filterBy)
        return;
    d->filterBy = filterBy;
    update();
    emit filterByChanged();
}

QJSValue XQmlObjectModelFilter::sortBy() const
{
    Q_D(const XQmlObjectModelFilter);
    return d->sortBy ? *d->sortBy : QJSValue();
}

void XQmlObjectModelFilter::setSortBy(const QJSValue &sortBy)
{
    Q_D(XQmlObjectModelFilter);
    // Functions compare by identity, so another function with the same text counts as a change.
    if (d->sortBy && d->sortBy->strictlyEquals(sortBy))
        return;
    d->sortBy = std::make_unique<QJSValue>(sortBy);
    update();
    emit sortByChanged();
}

QObject *XQmlObjectModelFilter::get(int i) const
{
    Q_D(const XQmlObjectModelFilter);
    if (i < 0 || i >= d->visible.size())
        return nullptr;
    return d->visible.at(i)->object;
}

void XQmlObjectModelFilter::update()
{
    Q_D(XQmlObjectModelFilter);
    // The destructor resets the dispatch, and a rebuild already waiting will read the newest
    // property values anyway.
    if (!d->dispatch || d->dispatch->contains(nullptr, kUpdateItems))
        return;
    d->dispatch->post(nullptr, kUpdateItems, [d] { d->updateItems(); });
}

int XQmlObjectModelFilter::count() const
{
    Q_D(const XQmlObjectModelFilter);
    return int(d->visible.size());
}

bool XQmlObjectModelFilter::isValid() const
{
    return true;
}

QObject *XQmlObjectModelFilter::object(int index, QQmlIncubator::IncubationMode)
{
    Q_D(XQmlObjectModelFilter);
    if (index < 0 || index >= d->visible.size())
        return nullptr;
    const auto &record = d->visible.at(index);
    QObject *object = record->object;
    if (!object)
        return nullptr;
    // Only the step from 0 to 1 announces the object. Two calls give one announcement and a count
    // of 2, and two releases must follow before the next call announces it again.
    if (++record->references == 1) {
        emit initItem(index, object);
        emit createdItem(index, object);
    }
    return object;
}

QQmlInstanceModel::ReleaseFlags XQmlObjectModelFilter::release(QObject *object, ReusableFlag)
{
    Q_D(XQmlObjectModelFilter);
    // Views give an object back after the change set that took it out of the view, so it is
    // looked up among all records: a count left standing would keep a returning object from
    // being announced again. The object belongs to the source model and is never destroyed.
    const XQmlObjectModelFilterPrivate::RecordPtr record = d->records.value(object);
    // The second test catches a record whose object died while a new one took its address.
    if (!record || record->object != object)
        return {};
    // A surplus release stops at 0; a negative count would keep the next object() call from
    // reaching 1.
    if (record->references > 0)
        --record->references;
    return record->references > 0 ? ReleaseFlags(Referenced) : ReleaseFlags();
}

QVariant XQmlObjectModelFilter::variantValue(int index, const QString &role)
{
    Q_D(XQmlObjectModelFilter);
    if (index < 0 || index >= d->visible.size())
        return {};
    QObject *object = d->visible.at(index)->object;
    if (!object)
        return {};
    QVariant value;
    // A context property wins over a property of the object with the same name; the result is text
    // either way, empty when neither exists.
    if (QQmlContext *context = QQmlEngine::contextForObject(object))
        value = context->contextProperty(role);
    if (!value.isValid())
        value = QQmlProperty::read(object, role);
    return value.toString();
}

void XQmlObjectModelFilter::setWatchedRoles(const QList<QByteArray> &) {}

QQmlIncubator::Status XQmlObjectModelFilter::incubationStatus(int)
{
    return QQmlIncubator::Ready;
}

int XQmlObjectModelFilter::indexOf(QObject *object, QObject *) const
{
    Q_D(const XQmlObjectModelFilter);
    return d->visibleIndexOf(object);
}

// --- XQmlObjectModelFilterPrivate -----------------------------------------------------------

int XQmlObjectModelFilterPrivate::visibleIndexOf(const QObject *object) const
{
    if (!object)
        return -1;
    for (int i = 0; i < visible.size(); ++i) {
        if (visible.at(i)->object == object)
            return i;
    }
    return -1;
}

void XQmlObjectModelFilterPrivate::updateItems()
{
    Q_Q(XQmlObjectModelFilter);
    if (!model) {
        all.clear();
        records.clear();
        if (!visible.isEmpty()) {
            QQmlChangeSet changes;
            changes.remove(0, int(visible.size()));
            // Emptied before the signal, so that a view asking count() in its handler gets 0.
            visible.clear();
            emit q->modelUpdated(changes, false);
            emit q->countChanged();
        }
        dispatch->cancel(nullptr, kUpdateItems);
        return;
    }

    // The filter's own context, so filter expressions can name ids of the document the filter
    // stands in.
    QQmlContext *context = XQml::findContext(q);
    const bool watch = live && !filterBy.isEmpty();
    // Built beside the old map, from which known records are taken over with their reference
    // counts and expressions; objects gone from the source are simply not carried across.
    QHash<QObject *, RecordPtr> nextRecords;
    QList<RecordPtr> nextAll;
    const int n = model->count();
    for (int i = 0; i < n; ++i) {
        QObject *object = model->get(i);
        if (!object)
            continue;
        // An object listed twice by the source shares one record.
        RecordPtr record = nextRecords.value(object);
        if (!record) {
            record = records.value(object);
            // A record whose object died may meet a new object at the same address.
            if (record && record->object != object)
                record.reset();
        }
        if (!record) {
            record = RecordPtr::create();
            record->object = object;
        }
        // Outside a QML document there is no context to run the filter in.
        if (!record->expression && context)
            record->expression = std::make_unique<QQmlExpression>(context, object, filterBy);
        QQmlExpression *expression = record->expression.get();
        // Such a record is still listed; passes() then accepts it only while filterBy is empty.
        if (!expression) {
            nextAll.append(record);
            nextRecords.insert(object, record);
            continue;
        }
        if (expression->expression() != filterBy)
            expression->setExpression(filterBy);
        // A reused expression still has the connection of the previous rebuild, and would
        // otherwise gain another one each time.
        QObject::disconnect(expression, nullptr, q, nullptr);
        expression->setNotifyOnValueChanged(watch);
        if (watch)
            QObject::connect(expression, &QQmlExpression::valueChanged, q,
                             [this] { scheduleFilter(); });
        nextAll.append(record);
        nextRecords.insert(object, record);
    }
    records = std::move(nextRecords);
    all = std::move(nextAll);

    // Run directly, not posted: QQmlExpression reports value changes only after it has been
    // evaluated, which passes() does.
    filterItems();
    dispatch->cancel(nullptr, kUpdateItems);
}

void XQmlObjectModelFilterPrivate::scheduleFilter()
{
    if (dispatch->contains(nullptr, kFilterItems))
        return;
    dispatch->post(nullptr, kFilterItems, [this] { filterItems(); });
}

bool XQmlObjectModelFilterPrivate::passes(Record &record) const
{
    if (!record.object)
        return false;
    if (filterBy.isEmpty())
        return true;
    QQmlExpression *expression = record.expression.get();
    if (!expression)
        return false;
    expression->clearError();
    bool undefined = false;
    const QVariant value = expression->evaluate(&undefined);
    // An expression that throws or yields undefined keeps the object out of the view.
    if (undefined || expression->hasError())
        return false;
    // JavaScript's truth: the filter is an expression of the document.
    if (QQmlEngine *engine = expression->engine())
        return engine->toScriptValue(value).toBool();
    // Without an engine QVariant decides, for which the strings "0" and "false" are false;
    // JavaScript takes both as true.
    return value.toBool();
}

void XQmlObjectModelFilterPrivate::filterItems()
{
    Q_Q(XQmlObjectModelFilter);
    QList<RecordPtr> next;
    next.reserve(all.size());
    for (const RecordPtr &record : std::as_const(all)) {
        if (passes(*record))
            next.append(record);
    }

    if (sortBy && sortBy->isCallable()) {
        if (QQmlEngine *engine = XQml::findEngine(q)) {
            // A copy, since the called script may assign sortBy and so replace the stored value.
            const QJSValue compare = *sortBy;
            auto before = [engine, &compare](const RecordPtr &a, const RecordPtr &b) {
                QJSValue result = compare.call({engine->toScriptValue(a->object.data()),
                                                engine->toScriptValue(b->object.data())});
                // A truth test, not a sign: returning -1 counts as a before b. A failed call
                // counts as not before.
                return !result.isError() && result.toBool();
            };
            // A merge sort: a compare function that is no strict ordering must not make the
            // sort run off the list.
            std::stable_sort(next.begin(), next.end(), before);
        }
    }

    applyVisible(next);
    dispatch->cancel(nullptr, kFilterItems);
}

void XQmlObjectModelFilterPrivate::applyVisible(const QList<RecordPtr> &next)
{
    Q_Q(XQmlObjectModelFilter);
    const qsizetype oldCount = visible.size();
    // Each step is given in positions valid after the steps before it. From A B C D to D B E:
    // remove at 2, remove at 0, then move 1 to 0 and insert at 2.
    QQmlChangeSet changes;

    // Backwards, so a removal does not shift entries still to be checked.
    for (qsizetype i = visible.size() - 1; i >= 0; --i) {
        if (!next.contains(visible.at(i))) {
            visible.removeAt(i);
            changes.remove(int(i), 1);
        }
    }

    int moveId = 0;
    for (qsizetype k = 0; k < next.size(); ++k) {
        const RecordPtr &record = next.at(k);
        qsizetype at = -1;
        // Positions below k already match next, so the search starts at k.
        for (qsizetype j = k; j < visible.size(); ++j) {
            if (visible.at(j) == record) {
                at = j;
                break;
            }
        }
        if (at == k)
            continue;
        if (at < 0) {
            visible.insert(k, record);
            changes.insert(int(k), 1);
        } else {
            visible.move(at, k);
            // Each move needs an id of its own, by which the view pairs its removal with its
            // insertion.
            changes.move(int(at), int(k), 1, moveId++);
        }
    }

    // Sent even when nothing changed; false says that this is no reset.
    emit q->modelUpdated(changes, false);
    if (visible.size() != oldCount)
        emit q->countChanged();
}
