/*
 * Runs the steps of commands kept in a list, moves an index through that list and tells listeners
 * what changed. Undo, redo and setIndex run the steps first, then look the command up again and
 * hand the new position to moveIndex. Push, discard, clear and setUndoLimit change the list itself
 * and may shift the index with it. Commands leave only through dispose(), which defers their
 * deletion, so a pointer stays usable until the operation ends.
 */
#include "xcommandstack.h"

#include "xcommand.h"

#include <QQmlEngine>

#include <algorithm>

XCommandStack::XCommandStack(QObject *parent) : QObject(parent) {}

XCommandStack::~XCommandStack()
{
    // Held commands must be detached here: dispose() unparents them, otherwise the QObject
    // destructor would delete them as children while a holder still needs them.
    clear();
}

void XCommandStack::setUndoTitle(const QString &title)
{
    if (m_undoTitle == title)
        return;
    m_undoTitle = title;
    emit undoTitleChanged();
}

void XCommandStack::setRedoTitle(const QString &title)
{
    if (m_redoTitle == title)
        return;
    m_redoTitle = title;
    emit redoTitleChanged();
}

void XCommandStack::setUndoing(bool undoing)
{
    if (m_undoing == undoing)
        return;
    m_undoing = undoing;
    emit isUndoingChanged();
}

void XCommandStack::setRedoing(bool redoing)
{
    if (m_redoing == redoing)
        return;
    m_redoing = redoing;
    emit isRedoingChanged();
}

void XCommandStack::runRedo(XCommand *cmd)
{
    setRedoing(true);
    cmd->redo();
    setRedoing(false);
}

void XCommandStack::runUndo(XCommand *cmd)
{
    setUndoing(true);
    cmd->undo();
    setUndoing(false);
}

void XCommandStack::refreshTitles()
{
    if (m_index < 0) {
        setUndoTitle(tr("Can't Undo"));
    } else {
        const QString title = m_commands.at(m_index)->title();
        setUndoTitle(title.isEmpty() ? tr("Undo") : tr("Undo %1").arg(title));
    }
    if (m_index + 1 < depth()) {
        const QString title = m_commands.at(m_index + 1)->title();
        setRedoTitle(title.isEmpty() ? tr("Redo") : tr("Redo %1").arg(title));
    } else {
        setRedoTitle(tr("Can't Redo"));
    }
}

void XCommandStack::notifyCleanState()
{
    // Several steps of one operation may each see the change; it is told once.
    if (m_notifiedClean == cleanState())
        return;
    m_notifiedClean = cleanState();
    emit cleanStateChanged();
}

void XCommandStack::notifyCanUndoRedo()
{
    // Told against what was last told: a push passes through a moment with a redo tail.
    if (m_notifiedCanUndo != canUndo()) {
        m_notifiedCanUndo = canUndo();
        emit canUndoChanged();
    }
    if (m_notifiedCanRedo != canRedo()) {
        m_notifiedCanRedo = canRedo();
        emit canRedoChanged();
    }
}

// The common end of an index change; mark also makes n the clean index. When n is the current
// index the first part is skipped, so markClean() touches only the clean state.
void XCommandStack::moveIndex(int n, bool mark)
{
    if (n != m_index) {
        m_index = n;
        refreshTitles();
        notifyCanUndoRedo();
        emit indexChanged();
    }
    if (mark && m_cleanIndex != n) {
        m_cleanIndex = n;
        emit cleanIndexChanged();
    }
    notifyCleanState();
}

bool XCommandStack::trimToLimit()
{
    if (m_undoLimit <= 0 || depth() <= m_undoLimit)
        return false;
    // With five commands and a limit of 2, k is 3: the three oldest go, index 4 becomes 1 and
    // clean index 3 becomes 0. Nothing is emitted here; the callers signal afterwards.
    const int k = depth() - m_undoLimit;
    for (int i = 0; i < k; ++i)
        m_commands.takeFirst()->dispose();
    m_index = std::max(m_index - k, -1);
    if (m_cleanIndex >= 0)
        m_cleanIndex = m_cleanIndex < k ? -1 : m_cleanIndex - k;
    return true;
}

void XCommandStack::push(XCommand *cmd, bool runRedoStep)
{
    if (!cmd)
        return;
    // The step runs before the list is touched, and even while suspended; suspension only keeps
    // the command from being recorded.
    if (runRedoStep)
        runRedo(cmd);
    if (isSuspended()) {
        QQmlEngine::setObjectOwnership(cmd, QQmlEngine::CppOwnership);
        cmd->dispose();
        return;
    }

    const int oldCleanIndex = m_cleanIndex;
    const int oldDepth = depth();
    // A new command replaces the redo tail: with index 0 of three commands, commands 2 and 1 are
    // dropped, last first.
    while (m_index + 1 < depth())
        m_commands.takeLast()->dispose();
    if (m_cleanIndex > m_index)
        m_cleanIndex = -1;

    // Takes ownership from the QML engine, whose garbage collector could otherwise delete a
    // command made by script.
    QQmlEngine::setObjectOwnership(cmd, QQmlEngine::CppOwnership);
    cmd->setParent(this);
    // A held command may come back after an earlier dispose(); clearing the flag keeps the last
    // release() from deleting it while it is in the list.
    cmd->m_disposed = false;
    m_commands.append(cmd);
    trimToLimit();
    // trimToLimit() has lowered the index by the number it dropped, so one above it is the new
    // last command. With a limit of 100 and index 99, it goes to 98 and back to 99.
    moveIndex(m_index + 1, false);

    // At the limit the depth stays as it was.
    if (oldDepth != depth())
        emit depthChanged();
    notifyCleanState();
    if (oldCleanIndex != m_cleanIndex)
        emit cleanIndexChanged();
}

