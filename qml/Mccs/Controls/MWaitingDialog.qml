import QtQuick

// A two-button dialog (usually without buttons) with a message and a busy indicator 30 below
// it, 20 above the bottom.
MTwoButtonDialog {
    id: dialog

    property string text

    MText {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(320, parent.width - 20)
        text: dialog.text
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
    }

    MBusyIndicator {
        objectName: "busyIndicator"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20 - 14
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
