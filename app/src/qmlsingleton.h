#pragma once

#include <QJSEngine>
#include <QQmlEngine>

// The QML face of a program singleton: a class that derives from QmlSingleton<T> (besides
// its QObject base) and is declared QML_ELEMENT and QML_SINGLETON hands every engine the one
// T::instance(). The engine never owns it; the program deletes it at exit.
template <typename T>
class QmlSingleton
{
public:
    static T *create(QQmlEngine *, QJSEngine *)
    {
        T *object = T::instance();
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

protected:
    QmlSingleton() = default;
    ~QmlSingleton() = default;
};