void XCommandStack::undo()
{
    if (m_index < 0)
        return;
    XCommand *cmd = m_commands.at(m_index);
    runUndo(cmd);
    // A step may have taken its own command out; the index then already moved below it.
    const qsizetype position = m_commands.indexOf(cmd);
    moveIndex(position < 0 ? m_index : int(position) - 1, false);
}

void XCommandStack::redo()
{
    if (m_index + 1 >= depth())
        return;
    XCommand *cmd = m_commands.at(m_index + 1);
    runRedo(cmd);
    const qsizetype position = m_commands.indexOf(cmd);
    // If the command is gone the index stays, since what followed it has moved into its place.
    moveIndex(position < 0 ? m_index : int(position), false);
}

void XCommandStack::setIndex(int index)
{
    // -1 is a valid target and undoes everything; larger values stop at the last command.
    const int target = std::clamp(index, -1, depth() - 1);
    if (target == m_index)
        return;
    // One step per command between here and there, each as undo() and redo() take it: a step
    // may take its own command out, which moves the commands behind it up, so the list is
    // looked at again before every step. reached is where single steps would have left the
    // index.
    int reached = m_index;
    if (target < m_index) {
        setUndoing(true);
        // From index 3 to 0, steps is 3: commands 3, 2 and 1 are undone and reached ends at 0. The
        // test of reached ends the loop early when steps removed further commands.
        for (int steps = m_index - target; steps > 0 && reached >= 0; --steps) {
            XCommand *cmd = m_commands.at(reached);
            cmd->undo();
            const qsizetype position = m_commands.indexOf(cmd);
            reached = position < 0 ? reached - 1 : int(position) - 1;
        }
        setUndoing(false);
    } else {
        setRedoing(true);
        for (int steps = target - m_index; steps > 0 && reached + 1 < depth(); --steps) {
            XCommand *cmd = m_commands.at(reached + 1);
            cmd->redo();
            const qsizetype position = m_commands.indexOf(cmd);
            // A command that removed itself leaves reached alone, because the next one now sits at
            // reached + 1.
            reached = position < 0 ? reached : int(position);
        }
        setRedoing(false);
    }
    moveIndex(reached, false);
}

bool XCommandStack::discard(XCommand *cmd, bool runUndoStep)
{
    const qsizetype position = m_commands.indexOf(cmd);
    if (!cmd || position < 0)
        return false;
    const int oldIndex = m_index;
    m_commands.removeAt(position);
    if (runUndoStep)
        runUndo(cmd);
    cmd->dispose();
    emit depthChanged();
    // Removing at or below the index shifts it: with index 2, discarding command 0 gives 1, while
    // discarding command 3 leaves 2.
    if (position <= m_index)
        --m_index;
    // The neighbours of the index may have changed even when the index stays.
    refreshTitles();
    notifyCanUndoRedo();
    if (oldIndex != m_index)
        emit indexChanged();
    notifyCleanState();
    return true;
}

void XCommandStack::clear()
{
    if (m_commands.isEmpty())
        return;
    const int oldIndex = m_index;
    const int oldCleanIndex = m_cleanIndex;
    const QList<XCommand *> commands = std::exchange(m_commands, {});
    for (XCommand *cmd : commands)
        cmd->dispose();
    m_index = -1;
    m_cleanIndex = -1;
    emit depthChanged();
    if (oldIndex != m_index)
        emit indexChanged();
    if (oldCleanIndex != m_cleanIndex)
        emit cleanIndexChanged();
    notifyCanUndoRedo();
    setUndoTitle(tr("Can't Undo"));
    setRedoTitle(tr("Can't Redo"));
    notifyCleanState();
}

QString XCommandStack::title(int index) const
{
    return index >= 0 && index < depth() ? m_commands.at(index)->title() : QString();
}

XCommand *XCommandStack::command(int index) const
{
    return index >= 0 && index < depth() ? m_commands.at(index) : nullptr;
}

void XCommandStack::markClean()
{
    moveIndex(m_index, true);
}

void XCommandStack::setUndoLimit(int limit)
{
    if (m_undoLimit == limit)
        return;
    const int oldIndex = m_index;
    const int oldCleanIndex = m_cleanIndex;
    m_undoLimit = limit;
    // The limit, the list and both indexes are settled before the first signal, so slots read
    // values that belong together.
    const bool removed = trimToLimit();
    emit undoLimitChanged();
    if (removed)
        emit depthChanged();
    if (oldIndex != m_index)
        emit indexChanged();
    notifyCleanState();
    if (oldCleanIndex != m_cleanIndex)
        emit cleanIndexChanged();
    if (!removed)
        return;
    // The commands beside the index may be others now.
    refreshTitles();
    notifyCanUndoRedo();
}
