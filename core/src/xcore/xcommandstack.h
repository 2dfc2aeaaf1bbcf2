/*
 * Declares a command history for QML and C++ whose state is one list and two positions in it.
 * Commands up to m_index count as done, those after it can be redone, and -1 stands before the
 * first. The invokable methods change these members and the getters compute from them, so a change
 * must be followed by the matching signals, from the private helpers or the method itself. Nothing
 * here locks, so all calls belong on one thread.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class XCommand;
// The moc code for push(), discard() and command() needs the full XCommand type, which this header
// only declares.
Q_MOC_INCLUDE("xcommand.h")

// A linear undo history: runs commands forwards and backwards, keeps at most undoLimit of
// them, remembers the clean (saved) position and publishes what a menu or toolbar shows.
// Commands leave the history by deferred deletion, so a running command may remove itself.
class XCommandStack : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged FINAL)
    Q_PROPERTY(bool isUndoing READ isUndoing NOTIFY isUndoingChanged FINAL)
    Q_PROPERTY(QString undoTitle READ undoTitle NOTIFY undoTitleChanged FINAL)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged FINAL)
    Q_PROPERTY(bool isRedoing READ isRedoing NOTIFY isRedoingChanged FINAL)
    Q_PROPERTY(QString redoTitle READ redoTitle NOTIFY redoTitleChanged FINAL)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged FINAL)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged FINAL)
    Q_PROPERTY(bool cleanState READ cleanState NOTIFY cleanStateChanged FINAL)
    Q_PROPERTY(int cleanIndex READ cleanIndex NOTIFY cleanIndexChanged FINAL)
    Q_PROPERTY(int undoLimit READ undoLimit WRITE setUndoLimit NOTIFY undoLimitChanged FINAL)
    QML_ELEMENT

public:
    explicit XCommandStack(QObject *parent = nullptr);
    ~XCommandStack() override;

    bool canUndo() const { return m_index >= 0; }
    bool isUndoing() const { return m_undoing; }
    QString undoTitle() const { return m_undoTitle; }
    bool canRedo() const { return m_index + 1 < depth(); }
    bool isRedoing() const { return m_redoing; }
    QString redoTitle() const { return m_redoTitle; }
    int depth() const { return int(m_commands.size()); }
    int index() const { return m_index; }
    void setIndex(int index);
    bool cleanState() const { return m_index == m_cleanIndex; }
    int cleanIndex() const { return m_cleanIndex; }
    int undoLimit() const { return m_undoLimit; }
    void setUndoLimit(int limit);

    Q_INVOKABLE void clear();
    // Takes over cmd, which is disposed of at once while suspended. Pass runRedo as false when the
    // command's effect is already in place.
    Q_INVOKABLE void push(XCommand *cmd, bool runRedo = true);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE bool discard(XCommand *cmd, bool runUndo = true);
    Q_INVOKABLE bool isSuspended() const { return m_suspended > 0; }
    Q_INVOKABLE void suspend() { ++m_suspended; }
    // Calls nest: after two suspend() calls, one resume() leaves the count at 1 and push() still
    // records nothing.
    Q_INVOKABLE void resume() { --m_suspended; }
    Q_INVOKABLE QString title(int index) const;
    Q_INVOKABLE XCommand *command(int index) const;
    Q_INVOKABLE void markClean();

signals:
    void canUndoChanged();
    void canRedoChanged();
    void isUndoingChanged();
    void isRedoingChanged();
    void undoTitleChanged();
    void redoTitleChanged();
    void undoLimitChanged();
    void depthChanged();
    void indexChanged();
    void cleanStateChanged();
    void cleanIndexChanged();

private:
    void moveIndex(int n, bool mark);
    void refreshTitles();
    void notifyCleanState();
    void notifyCanUndoRedo();
    void setUndoTitle(const QString &title);
    void setRedoTitle(const QString &title);
    void setUndoing(bool undoing);
    void setRedoing(bool redoing);
    void runRedo(XCommand *cmd);
    void runUndo(XCommand *cmd);
    // Drops the oldest commands beyond the limit; true when some went.
    bool trimToLimit();

    // Oldest first; the stack is the QObject parent of each.
    QList<XCommand *> m_commands;
    QString m_undoTitle;
    QString m_redoTitle;
    // 0 or less means no limit.
    int m_undoLimit = 100;
    int m_index = -1;
    int m_cleanIndex = -1;
    int m_suspended = 0;
    bool m_undoing = false;
    bool m_redoing = false;
    // The values last told by signal, starting as an empty history has them: both indexes are -1,
    // so it is clean, and nothing can be undone or redone.
    bool m_notifiedClean = true;
    bool m_notifiedCanUndo = false;
    bool m_notifiedCanRedo = false;
};
