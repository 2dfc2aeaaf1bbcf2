import QtQuick

// A two-button dialog with a message (320 wide) and a progress bar below it.
MTwoButtonDialog {
    id: dialog

    property string text
    property real progressValue: 0
    property real progressFrom: 0
    property real progressTo: 1

    Column {
        anchors.centerIn: parent
        spacing: 16

        MText {
            width: Math.min(320, dialog.designedWidth - 20)
            text: dialog.text
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
        }

        MProgressBar {
            objectName: "progressBar"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            height: 5
            from: dialog.progressFrom
            to: dialog.progressTo
            value: dialog.progressValue
        }
    }
}
