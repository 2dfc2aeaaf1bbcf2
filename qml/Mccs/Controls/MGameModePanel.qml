import QtQuick
import Mccs

// The auto-game-mode panel below the main screen: auto game mode on or off, focus mode, and
// the way into the linked applications. The main window registers the shell hook when the
// switch turns auto game mode on (autoGameModeEnableChanged).
Item {
    id: panel

    property int currentMonitorIndex: -1
    readonly property bool hasGameEntries: Context.gameAppSettings.length > 0

    signal autoGameModeEnableChanged(bool enabled)

    width: 377
    height: MccsStyle.gameModePanelHeight

    Rectangle {
        anchors.fill: parent
        color: MccsStyle.panelBgColor
        radius: 10
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: 18
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 27
        anchors.rightMargin: 27
        spacing: 10

        Item {
            width: parent.width
            height: Math.max(22, autoTitle.implicitHeight)

            MText {
                id: autoTitle
                anchors.left: parent.left
                anchors.right: autoSwitch.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Auto Game Mode")
                font.pixelSize: 14
                font.bold: true
            }

            MSwitch {
                id: autoSwitch
                objectName: "autoGameModeSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 16
                checked: Monidesk.autoGameModeEnabled
                onToggled: {
                    const on = autoSwitch.checked
                    Monidesk.autoGameModeEnabled = on
                    autoSwitch.checked = Qt.binding(() => Monidesk.autoGameModeEnabled)
                    panel.autoGameModeEnableChanged(on)
                    MCCSDataCollection.fireOnOffEvent(MCCSDataCollection.ACT_AUTO_GAME_MODE, on)
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(22, focusTitle.implicitHeight)

            MText {
                id: focusTitle
                anchors.left: parent.left
                anchors.right: focusSwitch.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Game Mode Focused")
                font.pixelSize: 14
                color: focusSwitch.enabled ? "white" : MccsStyle.disabledTextColor
            }

            MSwitch {
                id: focusSwitch
                objectName: "focusModeSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 16
                enabled: panel.hasGameEntries
                checked: Monidesk.focusMode
                onToggled: {
                    const on = focusSwitch.checked
                    Monidesk.focusMode = on
                    focusSwitch.checked = Qt.binding(() => Monidesk.focusMode)
                    MCCSDataCollection.fireOnOffEvent(MCCSDataCollection.ACT_GAME_FOCUS_MODE, on)
                }
            }
        }

        MText {
            objectName: "focusModeDescription"
            width: parent.width
            text: qsTr("The monitor will remain in the game color mode when the game app runs.")
            font.pixelSize: 12
            color: MccsStyle.mainTextColor
        }
    }

    MButton {
        objectName: "applicationSyncButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: 323
        height: 36
        text: qsTr("Application Sync Settings")
        onClicked: {
            MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_GAME_MODE_SETTINGS)
            MDialogController.openDialog(MDialogController.TypeGameModeSettingsDialog,
                                         {currentMonitorIndex: panel.currentMonitorIndex})
        }
    }
}
