import QtQuick
import QtQuick.Window
import Mccs

// The main window's content: the title bar, the connected monitors, the controller picture
// that doubles as gamer-slot selector, and the Import tab (MImportPage: the setting files,
// preview into a slot) and the Export tab (MExportPage: the monitor's settings into a new
// setting file). What needs the monitors goes out as signals; the main window has the monitor
// flows (MMonitorFlows) run them, and binds the monitor state they hold (selectedDisplay,
// orbdialConnected, isMonitorSwitching, lastGamerMode) to this screen. While the monitors are
// busy (Context.monitorBusy) nothing here starts another monitor sequence.
Item {
    id: screen

    enum Tab {
        TabImport = 0,
        TabExport
    }

    property Window win: null
    // The window's title bar, and how far it is moved down to stay at the top of a window cut
    // short (MWindowScroller.pinned).
    readonly property alias titleBar: titleBar
    property alias titleBarPinned: titleBar.pinned
    // The selected gamer slot, 0-2 (the slot's picture-mode value is vcpGamerStartIndex more).
    property int currentGamerMode: 0
    // From the monitor flows: the selected monitor's controller is connected; a monitor
    // change or detection is in progress; the slot (0-2) of the last preview or save, which
    // "Cancel" in the save dialog switches back to.
    property bool orbdialConnected: false
    property bool isMonitorSwitching: false
    property int lastGamerMode: 0
    // The picture-mode value of the first gamer slot.
    property int vcpGamerStartIndex: MCCSMonitorManager.firstGamerSlot
    property int selectedDisplay: -1
    readonly property string currentMonitorName: screen.selectedDisplay >= 0
        ? (MCCSMonitorManager.modelList[screen.selectedDisplay] ?? "") : ""
    readonly property alias fileList: importPage.fileList
    readonly property alias folderList: importPage.folderList
    property string currentFileName
    property alias exportFileName: exportPage.fileName
    property int currentTab: MMainScreen.TabImport
    // Gamer-slot memory: (monitor index + 1) * slot value -> setting file name.
    property var importMCCSFileMap: ({})
    readonly property var gamerArea: [[0, 60], [60, 120], [120, 180]]
    property bool isNewUpdateAvail: Context.compareVersion(Monidesk.newUpdateAvailable(), Context.getSWVersion()) > 0
    readonly property bool hasMonitor: screen.selectedDisplay >= 0
    // Whether a click may start a monitor sequence now.
    readonly property bool monitorFree: !Context.monitorBusy
    readonly property bool supportsOrbdial: screen.selectedDisplay >= 0
        && MCCSMonitorManager.modelList.length > screen.selectedDisplay
        && MCCSMonitorManager.isSupportOrbdial(screen.selectedDisplay)

    signal aboutToMinimize()
    signal aboutToClose()
    signal aboutToSetting()
    signal refreshClicked()
    signal addFileClicked()
    signal importFileClicked()
    signal exportFileClicked()
    signal aboutToChangeMonitor(int index)
    // fileModel: the file's model (getModelNameFromMCCS), read as the preview was asked for.
    signal aboutToPreview(string fileName, string fileModel)
    signal aboutToDelete(point position, string fileName)

    width: MccsStyle.mainWindowWidth
    height: MccsStyle.mainScreenHeight

    // --- gamer-slot memory --------------------------------------------------------------------

    function storeImportSettingUI(monitorIndex: int, slotValue: int, fileName: string) {
        const memory = Object.assign({}, screen.importMCCSFileMap)
        memory[String((monitorIndex + 1) * slotValue)] = fileName
        screen.importMCCSFileMap = memory
        Context.saveImportSettings(memory)
    }

    function refreshImportSettingUI(monitorIndex: int, slotValue: int) {
        const name = screen.importMCCSFileMap[String((monitorIndex + 1) * slotValue)]
        const index = name ? screen.folderList.indexOf(Context.resolveUrl(name, String(screen.folderList.folder))) : -1
        screen.fileList.currentIndex = index
        screen.currentFileName = index >= 0 ? Context.urlFileName(name, false) : ""
    }

    function clearGamerSettings() {
        screen.currentGamerMode = 0
        screen.fileList.currentIndex = -1
        screen.currentFileName = ""
    }

    // A monitor was selected: the slot it is in (gamerMode; -1 keeps the slot shown), and the
    // file stored for that slot.
    function showSlot(monitorIndex: int, gamerMode: int) {
        if (gamerMode >= 0)
            screen.currentGamerMode = gamerMode
        screen.refreshImportSettingUI(monitorIndex, screen.currentGamerMode + screen.vcpGamerStartIndex)
    }

    // A file saved into the slot: remembered for it, and shown as its file.
    function keepSlotFile(monitorIndex: int, slotValue: int, fileName: string) {
        screen.storeImportSettingUI(monitorIndex, slotValue, fileName)
        screen.currentFileName = Context.urlFileName(fileName, false)
    }

    // --- the monitor list ---------------------------------------------------------------------

    // The names the list shows: a supported model seen more than once is told apart as
    // "<name>-1", "<name>-2", ...; a model that is not supported shows "Not Support".
    function displayNames(models: var): var {
        const names = []
        const seen = {}
        const total = {}
        for (const model of models) {
            if (MCCSMonitorManager.isSupportedModel(model))
                total[model] = (total[model] || 0) + 1
        }
        for (const model of models) {
            if (!MCCSMonitorManager.isSupportedModel(model)) {
                names.push(qsTr("Not Support"))
                continue
            }
            seen[model] = (seen[model] || 0) + 1
            names.push(total[model] > 1 ? "%1-%2".arg(model).arg(seen[model]) : model)
        }
        return names
    }

    function selectMonitor(index: int) {
        if (!MCCSMonitorManager.isSupportedModel(MCCSMonitorManager.modelName(index))) {
            MDialogController.openSettings(MDialogController.TabSupportList)
            return
        }
        if (index === screen.selectedDisplay)
            return
        if (Context.isMonitorBusy()) {
            console.info("Monitor is busy...skip select")
            return
        }
        // (The flows mark the monitor change as in progress.)
        screen.aboutToChangeMonitor(index)
    }

    // --- the controller picture ---------------------------------------------------------------

    // The slot (0-2) a click at (x, y) of the 120 x 120 picture selects, -1 for none: only the
    // lower half of the circle counts, by the angle from the left (0) through the bottom (90)
    // to the right (180); a boundary angle selects nothing.
    function slotAt(x: real, y: real): int {
        const r = 60
        if (y <= r || (x - r) * (x - r) + (y - r) * (y - r) > r * r)
            return -1
        const angle = Math.atan2(y - r, r - x) * 180 / Math.PI
        for (let i = 0; i < screen.gamerArea.length; ++i) {
            if (angle > screen.gamerArea[i][0] && angle < screen.gamerArea[i][1])
                return i
        }
        return -1
    }

    // --- setting files ------------------------------------------------------------------------

    // A preview of the file: refused while the monitors are busy.
    function requestPreview(fileName: string, how: string) {
        if (!screen.hasMonitor || Context.isMonitorBusy())
            return
        Context.setMonitorBusy(true)
        // Read once: the preview's dialog shows the same model.
        const fileModel = MCCSMonitorManager.getModelNameFromMCCS(fileName)
        MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_PROFILE_IMPORT, how, {
            [MCCSDataCollection.CD_MODEL_1]: fileModel,
            [MCCSDataCollection.CD_MODEL_2]: screen.currentMonitorName
        })
        screen.aboutToPreview(fileName, fileModel)
    }

    function deleteFile(fileUrl: url, how: string) {
        console.info("[Action] user delete file: ", fileUrl)
        MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_PROFILE_DELETE, how)
        Context.urlDeleteFile(Context.resolveUrl(Context.urlFileName(fileUrl, true),
                                                 String(Context.getDefaultSettingFilesPath())))
    }

    function dropFiles(urls: var) {
        let added = 0
        for (const u of urls) {
            if (String(u).endsWith("mccs")) {
                Context.addMccs(String(u))
                ++added
            }
        }
        if (added > 0)
            MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_PROFILE_ADD, "drag")
    }

    onCurrentGamerModeChanged: {
        if (!screen.hasMonitor)
            return
        MDialogController.importMCCSConfirmDialog.choosedMode = screen.currentGamerMode
        screen.refreshImportSettingUI(screen.selectedDisplay, screen.currentGamerMode + screen.vcpGamerStartIndex)
    }

    Connections {
        target: MDialogController

        function onNewUpdateAvailable() {
            screen.isNewUpdateAvail = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.85
        radius: 10
    }

    MTitleBar {
        id: titleBar
        objectName: "titleBar"
        // Over the rest of the screen, which scrolls under it.
        z: 1
        width: parent.width
        win: screen.win
        hasInfo: true
        isNewUpdateAvail: screen.isNewUpdateAvail
        onInfoClicked: screen.aboutToSetting()
        onMinClicked: screen.aboutToMinimize()
        onCloseClicked: screen.aboutToClose()
    }

    // The monitors, with the rescan button above them.
    Item {
        id: monitorArea
        anchors.top: titleBar.bottom
        anchors.topMargin: 6
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: controllerArea.left
        anchors.rightMargin: 12
        height: 135

        MText {
            id: monitorsTitle
            anchors.left: parent.left
            anchors.right: refreshButton.left
            anchors.rightMargin: 8
            height: 24
            text: qsTr("Monitors")
            font.pixelSize: 12
            color: MccsStyle.mainTextColor
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
        }

        MTitleBarButton {
            id: refreshButton
            objectName: "refreshButton"
            anchors.right: parent.right
            anchors.verticalCenter: monitorsTitle.verticalCenter
            imageWidth: 16
            imageHeight: 17
            imageURL: "qrc:/image/refresh_nor.svg"
            imageHoverURL: "qrc:/image/refresh_hover.svg"
            enabled: screen.monitorFree
            opacity: enabled ? 1 : 0.4
            Accessible.name: qsTr("Detect the monitors again")
            onClicked: {
                if (refreshButton.enabled)
                    screen.refreshClicked()
            }
        }

        ListView {
            id: monitorList
            objectName: "monitorList"
            anchors.top: monitorsTitle.bottom
            anchors.topMargin: 4
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            enabled: !screen.isMonitorSwitching && screen.monitorFree
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            model: screen.displayNames(MCCSMonitorManager.modelList)

            Keys.onReturnPressed: screen.selectMonitor(monitorList.currentIndex)
            Keys.onEnterPressed: screen.selectMonitor(monitorList.currentIndex)
            Keys.onSpacePressed: screen.selectMonitor(monitorList.currentIndex)

            // qmllint disable unqualified
            // (Qt 6.4's qmllint does not see the ids of the file from inside a delegate.)
            delegate: Item {
                id: monitorRow
                required property int index
                required property string modelData
                readonly property bool selected: monitorRow.index === screen.selectedDisplay

                objectName: "monitorRow" + monitorRow.index
                width: ListView.view.width
                height: 28

                MText {
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    anchors.right: arrow.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: monitorRow.modelData
                    font.pixelSize: 14
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    color: monitorRow.selected ? MccsStyle.colorRed
                                               : (rowArea.containsMouse ? "white" : MccsStyle.mainTextColor)
                    opacity: monitorList.enabled ? 1 : 0.6
                }

                Image {
                    id: arrow
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize.width: 16
                    sourceSize.height: 16
                    source: "qrc:/image/arrow_go_hover.svg"
                    visible: monitorRow.selected
                    mirror: screen.LayoutMirroring.enabled
                }

                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        monitorList.currentIndex = monitorRow.index
                        screen.selectMonitor(monitorRow.index)
                    }
                }

                MFocusRing {
                    anchors.margins: 1
                    ringRadius: 3
                    shown: monitorList.activeFocus && monitorList.currentIndex === monitorRow.index
                }
            }
            // qmllint enable unqualified
        }
    }

    // The controller picture: the lit slot while the controller is connected; a click on a
    // slot's part selects it.
    Item {
        id: controllerArea
        objectName: "controllerArea"
        anchors.top: titleBar.bottom
        anchors.right: parent.right
        anchors.rightMargin: 20
        width: 135
        height: 135

        Image {
            id: controllerPicture
            objectName: "controllerPicture"
            anchors.centerIn: parent
            width: 120
            height: 120
            sourceSize.width: 240
            sourceSize.height: 240
            // The controller is hardware: its picture is not mirrored.
            source: "qrc:/image/kx_controller_%1.svg".arg(screen.orbdialConnected ? screen.currentGamerMode + 1 : 0)

            MouseArea {
                anchors.fill: parent
                onClicked: (mouse) => {
                    const slot = screen.slotAt(mouse.x, mouse.y)
                    if (slot >= 0)
                        screen.currentGamerMode = slot
                }
            }
        }

        MTitleBarButton {
            id: reconnectButton
            objectName: "reconnectButton"
            anchors.centerIn: controllerPicture
            imageWidth: 30
            imageHeight: 30
            imageURL: "qrc:/image/kx_controller_reconnect_nor.svg"
            imageHoverURL: "qrc:/image/kx_controller_reconnect_hover.svg"
            visible: screen.supportsOrbdial && !screen.orbdialConnected
            enabled: screen.monitorFree
            Accessible.name: qsTr("Connect the Orbdial controller")
            onClicked: {
                if (reconnectButton.enabled)
                    MCCSMonitorManager.getOrbdialStatus(screen.selectedDisplay)
            }
        }
    }

    // The gamer slot and the file stored for it.
    Row {
        id: slotRow
        anchors.top: monitorArea.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        height: 24
        spacing: 8

        MComboBox {
            id: slotBox
            objectName: "slotBox"
            anchors.verticalCenter: parent.verticalCenter
            width: 96
            height: 24
            textSize: 14
            textAlignCenter: true
            popupAlignment: Qt.AlignLeft
            popupWidth: 120
            enabled: screen.hasMonitor
            model: [qsTr("Gamer %1").arg(1), qsTr("Gamer %1").arg(2), qsTr("Gamer %1").arg(3)]
            currentIndex: screen.currentGamerMode
            onActivated: (index) => screen.currentGamerMode = index
        }

        MText {
            objectName: "currentFileText"
            anchors.verticalCenter: parent.verticalCenter
            width: slotRow.width - slotBox.width - slotRow.spacing
            // (In right-to-left languages a right-to-left mark keeps the colon next to the
            // slot box, whatever the file name's script.)
            text: screen.currentFileName === "" ? qsTr("Select a file")
                : (Context.isRTLLayout ? "\u200F: " : ": ") + screen.currentFileName
            font.pixelSize: 14
            color: screen.currentFileName === "" ? MccsStyle.mainTextColor : "white"
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            opacity: screen.hasMonitor ? 1 : 0.5
        }
    }

    // The two tabs.
    Row {
        id: tabBar
        anchors.top: slotRow.bottom
        anchors.topMargin: 14
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        height: 32

        Repeater {
            model: [qsTr("Import"), qsTr("Export")]

            // qmllint disable unqualified
            // (Qt 6.4's qmllint does not see the ids of the file from inside a delegate.)
            delegate: MTabButton {
                required property int index
                required property string modelData

                objectName: index === MMainScreen.TabImport ? "importTab" : "exportTab"
                width: tabBar.width / 2
                height: tabBar.height
                text: modelData
                checked: screen.currentTab === index
                onClicked: screen.currentTab = index
            }
            // qmllint enable unqualified
        }
    }

    MImportPage {
        id: importPage
        objectName: "importPage"
        anchors.top: tabBar.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        visible: screen.currentTab === MMainScreen.TabImport
        hasMonitor: screen.hasMonitor
        monitorFree: screen.monitorFree
        onFilesListed: {
            if (screen.hasMonitor)
                screen.refreshImportSettingUI(screen.selectedDisplay,
                                              screen.currentGamerMode + screen.vcpGamerStartIndex)
        }
        onPreviewRequested: (fileName, how) => screen.requestPreview(fileName, how)
        onDeleteRequested: (fileUrl, how) => screen.deleteFile(fileUrl, how)
        onAddClicked: screen.addFileClicked()
        onFilesDropped: (urls) => screen.dropFiles(urls)
    }

    MExportPage {
        id: exportPage
        objectName: "exportPage"
        anchors.fill: importPage
        visible: screen.currentTab === MMainScreen.TabExport
        modelName: screen.currentMonitorName
        canExport: MCCSMonitorManager.isSupportedModel(screen.currentMonitorName) && screen.monitorFree
        onExportClicked: screen.exportFileClicked()
    }
}
