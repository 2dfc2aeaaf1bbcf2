#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class XCommand;
Q_MOC_INCLUDE("xcommand.h")

// The QML face of a change transaction: while QML code changes objects it hands the
// transaction functions that undo, redo or refresh each change, and finally commits it into
// one command or rolls it back. How the changes are recorded is a subclass's business; this
// base records nothing, holds the command it is linked to and commits to no command.
class XTransaction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged FINAL)
    QML_ELEMENT

public:
    // An argument-less step; copies made from one script function share it.
    using Action = std::function<void()>;

    explicit XTransaction(QObject *parent = nullptr);
    ~XTransaction() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool isClosed() const { return m_closed; }

    virtual void trackUndo(QObject *object, const QString &name, const Action &action);
    virtual void trackDone(QObject *object, const QString &name, const Action &action);
    // Forgets what was recorded for the object under the name (every name when empty).
    virtual void untrack(QObject *object, const QString &name);
    // Whether something is recorded for the object under the name (any name when empty).
    virtual bool isTracked(QObject *object, const QString &name) const;
    virtual void refreshUndo(QObject *object, const Action &action);
    virtual void refreshDone(QObject *object, const Action &action);
    virtual void refreshRedo(QObject *object, const Action &action);
    // Links the transaction to the command before it; the base holds that command, so no
    // stack deletes it while the transaction lives.
    Q_INVOKABLE virtual void link(XCommand *previous);
    Q_INVOKABLE virtual bool isEmpty() const;
    Q_INVOKABLE virtual XCommand *commit();
    Q_INVOKABLE virtual void rollback();

    // Runs the action once now and records it as done; dropped when closed.
    void trackRedo(QObject *object, const QString &name, const Action &action);

    Q_INVOKABLE void trackUndo(QObject *obj, const QJSValue &callback);
    Q_INVOKABLE void trackDone(QObject *obj, const QJSValue &callback);
    Q_INVOKABLE void trackRedo(QObject *obj, const QJSValue &callback);
    Q_INVOKABLE void refreshUndo(QObject *obj, const QJSValue &callback);
    Q_INVOKABLE void refreshDone(QObject *obj, const QJSValue &callback);
    Q_INVOKABLE void refreshRedo(QObject *obj, const QJSValue &callback);
    Q_INVOKABLE void refreshDoneUndo(QObject *obj, const QJSValue &callback);
    Q_INVOKABLE void refreshRedoUndo(QObject *obj, const QJSValue &callback);

    // The action that calls the function, if it is still callable when run.
    static Action scriptAction(const QJSValue &callback);

    XCommand *linkedCommand() const { return m_linked; }

signals:
    void titleChanged();

protected:
    // While closed every track and refresh call is ignored.
    void setClosed(bool closed) { m_closed = closed; }
    // Keeps a command alive for this transaction until released or the transaction ends.
    void holdCommand(XCommand *command);
    void releaseCommand(XCommand *command);

private:
    // Whether a script call may go on to the virtual operation.
    bool accepts(const QJSValue &callback) const { return !m_closed && callback.isCallable(); }

    QString m_title;
    bool m_closed = false;
    QPointer<XCommand> m_linked;
    QList<QPointer<XCommand>> m_held;
};
