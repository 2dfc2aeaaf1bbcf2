import QtQuick
import Mccs

// The Export tab: a name for the new setting file of the selected monitor, what exporting
// does, and the export button.
Item {
    id: page

    property string modelName
    property alias fileName: nameField.text
    // The monitor's model is supported and the monitors are free.
    property bool canExport: false

    signal exportClicked()

    function requestExport() {
        if (exportButton.enabled)
            page.exportClicked()
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 10

        MText {
            objectName: "modelText"
            width: parent.width
            // (A right-to-left mark puts the colon at the end in right-to-left languages.)
            text: (Context.isRTLLayout ? "\u200F" : "") + "%1:".arg(page.modelName)
            font.pixelSize: 14
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            visible: page.modelName !== ""
        }

        Row {
            width: parent.width
            spacing: 10

            MTextField {
                id: nameField
                objectName: "nameField"
                width: parent.width - exportButton.width - parent.spacing
                placeholderText: qsTr("Type a file name")
                wrapMode: TextInput.NoWrap
                // Mirrored with the layout in right-to-left languages.
                horizontalAlignment: TextInput.AlignLeft
                onAccepted: page.requestExport()
            }

            MImageButton {
                id: exportButton
                objectName: "exportButton"
                anchors.verticalCenter: nameField.verticalCenter
                width: 28
                height: 28
                sourceSize: Qt.size(24, 24)
                enabled: page.fileName !== "" && page.canExport
                opacity: enabled ? 1 : 0.4
                source: hovered ? "qrc:/image/export_hover.svg" : "qrc:/image/export_nor.svg"
                Accessible.name: qsTr("Export")
                onClicked: page.requestExport()
            }
        }

        MText {
            objectName: "exportDescription"
            width: parent.width
            text: qsTr("Export allows you to export the current display color settings as a profile and share settings with other users with compatible models. You can also save your profiles \"to go\" on a USB drive.")
            font.pixelSize: 12
            color: MccsStyle.mainTextColor
        }
    }
}
