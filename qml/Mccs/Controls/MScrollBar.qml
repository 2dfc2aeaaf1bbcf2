import QtQuick
import QtQuick.Templates as T
import Mccs

// The interface's scroll bar: a 4-pixel, fully rounded handle without background.
T.ScrollBar {
    id: control

    property color handleColor: MccsStyle.trackColor

    implicitWidth: 4
    implicitHeight: 4
    padding: 0
    minimumSize: 0.1

    contentItem: Rectangle {
        implicitWidth: 4
        implicitHeight: 4
        radius: Math.min(width, height) / 2
        color: control.handleColor
        visible: control.size < 1.0
    }
}
