import QtQuick

// A two-button dialog with a message and a check box below it; 160 high, 24 more for each
// message line beyond two.
MTwoButtonDialog {
    id: dialog

    property string text
    property string checkBoxMessage
    property alias checked: box.checked
    property int messageWidth: 280

    designedWidth: 360
    designedHeight: Math.max(160, 160 + 24 * (message.lineCount - 2))

    Column {
        anchors.centerIn: parent
        width: Math.min(dialog.messageWidth, parent.width - 20)
        spacing: 4

        MText {
            id: message
            width: parent.width
            text: dialog.text
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
        }

        MCheckBox {
            id: box
            objectName: "checkBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, parent.width)
            text: dialog.checkBoxMessage
            visible: dialog.checkBoxMessage !== ""
        }
    }
}
