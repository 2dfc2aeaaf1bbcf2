import QtQuick
import QtQuick.Templates as T
import Mccs

// The interface's push button: 78 x 27, a rounded outline, the fill darker and the text red
// while the pointer is over it. Space, Enter and Return press it from the keyboard.
T.AbstractButton {
    id: control

    implicitWidth: 78
    implicitHeight: 27
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // Disabled buttons stay readable but are clearly unavailable.
    opacity: enabled ? 1.0 : 0.5

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: MText {
        text: control.text
        font.pixelSize: 12
        color: control.enabled && control.hovered ? MccsStyle.colorRed : "white"
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }

    background: Rectangle {
        radius: 6
        border.width: 1
        border.color: MccsStyle.buttonBorderColor
        color: control.enabled && control.hovered ? MccsStyle.buttonHoverColor : MccsStyle.buttonColor

        MFocusRing {
            shown: control.visualFocus
        }
    }
}
