#pragma once

#include <QPalette>

// The look of the few Qt widgets the program shows: Qt's file dialog, which stands in where the
// desktop has no file dialog of its own, and the tray's menu where the tray has no native one.
// They take the interface's dark colours (MccsStyle's); the interface's own items keep theirs.
namespace WidgetStyle {

// The interface's colours as a widget palette.
QPalette palette();
// Gives every widget of the application the program's style (the platform's, with text-only
// dialog buttons and mixed-direction texts kept in order) and that palette (a class palette for
// QWidget, which the application palette that Qt Quick reads is not). Needs the QApplication.
void apply();

} // namespace WidgetStyle
