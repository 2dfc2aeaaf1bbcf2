#pragma once

#include <QPalette>

class QObject;
class QQmlEngine;

// The look of the few Qt widgets the program shows: Qt's file dialog, which stands in where the
// desktop has no file dialog of its own, and the tray's menu where the tray has no native one.
// They take the interface's dark colours, read from MccsStyle, their one home; the interface's
// own items keep theirs.
namespace WidgetStyle {

// The colours of mccsStyle (an MccsStyle) as a widget palette.
QPalette palette(const QObject &mccsStyle);
// Gives every widget of the application the program's style: the platform's, with text-only
// dialog buttons and mixed-direction texts kept in order. Needs the QApplication.
void apply();
// Gives every widget the palette of the engine's MccsStyle (a class palette for QWidget, which
// the application palette that Qt Quick reads is not). Once the engine has the import path of
// the program's modules, before any widget shows (cheapest once the engine has loaded a file
// that uses MccsStyle); without a QApplication it does nothing.
void applyPalette(QQmlEngine &engine);

} // namespace WidgetStyle
