/*
 * Refers to the module's type registration function so that the linker keeps it.
 */
#include "xplugintestplugin.h"

extern void qml_register_types_XPluginTest();
Q_GHS_KEEP_REFERENCE(qml_register_types_XPluginTest)

XPluginTestPlugin::XPluginTestPlugin(QObject *parent) : XQmlPlugin(parent)
{
    volatile auto registration = &qml_register_types_XPluginTest;
    Q_UNUSED(registration)
}
