#pragma once

#include <QJSEngine>
#include <QQmlEngine>

#include <type_traits>

// The QML face of a program singleton: a class that derives from QmlSingleton<T> (besides
// its QObject base) and is declared QML_ELEMENT and QML_SINGLETON hands every engine the one
// T::instance(). The engine never owns it; the program deletes it at exit.
//
// The engine prefers a default constructor to create(), so T takes its parent as a required
// argument.
template <typename T>
class QmlSingleton
{
public:
    static T *create(QQmlEngine *, QJSEngine *)
    {
        static_assert(!std::is_default_constructible_v<T>,
                      "the engine would make a new object instead of asking for instance()");
        T *object = T::instance();
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

protected:
    QmlSingleton() = default;
    ~QmlSingleton() = default;
};
