#pragma once

#include <QList>
#include <QQmlExtensionPlugin>
#include <QString>

class QTranslator;

// Base of the program's QML module plugins. When an engine imports the module it installs
// the module's own translations from ":/translations/<uri>" and registers a compiled
// resource file "<uri>.xres" lying beside a plugin loaded from a local folder; both are
// undone when the plugin goes, unless the application is shutting down.
class XQmlPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT

public:
    explicit XQmlPlugin(QObject *parent = nullptr);
    ~XQmlPlugin() override;

    void unregisterTypes() override;
    // Empty: a module registers its types through its generated registration function.
    void registerTypes(const char *uri) override;
    void initializeEngine(QQmlEngine *engine, const char *uri) override;

private:
    QList<QTranslator *> m_translators;
    QString m_resourcePath;
};
