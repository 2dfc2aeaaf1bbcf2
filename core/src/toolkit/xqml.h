#pragma once

#include <QByteArray>
#include <QJSValue>
#include <QString>
#include <QVariant>

class QObject;
class QQmlComponent;
class QQmlContext;
class QQmlEngine;

// Free functions for the QML engine: components from short type specifications, context and
// engine lookup, QML property access by path, JavaScript values as plain variants, and the
// crash-report hook.
namespace XQml {

// "Type [major[.minor]]", "module [major[.minor]]/Type" or "module/Type [major[.minor]]".
// A bare type is QtQuick's (no module when it starts with "Qt."); absent versions are -1.
bool parseImport(const QString &typeText, QString *module, QString *type, int *major = nullptr,
                 int *minor = nullptr);
// A component of the type, owned by the caller; null when the type text does not parse.
QQmlComponent *createComponent(QQmlEngine *engine, const QString &typeText);
QQmlContext *findContext(QObject *object);
QQmlEngine *findEngine(QObject *object);
bool hasQmlProperty(QObject *object, const QString &path);
QVariant qmlProperty(QObject *object, const QString &path);
// Writes a property; a Qt.binding() function installs a binding instead.
bool setQmlProperty(QObject *object, const QString &path, const QJSValue &value);
QVariant toVariant(const QVariant &value);
// Report text of an earlier crash; there is no crash reporter on this platform.
QByteArray crashReport(const QString &crashFolder);

} // namespace XQml
