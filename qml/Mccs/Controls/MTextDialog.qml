import QtQuick

// A two-button dialog with a centred message (white, 14 px, messageWidth wide). It is
// minimumHeight high, and grows when the message needs more (long translations).
MTwoButtonDialog {
    id: dialog

    property string text
    property int messageWidth: 280
    property int minimumHeight: 160

    designedWidth: 360
    designedHeight: Math.max(dialog.minimumHeight, Math.ceil(message.implicitHeight + dialog.chromeHeight + 16))

    MText {
        id: message
        objectName: "message"
        anchors.centerIn: parent
        width: Math.min(dialog.messageWidth, parent.width - 20)
        text: dialog.text
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
    }
}
