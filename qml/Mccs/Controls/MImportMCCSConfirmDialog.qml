import QtQuick
import Mccs

// The question after a preview: keep the previewed settings in the gamer slot ("Save") or go
// back to what the slot held ("Cancel"). With a connected controller that does not follow
// the monitor's mode, the user may also store the slot on the controller. A warning tells
// when the setting file was made on a monitor of another series or colour gamut.
MTwoButtonDialog {
    id: dialog

    // Slot index 0-2 of the preview.
    property int choosedMode: 0
    property string fileName
    property string currentMonitorModel
    property string importMonitorModel
    // The monitor has a controller and it is connected.
    property bool orbdialEnable: false
    // The controller follows the monitor's mode by itself.
    property bool osdSyncOrbdial: false
    property alias syncOrbdialChecked: orbdialBox.checked
    readonly property bool showsOrbdialChoice: dialog.orbdialEnable && !dialog.osdSyncOrbdial
    readonly property string warningText: dialog.warningFor(dialog.importMonitorModel,
                                                            dialog.currentMonitorModel)

    // Save: whether the controller's slot is stored too, and whether the controller is there.
    signal confirmImport(bool syncOrbdial, bool orbdialEnable)

    designedWidth: 360
    designedHeight: dialog.warningText === "" ? Math.max(186, column.implicitHeight + 112)
                                      : Math.max(196 + 14 * warning.lineCount, column.implicitHeight + 112)
    titleText: qsTr("Save Settings")
    leftButtonText: qsTr("Save")
    rightButtonText: qsTr("Cancel")

    onLeftButtonClicked: dialog.confirmImport(dialog.osdSyncOrbdial || dialog.syncOrbdialChecked,
                                              dialog.orbdialEnable)

    // The warning for a file of model fileModel on a monitor of model monitorModel: another
    // series, or one of them of group "X" and the other of the table's third group.
    function warningFor(fileModel: string, monitorModel: string): string {
        if (fileModel === "" || monitorModel === "")
            return ""
        const a = Monidesk.resolveModelInfo(fileModel)
        const b = Monidesk.resolveModelInfo(monitorModel)
        if (!a || !b || a.series !== b.series)
            return qsTr("The color performance may vary due to different color specifications.")
        const groupA = MCCSMonitorManager.getModelGroup(fileModel)
        const groupB = MCCSMonitorManager.getModelGroup(monitorModel)
        const third = (group) => group !== "" && group !== "K" && group !== "X"
        if ((groupA === "X" && third(groupB)) || (groupB === "X" && third(groupA)))
            return qsTr("The color performance may vary due to different color gamut.")
        return ""
    }

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(300, parent.width - 20)
        spacing: 6

        MText {
            objectName: "question"
            width: parent.width
            text: qsTr("Do you want to overwrite the original [Gamer %1] settings?").arg(dialog.choosedMode + 1)
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            visible: dialog.showsOrbdialChoice

            MCheckBox {
                objectName: "monitorBox"
                text: qsTr("Monitor")
                checked: true
                enabled: false
            }

            MCheckBox {
                id: orbdialBox
                objectName: "orbdialBox"
                text: qsTr("Orbdial")
            }
        }

        MText {
            id: warning
            objectName: "warning"
            width: parent.width
            visible: dialog.warningText !== ""
            text: dialog.warningText
            font.pixelSize: 10
            color: MccsStyle.colorRed
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
