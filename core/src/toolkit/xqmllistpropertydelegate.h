#pragma once

class QObject;

// The storage behind a QML list property: a class implements these four operations instead of
// the list property's static callbacks (see XQmlListProperty).
class XQmlListPropertyDelegate
{
public:
    virtual ~XQmlListPropertyDelegate();

    virtual int count() const = 0;
    // Null for an index the list does not have.
    virtual QObject *at(int index) = 0;
    // False when the object is not accepted.
    virtual bool append(QObject *object) = 0;
    virtual void clear() = 0;
};
