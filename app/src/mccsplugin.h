#pragma once

#include <xqmlplugin.h>

// The plugin of QML module "Mccs": the framework's plugin base as it is; the module's types
// come from its generated registration function.
class MccsPlugin : public XQmlPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

public:
    explicit MccsPlugin(QObject *parent = nullptr);
};
