import QtQuick

// A two-button dialog with a centred message (white, 14 px, messageWidth wide).
MTwoButtonDialog {
    id: dialog

    property string text
    property int messageWidth: 280

    width: 360
    height: 160

    MText {
        anchors.centerIn: parent
        width: Math.min(dialog.messageWidth, parent.width - 20)
        text: dialog.text
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
    }
}
