import QtQuick
import QtQuick.Templates as T
import Mccs

// The interface's switch, 88 x 22: a rounded outline with a round knob at its left or right
// end, grey while disabled, red when on, light grey when off. Without text the track is the
// whole switch; with text it is half the default width and the switch grows to show the whole
// text beside it (14 px). A double click counts as one toggle.
T.Switch {
    id: control

    readonly property real trackWidth: control.text ? 44 : control.width
    readonly property real trackHeight: Math.min(control.height, 22)
    readonly property color stateColor: !control.enabled ? MccsStyle.disabledTextColor
                                        : (control.checked ? MccsStyle.colorRed : MccsStyle.settingsTextColor)

    implicitWidth: control.text ? control.implicitContentWidth : 88
    implicitHeight: control.text ? Math.max(22, control.implicitContentHeight) : 22
    spacing: 8
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    // Both clicks of a double click toggle; this third toggle leaves it changed once.
    onDoubleClicked: control.toggle()

    indicator: Rectangle {
        width: control.trackWidth
        height: control.trackHeight
        x: control.mirrored ? control.width - width : 0
        y: (control.height - height) / 2
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: control.stateColor

        Rectangle {
            readonly property real diameter: Math.round(control.trackHeight / 1.6)
            readonly property real gap: (control.trackHeight - diameter) / 2
            // On is the far end: right, or left when mirrored.
            readonly property bool atRight: control.checked !== control.mirrored
            width: diameter
            height: diameter
            radius: diameter / 2
            x: atRight ? control.trackWidth - gap - diameter : gap
            y: gap
            color: control.stateColor
        }

        MFocusRing {
            shown: control.visualFocus
            ringRadius: control.trackHeight / 2
        }
    }

    contentItem: MText {
        visible: control.text !== ""
        leftPadding: !control.mirrored ? control.trackWidth + control.spacing : 0
        rightPadding: control.mirrored ? control.trackWidth + control.spacing : 0
        text: control.text
        font.pixelSize: 14
        color: control.enabled ? "white" : MccsStyle.disabledTextColor
    }
}
