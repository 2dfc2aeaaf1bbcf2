import QtQuick
import Mccs

// The visible keyboard focus of a control: a ring just outside its parent. Shown while shown
// is true (the control's visualFocus, or activeFocus for plain items).
Rectangle {
    property bool shown: false
    property real ringRadius: 6

    anchors.fill: parent
    anchors.margins: -3
    radius: ringRadius + 3
    color: "transparent"
    border.width: 2
    border.color: MccsStyle.focusColor
    visible: shown
}
