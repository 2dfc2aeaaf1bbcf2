#pragma once

// The interface's QML modules are linked in statically: every executable that loads the
// program's main window includes this once and links the target mccsqmlmodules.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MccsPlugin)
Q_IMPORT_QML_PLUGIN(Mccs_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmar_Common_GdprPlugin)
Q_IMPORT_QML_PLUGIN(VmProgramPlugin)
