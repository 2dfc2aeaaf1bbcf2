/*
 * Carries out what a transaction can do without knowing how changes are recorded: the title, the
 * holds on commands and the path from script functions to actions. A script overload checks its
 * callback with accepts, wraps it with scriptAction and calls the overload that takes an Action,
 * which a subclass overrides to record it. Each entry of m_held stands for one hold, given back by
 * releaseCommand or by the destructor.
 */
#include "xtransaction.h"

#include "xcommand.h"

#include <memory>

XTransaction::XTransaction(QObject *parent) : QObject(parent) {}

XTransaction::~XTransaction()
{
    // The list is emptied first, so code reached from release finds no entry to release a second
    // time.
    const QList<QPointer<XCommand>> held = std::exchange(m_held, {});
    for (const QPointer<XCommand> &command : held) {
        if (command)
            command->release();
    }
}

void XTransaction::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

XTransaction::Action XTransaction::scriptAction(const QJSValue &callback)
{
    auto holder = std::make_shared<QJSValue>(callback);
    return [holder] {
        if (holder->isCallable())
            holder->call();
    };
}

void XTransaction::trackUndo(QObject *, const QString &, const Action &) {}

void XTransaction::trackDone(QObject *, const QString &, const Action &) {}

void XTransaction::untrack(QObject *, const QString &) {}

bool XTransaction::isTracked(QObject *, const QString &) const
{
    return false;
}

void XTransaction::refreshUndo(QObject *, const Action &) {}

void XTransaction::refreshDone(QObject *, const Action &) {}

void XTransaction::refreshRedo(QObject *, const Action &) {}

void XTransaction::link(XCommand *previous)
{
    if (m_linked == previous)
        return;
    // Gives back only the hold taken by the earlier link; further holds on the same command stay.
    if (m_linked)
        releaseCommand(m_linked);
    m_linked = previous;
    if (previous)
        holdCommand(previous);
}

bool XTransaction::isEmpty() const
{
    return true;
}

XCommand *XTransaction::commit()
{
    return nullptr;
}

void XTransaction::rollback() {}

void XTransaction::holdCommand(XCommand *command)
{
    if (!command)
        return;
    command->hold();
    // Entries are not merged: a command held twice needs two releases.
    m_held.append(command);
}

void XTransaction::releaseCommand(XCommand *command)
{
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        // Only the first match goes, and a command without an entry is not released, which keeps
        // holds and releases paired.
        if (m_held.at(i) == command) {
            m_held.removeAt(i);
            command->release();
            return;
        }
    }
}

void XTransaction::trackRedo(QObject *object, const QString &name, const Action &action)
{
    // Calling an empty std::function would throw.
    if (m_closed || !action)
        return;
    action();
    // By now the change has been made, so the subclass receives the action as a step already done.
    trackDone(object, name, action);
}

void XTransaction::trackUndo(QObject *obj, const QJSValue &callback)
{
    if (accepts(callback))
        trackUndo(obj, QString(), scriptAction(callback));
}

void XTransaction::trackDone(QObject *obj, const QJSValue &callback)
{
    if (accepts(callback))
        trackDone(obj, QString(), scriptAction(callback));
}

void XTransaction::trackRedo(QObject *obj, const QJSValue &callback)
{
    if (accepts(callback))
        trackRedo(obj, QString(), scriptAction(callback));
}

void XTransaction::refreshUndo(QObject *obj, const QJSValue &callback)
{
    if (accepts(callback))
        refreshUndo(obj, scriptAction(callback));
}

void XTransaction::refreshDone(QObject *obj, const QJSValue &callback)
{
    if (accepts(callback))
        refreshDone(obj, scriptAction(callback));
}

void XTransaction::refreshRedo(QObject *obj, const QJSValue &callback)
{
    if (accepts(callback))
        refreshRedo(obj, scriptAction(callback));
}

void XTransaction::refreshDoneUndo(QObject *obj, const QJSValue &callback)
{
    // The callback is wrapped once per call, giving two separate actions that run the same
    // function.
    refreshUndo(obj, callback);
    refreshDone(obj, callback);
}

void XTransaction::refreshRedoUndo(QObject *obj, const QJSValue &callback)
{
    refreshUndo(obj, callback);
    refreshRedo(obj, callback);
}
