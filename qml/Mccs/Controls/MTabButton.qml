import QtQuick
import QtQuick.Templates as T
import Mccs

// A tab of the main screen: its text, red with a red line below while it is the current tab.
T.AbstractButton {
    id: control

    implicitWidth: 120
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    checkable: false

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: MText {
        text: control.text
        font.pixelSize: 14
        font.bold: control.checked
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        color: control.checked ? MccsStyle.colorRed : (control.hovered ? "white" : MccsStyle.mainTextColor)
    }

    background: Item {
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: control.checked ? 2 : 1
            color: control.checked ? MccsStyle.colorRed : MccsStyle.settingsBodyColor
        }

        MFocusRing {
            shown: control.visualFocus
            ringRadius: 3
        }
    }
}
