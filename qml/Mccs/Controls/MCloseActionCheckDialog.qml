import QtQuick
import Mccs

// "When the PC starts up": asked once per version on the first close or minimise. The two
// boxes start from the stored choices; what "OK" stores is the dialog controller's work.
MTwoButtonDialog {
    id: dialog

    readonly property bool isAutoLaunch: autoLaunch.checked
    readonly property bool isAutoLaunchHide: autoLaunchHide.checked

    designedWidth: 360
    // Taller only when the texts wrap (long translations): title, gap, boxes, button row.
    designedHeight: Math.max(186, 19 + 22 * Math.max(1, dialog.titleLineCount) + 12 + boxes.implicitHeight + 8 + 49)
    titleText: qsTr("When the PC starts up")
    titlePixelSize: 16
    leftButtonText: qsTr("OK")
    rightButtonText: qsTr("Cancel")

    Column {
        id: boxes
        anchors.centerIn: parent
        width: Math.min(implicitWidth, 320)
        spacing: 2

        MCheckBox {
            id: autoLaunch
            objectName: "autoLaunchBox"
            // On the reading side of the block (the right in right-to-left layouts).
            anchors.left: parent.left
            width: Math.min(implicitWidth, 320)
            text: qsTr("Autorun the Prismlane")
            checked: Context.autoLaunch()
        }

        MCheckBox {
            id: autoLaunchHide
            objectName: "autoLaunchHideBox"
            anchors.left: parent.left
            width: Math.min(implicitWidth, 320)
            text: qsTr("Minimize and run the application in the background")
            checked: Context.autoLaunchHide()
            enabled: autoLaunch.checked
        }
    }
}
