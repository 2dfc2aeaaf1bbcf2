// Deferred JavaScript callbacks, the toast queue and intents of the framework context.

#include "xcorecontext.h"

#include <xdispatch.h>

#include <QMetaMethod>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSettings>
#include <QtDebug>

// --- deferred callbacks ---------------------------------------------------------------------

void XCoreContext::queueCallback(QObject *context, const QString &tag, qint64 ms, bool later,
                                 bool unique, const QJSValue &func)
{
    // Passing no function is a silent no-op, while any other value that can't be called is logged.
    // Either way nothing is queued, so a unique call made like this leaves an already pending task
    // in place.
    if (func.isNull() || func.isUndefined())
        return;
    if (!func.isCallable()) {
        qWarning() << "[FAIL] can not dispatch:" << func.toVariant();
        return;
    }
    // The task captures only this pointer, so copying the task does not copy the JavaScript value.
    auto held = QSharedPointer<QJSValue>::create(func);
    XDispatch::Function task = [held] {
        if (held->isCallable())
            held->call();
    };
    // ms reaches the queue only in the two later branches; the immediate forms pass a 0 that is
    // never read.
    if (unique) {
        if (later)
            m_dispatcher->postUniqueLater(context, tag, ms, std::move(task));
        else
            m_dispatcher->postUnique(context, tag, std::move(task));
    } else {
        if (later)
            m_dispatcher->postLater(context, tag, ms, std::move(task));
        else
            m_dispatcher->post(context, tag, std::move(task));
    }
}

// Without a tag the task can't be cancelled alone, since the empty tag stands for all of the
// context's tasks.
void XCoreContext::post(QObject *context, const QJSValue &func)
{
    queueCallback(context, QString(), 0, false, false, func);
}

void XCoreContext::post(QObject *context, const QString &tag, const QJSValue &func)
{
    queueCallback(context, tag, 0, false, false, func);
}

void XCoreContext::postLater(QObject *context, qlonglong ms, const QJSValue &func)
{
    queueCallback(context, QString(), ms, true, false, func);
}

void XCoreContext::postLater(QObject *context, const QString &tag, qlonglong ms,
                             const QJSValue &func)
{
    queueCallback(context, tag, ms, true, false, func);
}

// Two calls with the tag "save" before the queue runs leave only the second function to be called.
void XCoreContext::postUnique(QObject *context, const QString &tag, const QJSValue &func)
{
    queueCallback(context, tag, 0, false, true, func);
}

void XCoreContext::postUniqueLater(QObject *context, const QString &tag, qlonglong ms,
                                   const QJSValue &func)
{
    queueCallback(context, tag, ms, true, true, func);
}

// With a null context and an empty tag this is also true while only the end of a toast is pending.
bool XCoreContext::postContains(QObject *context, const QString &tag)
{
    return m_dispatcher->contains(context, tag);
}

void XCoreContext::postCancel(QObject *context)
{
    postCancel(context, QString());
}

void XCoreContext::postCancel(QObject *context, const QString &tag)
{
    // An empty tag drops all of the context's tasks; any other must match exactly.
    m_dispatcher->cancel(context, tag, false);
    // Without a context the tasks are the queue's own, among them the toast and input tasks.
    if (!context)
        ownTasksDropped(tag);
}

void XCoreContext::postCancelAll()
{
    // Cancelling comes before mending: the mending emits toast(), and a handler may queue a new
    // toast whose end task must survive.
    m_dispatcher->cancelAll();
    ownTasksDropped(QString());
}

void XCoreContext::ownTasksDropped(const QString &tag)
{
    // A dropped end of the showing toast would keep the queue from ever showing a toast
    // again, and a dropped interaction report would keep any further one from being made.
    // The toasts still waiting went with the chain that would have shown them.
    if (tag.isEmpty() && m_toastShowing) {
        // The state is reset before the signal, so a handler that calls showToast() finds an idle
        // queue and its toast starts at once.
        m_toasts.clear();
        m_toastShowing = false;
        emit toast(QString());
    }
    if (tag.isEmpty() || tag == QLatin1String("events.awake"))
        m_awakeArmed = true;
}

// --- toasts ---------------------------------------------------------------------------------

void XCoreContext::showToast(const QString &message, qlonglong duration)
{
    m_toasts.append(Toast{message, duration});
    pumpToasts();
}

void XCoreContext::pumpToasts()
{
    // The setting is read on each pass and counts as off when absent. Switching it off therefore
    // takes effect at the next showToast() or when the showing toast ends, and drops the waiting
    // ones.
    if (!QSettings().value(QStringLiteral("toast"), false).toBool()) {
        m_toasts.clear();
        m_toastShowing = false;
        emit toast(QString());
        return;
    }
    if (m_toastShowing)
        return;
    // Reached when the last toast has ended; the empty text takes it down. Between two toasts no
    // empty text is sent, the next message simply replaces the previous one.
    if (m_toasts.isEmpty()) {
        m_toastShowing = false;
        emit toast(QString());
        return;
    }
    const Toast next = m_toasts.takeFirst();
    // Set before the signal, so a showToast() from a handler only appends. Two toasts of 2000 ms
    // queued together appear at 0 and 2000 ms, and the empty text follows at 4000 ms.
    m_toastShowing = true;
    emit toast(next.message);
    // Posted with no context and no tag, so only an untagged cancel can drop it, which is why
    // ownTasksDropped() mends the toasts for the empty tag alone.
    m_dispatcher->postLater(nullptr, QString(), next.duration, [this] {
        m_toastShowing = false;
        pumpToasts();
    });
}

// --- intents --------------------------------------------------------------------------------

int XCoreContext::startIntent(QObject *intent, QObject *target)
{
    if (!intent) {
        qWarning() << "[SKIP] skip intent: intent is null";
        return 0;
    }
    if (isIntentBlocked(intent)) {
        qWarning() << "[SKIP] skip intent: intent is blocked";
        emit intentBlocked(intent);
        return 0;
    }
    if (!target)
        target = intent;
    QQmlProperty handled(intent, QStringLiteral("handled"));
    if (!handled.isValid()) {
        qWarning() << "[SKIP] skip intent: intent does not have 'handled' property";
        return 0;
    }
    // Clears a value left from an earlier start of the same intent, which would otherwise end the
    // walk at the first object with a handler.
    handled.write(0);
    const QVariant wrapped = QVariant::fromValue(intent);

    int result = 0;
    for (QObject *object = target; object && result == 0;) {
        const QMetaObject *meta = object->metaObject();
        // A QML function with one untyped parameter has this signature; objects without it are
        // passed over.
        const int index = meta->indexOfMethod("intent(QVariant)");
        if (index >= 0) {
            // The direct call returns only after the handler has run, so the property read next
            // holds its answer.
            meta->method(index).invoke(object, Qt::DirectConnection, Q_ARG(QVariant, wrapped));
            result = handled.read().toInt();
        }
        // The visual parent goes first, as it may differ from the QObject parent; the latter
        // serves non-items and items without a visual parent.
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && item->parentItem())
            object = item->parentItem();
        else
            object = object->parent();
    }
    return result;
}
