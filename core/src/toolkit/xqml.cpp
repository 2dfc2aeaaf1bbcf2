#include "xqml.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QtDebug>

#include <private/qjsvalue_p.h>
#include <private/qv4managed_p.h>

namespace {

// Whether a value is what Qt.binding() makes. The engine's own binding function type is not
// exported, so the value is compared with one made here.
bool isBindingFunction(QQmlEngine *engine, const QJSValue &value)
{
    if (!value.isCallable())
        return false;
    const QJSValue reference = engine->evaluate(QStringLiteral("Qt.binding(function() {})"));
    const QV4::Managed *a = QJSValuePrivate::asManagedType<QV4::Managed>(&value);
    const QV4::Managed *b = QJSValuePrivate::asManagedType<QV4::Managed>(&reference);
    return a && b && a->vtable() == b->vtable();
}

// A small QML object, one per engine, whose function assigns property paths.
QJSValue binder(QQmlEngine *engine)
{
    static const char *const kKey = "_x_binder";
    auto *helper = engine->property(kKey).value<QObject *>();
    if (!helper) {
        QQmlComponent component(engine);
        component.setData("import QtQml\n"
                          "QtObject { function assign(o, path, v) { var parts = path.split('.');"
                          " for (var i = 0; i + 1 < parts.length; ++i) o = o[parts[i]];"
                          " o[parts[parts.length - 1]] = v } }\n",
                          QUrl());
        helper = component.create();
        if (!helper)
            return {};
        helper->setParent(engine);
        engine->setProperty(kKey, QVariant::fromValue(helper));
    }
    return engine->toScriptValue(helper);
}

} // namespace

namespace XQml {

bool parseImport(const QString &typeText, QString *module, QString *type, int *major, int *minor)
{
    if (typeText.isEmpty())
        return false;
    static const QRegularExpression bare(QStringLiteral("^([\\w\\.]+)( +(\\d+)(\\.(\\d+))?)?$"));
    static const QRegularExpression versionFirst(
        QStringLiteral("^([\\w\\.]+)( +(\\d+)(\\.(\\d+))?)?/([\\w\\.]+)$"));
    static const QRegularExpression versionLast(
        QStringLiteral("^([\\w\\.]+)/([\\w\\.]+)( +(\\d+)(\\.(\\d+))?)?$"));

    auto number = [](const QRegularExpressionMatch &m, int group) {
        return m.hasCaptured(group) ? m.captured(group).toInt() : -1;
    };
    auto assign = [&](const QString &mod, const QString &typ, int maj, int min) {
        if (module)
            *module = mod;
        if (type)
            *type = typ;
        if (major)
            *major = maj;
        if (minor)
            *minor = min;
        return true;
    };

    QRegularExpressionMatch m = bare.match(typeText);
    if (m.hasMatch()) {
        const QString name = m.captured(1);
        return assign(name.startsWith(QLatin1String("Qt.")) ? QString() : QStringLiteral("QtQuick"),
                      name, number(m, 3), number(m, 5));
    }
    m = versionFirst.match(typeText);
    if (m.hasMatch())
        return assign(m.captured(1), m.captured(6), number(m, 3), number(m, 5));
    m = versionLast.match(typeText);
    if (m.hasMatch())
        return assign(m.captured(1), m.captured(2), number(m, 4), number(m, 6));
    return false;
}

QQmlComponent *createComponent(QQmlEngine *engine, const QString &typeText)
{
    QString module;
    QString type;
    if (!engine || !parseImport(typeText, &module, &type))
        return nullptr;
    const QString uri = module.section(QLatin1Char(' '), 0, 0);
    auto *component = new QQmlComponent(engine);
    // Qt 6.4 cannot load a type from a module directly: a one-line document importing the
    // module and made of that type gives the same component. Like the module load, the
    // import names no version, so the newest one is taken.
    QByteArray text;
    if (!uri.isEmpty())
        text += "import " + uri.toUtf8() + "\n";
    text += type.toUtf8() + " {}\n";
    component->setData(text, QUrl());
    return component;
}

QQmlContext *findContext(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (QQmlContext *context = qmlContext(o))
            return context;
    }
    return nullptr;
}

QQmlEngine *findEngine(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (QQmlEngine *engine = qmlEngine(o))
            return engine;
    }
    return nullptr;
}

bool hasQmlProperty(QObject *object, const QString &path)
{
    return QQmlProperty(object, path, qmlContext(object)).isValid();
}

QVariant qmlProperty(QObject *object, const QString &path)
{
    return QQmlProperty::read(object, path, qmlContext(object));
}

bool setQmlProperty(QObject *object, const QString &path, const QJSValue &value)
{
    QQmlProperty property(object, path, qmlContext(object));
    if (!property.isWritable()) {
        qWarning() << "[FAIL] property" << path << "of" << object << "is not writable";
        return false;
    }
    QQmlEngine *engine = findEngine(object);
    if (engine && isBindingFunction(engine, value)) {
        // Assigned from a function of a QML document, a binding function installs the
        // binding the way an assignment in QML does: evaluated now and whenever its
        // dependencies change. (Assignments outside QML code only store values.)
        const QJSValue result = binder(engine)
                                    .property(QStringLiteral("assign"))
                                    .call({engine->toScriptValue(object), path, value});
        return !result.isError();
    }
    return property.write(value.toVariant());
}

QVariant toVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

QByteArray crashReport(const QString &)
{
    return {};
}

} // namespace XQml
