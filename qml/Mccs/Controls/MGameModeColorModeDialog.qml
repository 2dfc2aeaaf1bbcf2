import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Mccs
import VmProgram

// "Select the Color Mode You Want": the colour mode of one application for the monitor's
// model. Saving links a detected application (Create), one picked as a program file
// (CreateByUser), or changes the mode of a linked one (Edit). The modes are one stop for Tab:
// the arrow keys choose among them, and Return saves.
MWindow {
    id: dialog

    property int currentMonitorIndex: -1
    property int type: Monidesk.ColorModeDialogType.Create
    property VmAppSetting selectedItem: null
    property url executableUrl
    property string appType
    readonly property string modelName: dialog.currentMonitorIndex >= 0
                                         && dialog.currentMonitorIndex < MCCSMonitorManager.modelList.length
                                         ? MCCSMonitorManager.modelList[dialog.currentMonitorIndex] : ""
    readonly property var modeNames: MCCSMonitorManager.getColorModeListByIdx(dialog.currentMonitorIndex)
    // The index of the chosen mode.
    property int selectedIndex: dialog.initialIndex()

    signal closeClicked()

    title: qsTr("Select the Color Mode You Want")
    designedWidth: 280
    designedHeight: Math.max(310, 41 + grid.implicitHeight + 24 + 36 + 20)
    initialFocusItem: dialog.focusTarget()
    defaultButton: saveButton

    // The chosen mode's button gets the keyboard focus.
    function focusTarget(): Item {
        if (modeRepeater.count === 0)
            return saveButton
        return modeRepeater.itemAt(Math.max(0, dialog.selectedIndex)) as Item
    }

    function initialIndex(): int {
        if (dialog.type === Monidesk.ColorModeDialogType.Edit && dialog.selectedItem) {
            const name = MCCSMonitorManager.colorModeNameMapping(dialog.selectedItem.colorMode)
            const index = dialog.modeNames.indexOf(name)
            if (index >= 0)
                return index
        }
        return 0
    }

    function save() {
        if (dialog.selectedIndex < 0 || dialog.selectedIndex >= dialog.modeNames.length) {
            dialog.close()
            return
        }
        const mode = dialog.modeNames[dialog.selectedIndex]
        const props = {modelName: dialog.modelName, colorMode: mode, appType: dialog.appType}
        if (dialog.type === Monidesk.ColorModeDialogType.CreateByUser) {
            props.executable = Context.urlToLocalFile(dialog.executableUrl)
            props.ignoreExeFullPath = false
        } else if (dialog.selectedItem) {
            const item = dialog.selectedItem
            props.displayName = item.displayName
            props.iconUrl = item.icon
            props.executableList = item.executableList
            props.ignoreExeFullPath = item.ignoreExeFullPath
            props.platform = item.platform
            if (dialog.type === Monidesk.ColorModeDialogType.Create) {
                const cds = {}
                cds[MCCSDataCollection.CD_MODEL_1] = dialog.modelName
                cds[MCCSDataCollection.CD_COLOR_MODE] = mode
                cds[MCCSDataCollection.CD_EXECUTABLE] = item.fileName
                MCCSDataCollection.fireCustomEvent(dialog.appType === "game" ? MCCSDataCollection.ACT_GAME_MODE_ADD_GAME
                                                                             : MCCSDataCollection.ACT_GAME_MODE_ADD_OTHER,
                                                   "", cds)
            }
        }
        if (dialog.type === Monidesk.ColorModeDialogType.Edit) {
            Context.editAppSetting(props)
        } else {
            Context.addNewAppSetting(props)
            MDialogController.closeDialog(MDialogController.TypeGameModeInstalledAppsDialog)
        }
        dialog.close()
    }

    Rectangle {
        width: 280
        height: dialog.designedHeight
        radius: dialog.radius
        color: MccsStyle.popupBgColor
        border.width: 1
        border.color: MccsStyle.popupBorderColor
    }

    Item {
        id: titleArea
        width: 280
        height: 41

        MText {
            objectName: "titleText"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 8
            text: dialog.title
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    ButtonGroup {
        id: modes
    }

    MArrowKeys {
        id: arrows
        columns: grid.columns
        mirrored: Context.isRTLLayout
    }

    // An arrow key on the mode at index: the mode it reaches is chosen.
    function arrowPressed(event: KeyEvent, index: int) {
        const reached = arrows.move(event, index, modeRepeater)
        if (reached >= 0)
            dialog.selectedIndex = reached
    }

    Grid {
        id: grid
        objectName: "modeGrid"
        anchors.top: titleArea.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 2
        rowSpacing: 18
        columnSpacing: 8

        Repeater {
            id: modeRepeater
            model: dialog.modeNames

            // qmllint disable unqualified
            delegate: T.RadioButton {
                id: mode

                required property string modelData
                required property int index

                objectName: "mode_" + mode.modelData
                width: 120
                height: Math.max(16, mode.implicitContentHeight)
                ButtonGroup.group: modes
                hoverEnabled: true
                // Tab reaches the chosen mode only.
                focusPolicy: mode.checked ? Qt.StrongFocus : Qt.ClickFocus
                spacing: 8
                text: Monidesk.printColorModeName(mode.modelData)
                checked: dialog.selectedIndex === mode.index
                onToggled: {
                    if (mode.checked)
                        dialog.selectedIndex = mode.index
                }
                Keys.onPressed: (event) => dialog.arrowPressed(event, mode.index)

                indicator: Image {
                    x: mode.mirrored ? mode.width - width : 0
                    y: (mode.height - height) / 2
                    width: 16
                    height: 16
                    sourceSize.width: 16
                    sourceSize.height: 16
                    source: mode.checked ? "qrc:/image/agm_mode_but_sel.svg" : "qrc:/image/agm_mode_but_nor.svg"
                }

                contentItem: MText {
                    leftPadding: mode.mirrored ? 0 : 16 + mode.spacing
                    rightPadding: mode.mirrored ? 16 + mode.spacing : 0
                    text: mode.text
                    font.pixelSize: 12
                    color: mode.checked || mode.hovered ? MccsStyle.colorRed : MccsStyle.settingsTextColor
                }

                MFocusRing {
                    shown: mode.visualFocus
                    ringRadius: 3
                }
            }
            // qmllint enable unqualified
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        MButton {
            id: saveButton
            objectName: "saveButton"
            width: 126
            height: 36
            text: qsTr("Save")
            enabled: dialog.modeNames.length > 0
            onClicked: dialog.save()
        }

        MButton {
            objectName: "cancelButton"
            width: 126
            height: 36
            text: qsTr("Cancel")
            onClicked: dialog.close()
        }
    }
}
