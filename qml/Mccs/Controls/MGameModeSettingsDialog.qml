import QtQuick
import Mccs

// "Auto Game Mode Settings": focus mode, the desktop colour mode of the monitor's model and
// the two grids of linked applications.
MGameModeWindow {
    id: dialog

    property int currentMonitorIndex: -1
    readonly property string modelName: MCCSMonitorManager.modelName(dialog.currentMonitorIndex)
    readonly property bool hasGameEntries: Context.gameAppSettings.length > 0
    // "OFF", then the monitor's colour modes: {name, text} with the translated text.
    readonly property var desktopModes: {
        const names = ["OFF"].concat(MCCSMonitorManager.getColorModeListByIdx(dialog.currentMonitorIndex))
        return names.map((name) => ({name: name, text: Monidesk.printColorModeName(name)}))
    }
    readonly property alias settingsList: list

    titleText: qsTr("Auto Game Mode Settings")
    // (Focus mode waits for a linked game.)
    initialFocusItem: focusSwitch.enabled ? focusSwitch : desktopBox

    function closeWindow() {
        dialog.closeClicked()
        MDialogController.closeDialog(MDialogController.TypeGameModeColorModeDialog)
        dialog.close()
    }

    function currentDesktopIndex(): int {
        const name = MCCSMonitorManager.colorModeNameMapping(Context.desktopColorMode)
        for (let i = 0; i < dialog.desktopModes.length; ++i) {
            if (dialog.desktopModes[i].name === name)
                return i
        }
        return 0
    }

    function desktopModeChosen(name: string) {
        console.info("set desktopColorMode: " + name)
        const mode = MCCSMonitorManager.colorModeMapping(name)
        Context.desktopColorMode = mode
        Context.setSetting("desktopColorMode", mode)
        // "OFF": the monitors keep their mode; auto game mode then never switches back.
        if (name !== "OFF")
            Context.setColorMode(dialog.modelName, mode)
        MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_GAME_MODE_DESKTOP_MODE, "",
                                           {[MCCSDataCollection.CD_COLOR_MODE]: name})
    }

    Connections {
        target: Context
        function onGameAppSettingsChanged() {
            if (Context.gameAppSettings.length === 0)
                Monidesk.focusMode = false
        }
    }

    // A click on free space leaves edit mode.
    MouseArea {
        anchors.fill: parent
        onClicked: list.isEditMode = false
    }

    Column {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 10

        Item {
            width: parent.width
            height: Math.max(22, focusTexts.implicitHeight)

            Column {
                id: focusTexts
                anchors.left: parent.left
                anchors.right: focusSwitch.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                MText {
                    width: parent.width
                    text: qsTr("Game Mode Focused")
                    font.pixelSize: 12
                    font.bold: true
                    color: focusSwitch.enabled ? "white" : MccsStyle.disabledTextColor
                }

                MText {
                    objectName: "focusModeDescription"
                    width: parent.width
                    text: qsTr("The monitor will remain in the game color mode when the game app runs.")
                    font.pixelSize: 10
                    color: MccsStyle.mainTextColor
                }
            }

            MSwitch {
                id: focusSwitch
                objectName: "focusModeSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 16
                enabled: dialog.hasGameEntries
                checked: Monidesk.focusMode
                onToggled: {
                    Monidesk.focusMode = focusSwitch.checked
                    focusSwitch.checked = Qt.binding(() => Monidesk.focusMode)
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(24, desktopTitle.implicitHeight)

            MText {
                id: desktopTitle
                anchors.left: parent.left
                anchors.right: desktopBox.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Desktop Color Mode")
                font.pixelSize: 12
                font.bold: true
            }

            MComboBox {
                id: desktopBox
                objectName: "desktopModeBox"

                property bool filled: false

                function fill() {
                    desktopBox.filled = false
                    desktopBox.currentIndex = dialog.currentDesktopIndex()
                    desktopBox.filled = true
                }

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 100
                height: 16
                model: dialog.desktopModes
                textRole: "text"
                popupAlignment: Qt.AlignRight
                popupWidth: 140
                popupHeight: 200
                popupItemHeight: 30
                onModelChanged: desktopBox.fill()
                Component.onCompleted: desktopBox.fill()
                onActivated: (index) => {
                    if (desktopBox.filled)
                        dialog.desktopModeChosen(dialog.desktopModes[index].name)
                }
            }
        }
    }

    MGameModeSettingsList {
        id: list
        objectName: "settingsList"
        anchors.top: header.bottom
        anchors.topMargin: 14
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        anchors.bottomMargin: 10
        currentMonitorIndex: dialog.currentMonitorIndex
    }
}
