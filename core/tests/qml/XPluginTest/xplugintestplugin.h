#pragma once

#include <xqmlplugin.h>

// The plugin of the test module, as a program's module plugin is made.
class XPluginTestPlugin : public XQmlPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

public:
    explicit XPluginTestPlugin(QObject *parent = nullptr);
};
