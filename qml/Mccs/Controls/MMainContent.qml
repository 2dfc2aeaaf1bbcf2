import QtQuick
import Mccs

// The main window's content: the main screen and the auto-game-mode panel below it, scrolled
// where the window is cut short. The window makes it behind the splash (an asynchronous
// Loader), so that the splash shows without waiting for it; the window shows once it is made.
// The window's monitor flows run what the screen asks for.
MWindowScroller {
    id: content
    objectName: "windowContent"

    // The main window (main.qml): its designed size, its closing and minimising, where it
    // places the main screen.
    property var window: null
    // The window's monitor flows: the monitor state the screen shows.
    property MMonitorFlows flows: null
    readonly property alias mainScreen: mainScreen
    readonly property alias gameModePanel: gameModePanel

    designedWidth: content.window ? content.window.designedWidth : MccsStyle.mainWindowWidth
    designedHeight: content.window ? content.window.designedHeight : MccsStyle.mainScreenHeight
    header: mainScreen.titleBar

    MMainScreen {
        id: mainScreen
        objectName: "mainScreen"
        // Its title bar stays over the panel below however far that scrolls up.
        z: 1
        win: content.window
        titleBarPinned: content.pinned
        height: MccsStyle.mainScreenHeight
        selectedDisplay: content.flows ? content.flows.selectedDisplay : -1
        orbdialConnected: content.flows ? content.flows.orbdialConnected : false
        isMonitorSwitching: content.flows ? content.flows.isMonitorSwitching : false
        lastGamerMode: content.flows ? content.flows.lastGamerMode : 0
        LayoutMirroring.enabled: Context.isRTLLayout
        LayoutMirroring.childrenInherit: true

        Component.onCompleted: content.window.placeMainScreen()
        onVisibleChanged: {
            if (mainScreen.visible)
                content.window.placeMainScreen()
        }

        onAboutToClose: content.window.requestCloseAction(() => content.window.toBackground())
        onAboutToMinimize: content.window.requestCloseAction(() => content.window.minimise())
        onAboutToSetting: {
            MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_SETTINGS_ENTER)
            MDialogController.openDialog(MDialogController.TypeUpdate, {})
        }
        onRefreshClicked: {
            MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_MONITOR_REFRESH)
            content.flows.refreshMonitorList()
        }
        onAddFileClicked: content.flows.onAddFileClicked()
        onExportFileClicked: content.flows.onExportFileClicked()
        onAboutToChangeMonitor: (index) => content.flows.changeMonitor(index)
        onAboutToPreview: (fileName, fileModel) => content.flows.startPreview(fileName, fileModel)

        // Covers the screen while a dialog is open, and takes its clicks.
        Rectangle {
            objectName: "dialogShade"
            // Over the title bar too.
            z: 2
            anchors.fill: parent
            radius: 10
            color: "black"
            opacity: 0.5
            visible: MDialogController.isDialogShowing

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
            }
        }
    }

    MGameModePanel {
        id: gameModePanel
        objectName: "gameModePanel"
        y: MccsStyle.mainScreenHeight + MccsStyle.gameModePanelGap
        visible: content.window ? content.window.gameModePanelVisible : false
        currentMonitorIndex: content.flows ? content.flows.selectedDisplay : -1
        LayoutMirroring.enabled: Context.isRTLLayout
        LayoutMirroring.childrenInherit: true
        onAutoGameModeEnableChanged: (enabled) => content.flows.onAutoGameModeSwitched(enabled)
    }
}
