#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class XCommandStack;

// One undoable step of an XCommandStack. A QML type derived from it implements its steps as
// the functions redo() and undo(); application code overrides the virtual operations instead.
class XCommand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged FINAL)
    QML_ELEMENT

public:
    explicit XCommand(QObject *parent = nullptr);
    ~XCommand() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // Not invokable on purpose: the default steps call the QML functions of the same names.
    virtual void redo();
    virtual void undo();

    // A transaction that still needs the command holds it: a stack that lets go of a held
    // command only forgets it, and the last release deletes it (deferred).
    void hold();
    void release();
    bool isHeld() const { return m_holds > 0; }

signals:
    void titleChanged();

private:
    friend class XCommandStack;
    // Leaves the history: deleted when control returns to the event loop, or, while held,
    // once the last holder lets go.
    void dispose();
    void callScriptStep(const char *signature, const char *name);

    QString m_title;
    int m_holds = 0;
    bool m_disposed = false;
};
