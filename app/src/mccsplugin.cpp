#include "mccsplugin.h"

// Generated with the module; referring to it keeps the registration linked into programs
// that import the static plugin.
extern void qml_register_types_Mccs();
Q_GHS_KEEP_REFERENCE(qml_register_types_Mccs)

MccsPlugin::MccsPlugin(QObject *parent) : XQmlPlugin(parent)
{
    volatile auto registration = &qml_register_types_Mccs;
    Q_UNUSED(registration)
}
