#include "xcommand.h"

#include <QMetaMethod>
#include <QtDebug>

XCommand::XCommand(QObject *parent) : QObject(parent) {}

XCommand::~XCommand() = default;

void XCommand::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void XCommand::redo()
{
    qInfo() << "[REDO]" << m_title;
    callScriptStep("redo()", "redo");
}

void XCommand::undo()
{
    qInfo() << "[UNDO]" << m_title;
    callScriptStep("undo()", "undo");
}

void XCommand::callScriptStep(const char *signature, const char *name)
{
    // A command without the step (no QML function of that name) only logs its line; asking
    // first keeps the meta-object system from warning about the missing method.
    if (metaObject()->indexOfMethod(signature) < 0)
        return;
    QMetaObject::invokeMethod(this, name);
}

void XCommand::hold()
{
    ++m_holds;
}

void XCommand::release()
{
    if (m_holds <= 0)
        return;
    if (--m_holds == 0 && m_disposed)
        deleteLater();
}

void XCommand::dispose()
{
    m_disposed = true;
    if (m_holds > 0) {
        // The stack is no longer its owner; the holder's release deletes it.
        setParent(nullptr);
        return;
    }
    deleteLater();
}
