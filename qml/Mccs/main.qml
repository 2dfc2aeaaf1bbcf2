import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Mccs
import Mccs.Controls
import Velmar.Common.Gdpr
import VmProgram

// The program's root window: frameless, it holds the main screen, the notification-area icon
// and the consent context, and it runs the start-up dialogs (splash, licence, data-collection
// consent, then monitor detection and the update check). Closing hides it (minimises it where
// the desktop has no notification area) and minimising minimises it; the program ends through
// the tray menu's "Exit" or by disagreeing with the licence.
//
// It runs the monitor flows the main screen asks for (detection, selection, preview into a
// gamer slot, adding and exporting setting files). Auto game mode's colour-mode switches and
// newly announced setting files show as toasts; linked games starting and ending become usage
// events. The auto-game-mode panel lengthens the window while the selected monitor supports
// auto game mode and both its switches are on. The window keeps within the screen's free area
// (the screen without the desktop's panels): where its designed height does not fit there, it
// is cut to that area and its content scrolls.
ApplicationWindow {
    id: root

    // Number of monitors of the last detection.
    property int display_number: MCCSMonitorManager.getDisplayNumber()
    // From the start of a monitor detection until its result.
    property bool isMonitorScanning: false
    // The picture-mode value of the first gamer slot; the others follow it.
    readonly property int vcpGamerStartIndex: MCCSMonitorManager.firstGamerSlot
    // The application version for which the close-action question was last asked.
    property string appAbandonVersion: Context.setting("appAbandonVersion", "")
    // Whether the auto-game-mode panel shows below the main screen.
    readonly property bool gameModePanelVisible: mainScreen.visible && Monidesk.isSupportAutoGameMode
                                                 && Monidesk.showGameModeWindow && Monidesk.autoGameModeEnabled
    readonly property int mainScreenHeight: MccsStyle.mainScreenHeight
    // The size the window is designed for, and the size it has on its screen.
    readonly property int designedWidth: MccsStyle.mainWindowWidth
    property int designedHeight
    readonly property int fittedWidth: root.fitted(root.designedWidth, root.availableArea.width)
    readonly property int fittedHeight: root.fitted(root.designedHeight, root.availableArea.height)
    // The free area of the window's screen.
    property rect availableArea
    // The designed height and the free area, which decide the window's size and place, are held
    // while it is minimised: a window manager shows a minimised window again when it is moved or
    // resized (openbox does). They catch up once it is shown. Minimised: shown, yet not on the
    // screen (Qt's visibility follows the window manager's reports, which can lag behind).
    readonly property bool minimised: root.visible && !exposure.exposed
    // Minimised where it would have been hidden, for want of a notification area: hidden once
    // one comes.
    property bool minimisedForNoTray: false
    readonly property rect referenceRect: Qt.rect(root.x, root.y, root.width, root.height)
    readonly property bool isDialogShowing: MDialogController.isDialogShowing
    readonly property alias gdprContext: gdpr
    readonly property alias trayIcon: tray
    // The update checker (its dialogs are the dialog controller's) and the announcements of
    // new setting files; the monitor flows start the announcement check (mccsNotify.checkNotify
    // with the server preference) after each monitor initialisation.
    readonly property alias updateChecker: appUpdate
    readonly property alias mccsNotify: notify

    title: qsTr("Prismlane")
    width: root.fittedWidth
    height: root.fittedHeight
    x: root.screenArea().x + Math.round((root.screenArea().width - root.width) / 2)
    y: root.screenArea().y + Math.round((root.screenArea().height - root.height) / 2)
    color: "transparent"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint

    onAppAbandonVersionChanged: Context.setSetting("appAbandonVersion", root.appAbandonVersion)

    // A designed length in room pixels of the free area (none known: as designed).
    function fitted(designed: int, room: int): int {
        return room > 0 ? Math.min(designed, room) : designed
    }

    // The screen's free area, or the whole screen where none is known.
    function screenArea(): rect {
        const area = root.availableArea
        return area.width > 0 && area.height > 0 ? area : Qt.rect(0, 0, Screen.width, Screen.height)
    }

    // Moves the window as little as brings it whole into the free area (when it grew, or the
    // area shrank).
    function keepOnScreen() {
        const area = root.screenArea()
        const y = Math.max(area.y, Math.min(root.y, area.y + area.height - root.height))
        const x = Math.max(area.x, Math.min(root.x, area.x + area.width - root.width))
        if (y !== root.y)
            root.y = y
        if (x !== root.x)
            root.x = x
    }

    onHeightChanged: root.keepOnScreen()
    onAvailableAreaChanged: root.keepOnScreen()

    Binding on designedHeight {
        when: !root.minimised
        value: root.gameModePanelVisible
               ? root.mainScreenHeight + MccsStyle.gameModePanelGap + MccsStyle.gameModePanelHeight
               : root.mainScreenHeight
        restoreMode: Binding.RestoreNone
    }

    Binding on availableArea {
        when: !root.minimised
        value: screenArea.available
        restoreMode: Binding.RestoreNone
    }

    // A later start of the program hands over to this one.
    function triggeredFromOtherInstance() {
        console.info("[GUI] triggered from other instance")
        root.showFromTray()
    }

    // Brings the window back, hidden or minimised (also hidden once it was minimised).
    function showFromTray() {
        root.minimisedForNoTray = false
        root.showNormal()
        root.raise()
        root.requestActivate()
    }

    // Minimises the window. Qt keeps the window's state as the window manager last reported it,
    // and a report that comes late can still say minimised once the window is back on the screen;
    // Qt then takes the request for done and drops it. A shown window is made normal first, so
    // the request always reaches the window manager.
    function minimise() {
        if (root.visible)
            root.showNormal()
        root.showMinimized()
    }

    // The close button's work, and a start at log-on that keeps the window out of sight: the
    // window is hidden, the program stays in the notification area. Where the desktop has none
    // (asked each time) the window is minimised instead, as a hidden one could be brought back
    // only by a second start.
    function toBackground() {
        if (tray.isAvailable()) {
            root.hide()
            return
        }
        root.minimise()
        root.minimisedForNoTray = true
    }

    // A notification area came: a window minimised for want of one goes there.
    function onNotificationAreaAppeared() {
        if (root.minimisedForNoTray && root.minimised)
            root.hide()
        root.minimisedForNoTray = false
    }


    // The tray menu's "Exit": the program quits a second later.
    function exitApplication() {
        console.info("[GUI] exit from the tray menu")
        // Auto game mode stops switching first.
        Context.resetMonitorModel()
        Context.postLater(root, 1000, () => Qt.quit())
    }

    // Closing and minimising: the first time for each application version the user is asked
    // what the program does when the PC starts ("When the PC starts up"); the action follows
    // once that question is answered.
    function requestCloseAction(action) {
        if (root.appAbandonVersion === Context.version) {
            action()
            return
        }
        root.appAbandonVersion = Context.version
        // The action runs once the question is closed, whichever way.
        MDialogController.closeCallback = action
        MDialogController.openDialog(MDialogController.TypeCloseActionCheckDialog, {})
    }

    // The servers of the online checks in order of preference: the decided family first.
    function serverPreference() {
        return MDialogController.serverPreference
    }

    function onGdprChecked(agreed) {
        MCCSServerLocation.queryWithIpEnabled = agreed
        const unknown = Context.membership === Context.MemberUnknown
        if (!agreed && unknown) {
            MDialogController.openDialog(MDialogController.TypeAnnouncement, {})
        } else {
            // The update check of the start-up (when "ota/autoUpdate" is on).
            MDialogController.checkOTAUpdate()
            root.initMonitor()
        }
        if (unknown)
            Context.membership = Context.MemberGuest
    }

    function onAnnouncementAnswered(agree) {
        if (agree)
            gdpr.agreeGdpr()
        else
            gdpr.disagreeGdpr()
        root.isMonitorScanning = true
        MDialogController.openDialog(MDialogController.TypeConnectMonitor, {})
        MCCSMonitorManager.requestDisplayInfo()
        if (Monidesk.autoUpdate())
            MDialogController.tryCheckOTAUpdate()
    }

    // --- monitor flows ---------------------------------------------------------------------

    // Counts the monitor flows: a detection or a selection starts a new one, and what an
    // older one still waits for is dropped.
    property int monitorFlow: 0
    // A monitor stopped answering: the user hears of it once the monitors are detected again.
    property bool monitorErrorPending: false

    // A value of a map the monitor manager describes a file with.
    function field(map, key) {
        return map[key]
    }

    function fire(action, name, cds) {
        MCCSDataCollection.fireCustomEvent(action, name || "", cds || {})
    }

    // Monitor detection at start: the detection dialog stays open until the result.
    function initMonitor() {
        root.isMonitorScanning = true
        ++root.monitorFlow
        MDialogController.openDialog(MDialogController.TypeConnectMonitor, {})
        mainScreen.orbdialConnected = false
        MCCSMonitorManager.requestDisplayInfo()
        root.fire(MCCSDataCollection.ACT_APP_LAUNCH)
        root.fire(MCCSDataCollection.ACT_CPU, Context.getCPUInfo())
        root.fire(MCCSDataCollection.ACT_GPU, MCCSMonitorManager.getGraphicCardData())
    }

    // Detects the monitors again, from nothing selected.
    function refreshMonitorList() {
        root.isMonitorScanning = true
        ++root.monitorFlow
        mainScreen.isMonitorSwitching = false
        Monidesk.isSupportAutoGameMode = false
        Context.resetMonitorModel()
        MDialogController.openDialog(MDialogController.TypeConnectMonitor, {})
        mainScreen.importMCCSFileMap = {}
        root.clearGamerSettings()
        mainScreen.selectedDisplay = -1
        mainScreen.orbdialConnected = false
        MCCSMonitorManager.requestDisplayInfo()
        root.display_number = MCCSMonitorManager.getDisplayNumber()
        mainScreen.exportFileName = ""
    }

    function clearGamerSettings() {
        mainScreen.clearGamerSettings()
    }

    function getSupportedMonitorCount() {
        let n = 0
        for (let i = 0; i < root.display_number; ++i) {
            if (MCCSMonitorManager.getDisplayModelByIdx(i) !== "")
                ++n
        }
        return n
    }

    function getSupportedMonitorIndex() {
        for (let i = 0; i < root.display_number; ++i) {
            if (MCCSMonitorManager.getDisplayModelByIdx(i) !== "")
                return i
        }
        return -1
    }

    // The local path of a folder URL.
    function getFolderPath(folderUrl) {
        return Context.urlToLocalFile(folderUrl)
    }

    // Runs action once the selected monitor reports idle, asking again every 500 ms; a newer
    // monitor flow drops it.
    function checkMonitorIsIdle(action) {
        const flow = root.monitorFlow
        const poll = () => {
            if (flow !== root.monitorFlow)
                return
            if (MCCSMonitorManager.checkMonitorIsIdleInternal(mainScreen.selectedDisplay)) {
                console.info("[Info] monitor is idle")
                action()
                return
            }
            console.info("[Info] monitor is not in idle, wait for 500 ms")
            Context.postLater(root, 500, poll)
        }
        poll()
    }

    function onMonitorInitialized() {
        root.checkMonitorIsIdle(() => {
            Context.setMonitorBusy(false)
            root.checkNewMCCSUpdated()
            mainScreen.isMonitorSwitching = false
        })
    }

    // Setting-file announcements are asked for 3000 ms later.
    function checkNewMCCSUpdated() {
        Context.postLater(root, 3000, () => {
            console.info("mccsNotify.checkNotify")
            notify.checkNotify(root.serverPreference())
        })
    }

    // The selected monitor's picture mode picks the slot shown, when it is a gamer slot; then
    // the file stored for that slot.
    function showSelectedSlot() {
        const index = mainScreen.selectedDisplay
        const mode = MCCSMonitorManager.getVCPMode(index)
        if (mode >= root.vcpGamerStartIndex && mode < root.vcpGamerStartIndex + MCCSMonitorManager.gamerSlotCount)
            mainScreen.currentGamerMode = mode - root.vcpGamerStartIndex
        mainScreen.refreshImportSettingUI(index, mainScreen.currentGamerMode + root.vcpGamerStartIndex)
    }

    function checkOrbdial() {
        console.info("[Info] checkOrbdial")
        const index = mainScreen.selectedDisplay
        if (MCCSMonitorManager.isSupportOrbdial(index)) {
            root.checkMonitorIsIdle(() => {
                mainScreen.orbdialConnected = MCCSMonitorManager.getOrbdialStatusInternal(index)
                root.checkAutoGameMode()
            })
        } else {
            mainScreen.orbdialConnected = false
            root.checkAutoGameMode()
        }
    }

    function checkAutoGameMode() {
        console.info("[Info] checkAutoGameMode")
        const index = mainScreen.selectedDisplay
        if (!MCCSMonitorManager.isSupportAutoGameMode(index)) {
            Monidesk.isSupportAutoGameMode = false
            Context.unregisterHookFunction(root)
            root.onMonitorInitialized()
            return
        }
        const model = MCCSMonitorManager.modelName(index)
        Monidesk.isSupportAutoGameMode = true
        Context.registerHookFunction(root)
        VmProgramContext.updateInstalledAppListByModel(model, Context.gameAppSettings, Context.toolAppSettings)
        if (Monidesk.autoGameModeEnabled) {
            // The check's end frees the monitor.
            root.checkMonitorIsIdle(() => Context.syncColorMode(model))
            if (Context.gameAppSettings.length === 0)
                Monidesk.focusMode = false
        } else {
            root.onMonitorInitialized()
        }
    }

    function onDisplayInfoCompleted() {
        root.display_number = MCCSMonitorManager.getDisplayNumber()
        for (let i = 0; i < root.display_number; ++i) {
            const info = MCCSMonitorManager.getModelAndPortByIdx(i)
            // The controller's state costs a monitor read: only asked for when it is sent.
            const orbdial = MCCSDataCollection.isActive && MCCSMonitorManager.isSupportOrbdial(i)
                            && MCCSMonitorManager.getOrbdialStatusInternal(i)
            root.fire(MCCSDataCollection.ACT_MONITOR_CONNECT, String(root.display_number), {
                [MCCSDataCollection.CD_PORT]: root.field(info, "port"),
                [MCCSDataCollection.CD_MODEL_1]: root.field(info, "model_1"),
                [MCCSDataCollection.CD_MODEL_2]: orbdial,
                [MCCSDataCollection.CD_MONITOR_INDEX]: root.field(info, "monitor_index")
            })
        }
        root.isMonitorScanning = false
        MDialogController.closeDialog(MDialogController.TypeConnectMonitor)
        const supported = root.getSupportedMonitorCount()
        if (supported === 0) {
            console.debug("[MCCS] Supported monitor not found!")
            root.monitorErrorPending = false
            MDialogController.openDialog(MDialogController.TypeMonitorNotFound, {})
            Monidesk.autoGameModeEnabled = false
            mainScreen.isMonitorSwitching = false
            root.checkNewMCCSUpdated()
            return
        }
        if (root.monitorErrorPending) {
            root.monitorErrorPending = false
            MDialogController.openDialog(MDialogController.TypeHintMessageDialog, {
                titleText: qsTr("Monitor not responding"),
                text: qsTr("The monitor stopped responding, so it was detected again. Please try once more.")
            })
        }
        mainScreen.importMCCSFileMap = Context.loadImportSettings()
        if (supported === 1) {
            mainScreen.selectedDisplay = root.getSupportedMonitorIndex()
            Context.setMonitorBusy(true)
            root.showSelectedSlot()
            root.checkOrbdial()
        } else {
            root.checkNewMCCSUpdated()
            mainScreen.isMonitorSwitching = false
        }
    }

    function onChangeMonitor(index) {
        const model = MCCSMonitorManager.getDisplayModelByIdx(index)
        if (model === "") {
            mainScreen.isMonitorSwitching = false
            return
        }
        console.debug("[Action] user select monitor, index= ", index, model, mainScreen.selectedDisplay)
        ++root.monitorFlow
        if (index !== mainScreen.selectedDisplay) {
            Context.setMonitorBusy(true)
            if (!MCCSMonitorManager.blinkDisplay(index)) {
                Context.setMonitorBusy(false)
                return
            }
            root.clearGamerSettings()
        }
        mainScreen.selectedDisplay = index
        root.showSelectedSlot()
        root.checkOrbdial()
    }

    // The panel's switch: the shell hook follows it; switched on, the monitor takes the colour
    // mode of what is in front at once.
    function onAutoGameModeSwitched(enabled) {
        if (!enabled) {
            Context.unregisterHookFunction(root)
            return
        }
        Context.registerHookFunction(root)
        const index = mainScreen.selectedDisplay
        if (index >= 0 && MCCSMonitorManager.isSupportAutoGameMode(index))
            Context.syncColorMode(MCCSMonitorManager.modelName(index))
    }

    // --- preview, keep or discard ----------------------------------------------------------

    function startPreview(fileName, fileModel) {
        const dialog = MDialogController.importMCCSConfirmDialog
        dialog.fileName = fileName
        dialog.importMonitorModel = fileModel
        dialog.currentMonitorModel = mainScreen.currentMonitorName
        dialog.choosedMode = mainScreen.currentGamerMode
        if (Monidesk.notShowPreviewNotice()) {
            root.runPreview(fileName)
            return
        }
        MDialogController.openDialog(MDialogController.TypePreviewNotice, {
            selectedGamer: mainScreen.currentGamerMode + 1,
            fileName: fileName
        })
    }

    function runPreview(fileName) {
        MDialogController.openDialog(MDialogController.TypeGeneralWait, {})
        mainScreen.lastGamerMode = mainScreen.currentGamerMode
        Context.setMonitorBusy(true)
        MCCSMonitorManager.preview(fileName, mainScreen.currentGamerMode + root.vcpGamerStartIndex,
                                   mainScreen.selectedDisplay)
    }

    function onPreviewCompleted() {
        const index = mainScreen.selectedDisplay
        const support = MCCSMonitorManager.isSupportOrbdial(index)
        Context.postLater(root, support ? 300 : 0, () => {
            let osdSync = false
            if (support) {
                mainScreen.orbdialConnected = MCCSMonitorManager.getOrbdialStatusInternal(index)
                osdSync = MCCSMonitorManager.getSyncOrbdialModeInternal(index)
                const info = MCCSMonitorManager.getModelAndPortByIdx(index)
                root.fire(MCCSDataCollection.ACT_MONITOR_ORBDIAL, osdSync ? "on" : "off", {
                    [MCCSDataCollection.CD_MODEL_1]: root.field(info, "model_1"),
                    [MCCSDataCollection.CD_MONITOR_INDEX]: root.field(info, "monitor_index")
                })
            } else {
                mainScreen.orbdialConnected = false
            }
            MDialogController.closeDialog(MDialogController.TypeGeneralWait)
            MDialogController.openDialog(MDialogController.TypeImportMccsConfirm, {
                orbdialEnable: support && mainScreen.orbdialConnected,
                osdSyncOrbdial: osdSync
            })
        })
    }

    function onConfirmImport(sync) {
        const data = MCCSMonitorManager.getImportedData()
        root.fire(MCCSDataCollection.ACT_PROFILE_IMPORT_CONFIRM, "", {
            [MCCSDataCollection.CD_MODEL_1]: root.field(data, "model_1"),
            [MCCSDataCollection.CD_MODEL_2]: root.field(data, "model_2"),
            [MCCSDataCollection.CD_COLOR_MODE]: root.field(data, "mode"),
            [MCCSDataCollection.CD_FILE_NAME]: root.field(data, "filename"),
            [MCCSDataCollection.CD_PROFILE_PARAMS]: root.field(data, "parameters"),
            [MCCSDataCollection.CD_GAMER]: root.field(data, "gamer"),
            [MCCSDataCollection.CD_MONITOR_INDEX]: root.field(data, "monitor_index")
        })
        const index = mainScreen.selectedDisplay
        const slotValue = mainScreen.currentGamerMode + root.vcpGamerStartIndex
        const fileName = MDialogController.importMCCSConfirmDialog.fileName
        mainScreen.lastGamerMode = mainScreen.currentGamerMode
        MCCSMonitorManager.saveGaming(slotValue, index)
        if (MCCSMonitorManager.isSupportOrbdial(index) && sync)
            MCCSMonitorManager.setOrbdialGamerMode(slotValue, index)
        mainScreen.storeImportSettingUI(index, slotValue, fileName)
        mainScreen.currentFileName = Context.urlFileName(fileName, false)
        root.checkMonitorIsIdle(() => Context.setMonitorBusy(false))
    }

    // The previewed values are dropped: the slot's own settings come back.
    function onCancelImport() {
        MCCSMonitorManager.changeVCPMode(mainScreen.lastGamerMode + root.vcpGamerStartIndex,
                                         mainScreen.selectedDisplay)
        root.checkMonitorIsIdle(() => Context.setMonitorBusy(false))
    }

    // --- setting files: add and export -----------------------------------------------------

    function onAddFileClicked() {
        root.fire(MCCSDataCollection.ACT_PROFILE_ADD, "button")
        MDialogController.openDialog(MDialogController.TypeAddMccsFile, {parentWindow: root})
    }

    function onAddMccsFile() {
        const dialog = MDialogController.addMccsFileDialog
        Monidesk.setLastImportPath(MDialogController.folderOf(dialog.file))
        Context.addMccs(String(dialog.file))
    }

    // The export holds the monitor from the button until the file is written or the dialog
    // is cancelled, so nothing else talks to it meanwhile.
    function onExportFileClicked() {
        const model = mainScreen.currentMonitorName
        root.fire(MCCSDataCollection.ACT_PROFILE_EXPORT, "", {[MCCSDataCollection.CD_MODEL_1]: model})
        Context.setMonitorBusy(true)
        MDialogController.exportMccsfileDialog.proposedName = "%1-%2".arg(model).arg(mainScreen.exportFileName)
        MDialogController.openDialog(MDialogController.TypeExportMccsfile, {parentWindow: root})
    }

    function onConfirmExport() {
        const dialog = MDialogController.exportMccsfileDialog
        const folder = MDialogController.folderOf(dialog.file)
        Monidesk.setLastExportPath(folder)
        const name = Context.urlFileName(dialog.file, false)
        MCCSMonitorManager.exportMCCS(root.getFolderPath(folder) + "/" + name, mainScreen.selectedDisplay)
        const data = MCCSMonitorManager.getExportedData()
        if (root.field(data, "filename") !== undefined) {
            root.fire(MCCSDataCollection.ACT_PROFILE_EXPORT_CONFIRM, "", {
                [MCCSDataCollection.CD_MODEL_1]: root.field(data, "model_1"),
                [MCCSDataCollection.CD_COLOR_MODE]: root.field(data, "mode"),
                [MCCSDataCollection.CD_FILE_NAME]: root.field(data, "filename"),
                [MCCSDataCollection.CD_PROFILE_PARAMS]: root.field(data, "parameters")
            })
        }
        mainScreen.exportFileName = ""
        Context.setMonitorBusy(false)
    }

    function onCancelExport() {
        mainScreen.exportFileName = ""
        Context.setMonitorBusy(false)
    }

    Component.onCompleted: {
        MDialogController.vmGdprContext = gdpr
        MDialogController.referenceRect = Qt.binding(() => root.referenceRect)
        MDialogController.mainWindow = root
        MDialogController.appUpdate = appUpdate
        MCCSDataCollection.isActive = Qt.binding(() => Context.dataCollectionAgreed)
        MDialogController.openDialog(MDialogController.TypeWelcomeDialog, {})
    }

    onScreenChanged: Context.postUniqueLater(root, "restretch", 500, () => {
        root.width = Qt.binding(() => root.fittedWidth)
        root.height = Qt.binding(() => root.fittedHeight)
    })

    MCCSScreenArea {
        id: screenArea
        window: root
    }

    // Back on the screen (from the task bar, say), the window is no longer kept for a
    // notification area.
    MCCSWindowExposure {
        id: exposure
        window: root
        onExposedChanged: {
            if (exposure.exposed)
                root.minimisedForNoTray = false
        }
    }

    VmGdprContext {
        id: gdpr
        coreContext: Context
        checkEulaOnInited: false
        checkGdprOnInited: false
        doBeforeAgreeGdpr: () => {
            MCCSServerLocation.queryWithIpEnabled = true
            Context.dataCollectionAgreed = true
            MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_SETTINGS_PRIVACY, "agree")
        }
        doBeforeDisagreeGdpr: () => {
            MCCSServerLocation.queryWithIpEnabled = false
            // Sent while collection is still on, so the choice itself is counted.
            MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_SETTINGS_PRIVACY,
                                               "disagree")
            Context.dataCollectionAgreed = false
        }
        checkEulaAction: (agreed) => {
            if (agreed) {
                // Past the licence: only now may the program start at log-on.
                Context.applyAutoLaunch()
                gdpr.checkGdpr()
            } else {
                console.info("[GUI] licence agreement asked")
                MDialogController.openDialog(MDialogController.TypeEULADialog, {})
            }
        }
        checkGdprAction: (agreed) => root.onGdprChecked(agreed)
    }

    XAppUpdate {
        id: appUpdate
    }

    MCCSNotify {
        id: notify
        onNewMCCSFileReleased: (game, link) => Context.showToast(
            qsTr("[%1] mode is now available on Prismlane for the [%2].\nCheck out the [%3] mode on Torvik's official website")
                .arg(game).arg("KX-K").arg(game),
            qsTr("Check now"), link)
    }

    Connections {
        target: MDialogController

        function onConfirmEULA(agree) {
            if (!agree)
                return
            gdpr.agreeEula()
            Context.applyAutoLaunch()
            gdpr.checkGdpr()
        }

        function onConfirmAnnouncement(agree) {
            root.onAnnouncementAnswered(agree)
        }

        function onStartConnectMonitor() {
            root.refreshMonitorList()
        }

        function onConfirmPreview(fileName) {
            root.runPreview(fileName)
        }

        function onCancelPreview() {
            Context.setMonitorBusy(false)
        }

        function onConfirmImport(syncOrbdial) {
            root.onConfirmImport(syncOrbdial)
        }

        function onCancelImport() {
            root.onCancelImport()
        }

        function onAddMccsFile() {
            root.onAddMccsFile()
        }

        function onConfirmExport() {
            root.onConfirmExport()
        }

        function onCancelExport() {
            root.onCancelExport()
        }

        // A program file the user picked: its colour mode is asked for.
        function onAddExeFileByUser() {
            const dialog = MDialogController.selectExeFileDialog
            MDialogController.openDialog(MDialogController.TypeGameModeColorModeDialog, {
                currentMonitorIndex: mainScreen.selectedDisplay,
                type: Monidesk.ColorModeDialogType.CreateByUser,
                appType: dialog.appType,
                executableUrl: dialog.file
            })
        }

        function onDeleteAppSetting(executable, modelName) {
            console.info("[Action] user delete app setting: ", executable, modelName)
            Context.deleteAppSetting(executable, modelName)
        }
    }

    Connections {
        target: MCCSMonitorManager

        function onDisplayInfoCompleted() {
            root.onDisplayInfoCompleted()
        }

        function onDisplayInfoFailed() {
            if (root.getSupportedMonitorCount() > 0)
                return
            console.debug("[MCCS] Supported monitor not found!")
            MDialogController.openDialog(MDialogController.TypeMonitorNotFound, {})
        }

        function onPreviewCompleted() {
            root.onPreviewCompleted()
        }

        function onFileDamaged() {
            Context.setMonitorBusy(false)
            MDialogController.closeDialog(MDialogController.TypeGeneralWait)
            MDialogController.openDialog(MDialogController.TypeFileDamaged, {})
        }

        function onMonitorHandleError() {
            console.info("[Error] onMonitorHandleError")
            MDialogController.closeDialog(MDialogController.TypeGeneralWait)
            MDialogController.closeDialog(MDialogController.TypeGameModeColorModeDialog)
            MDialogController.closeDialog(MDialogController.TypeGameModeInstalledAppsDialog)
            MDialogController.closeDialog(MDialogController.TypeGameModeSettingsDialog)
            Context.setMonitorBusy(false)
            root.monitorErrorPending = true
            root.refreshMonitorList()
        }

        // The file, not the monitor: the user learns which file it was.
        function onExportFileFailed(filePath) {
            MDialogController.openDialog(MDialogController.TypeHintMessageDialog, {
                titleText: qsTr("Export failed"),
                // (A left-to-right mark keeps a path's leading "/" in place in right-to-left
                // languages.)
                text: qsTr("The file could not be written:\n%1").arg("\u200E" + filePath)
            })
        }

        function onSetColorModeCompleted() {
            Context.removeSetting("ui/lastAction")
            root.checkMonitorIsIdle(() => {
                console.info("[Info] onSetColorModeCompleted")
                Context.setMonitorBusy(false)
                mainScreen.isMonitorSwitching = false
            })
        }
    }

    Connections {
        target: Context

        function onCheckForegroundAppCompleted() {
            mainScreen.isMonitorSwitching = false
        }

        // Auto game mode switched the monitor's colour mode.
        function onColorModeChanged(monitorModel, colorMode) {
            Context.showToast("%1 %2".arg(qsTr("Mode :"))
                              .arg(Monidesk.printColorModeName(MCCSMonitorManager.colorModeNameMapping(colorMode))))
        }

        // A linked game started or ended; how long it ran is not sent.
        function onGameAppStatusChanged(colorMode, fileName, duration, start) {
            root.fire(start ? MCCSDataCollection.ACT_GAME_LAUNCH : MCCSDataCollection.ACT_GAME_EXIT, "", {
                [MCCSDataCollection.CD_MODEL_1]: mainScreen.currentMonitorName,
                [MCCSDataCollection.CD_COLOR_MODE]: MCCSMonitorManager.colorModeNameMapping(colorMode),
                [MCCSDataCollection.CD_EXECUTABLE]: fileName
            })
        }

        function onDisplayResolutionChanged() {
            MDialogController.closeDialog(MDialogController.TypeMonitorNotFound)
            Context.postLater(root, 3000, () => root.refreshMonitorList())
        }
    }

    // Installed programs came or went: which of them are linked for the monitor is worked out
    // afresh.
    Connections {
        target: VmProgramContext

        function onAllAppsChanged() {
            if (!Monidesk.isSupportAutoGameMode || mainScreen.selectedDisplay < 0)
                return
            VmProgramContext.updateInstalledAppListByModel(MCCSMonitorManager.modelName(mainScreen.selectedDisplay),
                                                           Context.gameAppSettings, Context.toolAppSettings)
        }
    }

    // Where the main screen and the panel below it lie: scrolled where the window is cut short.
    MWindowScroller {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
        designedWidth: root.designedWidth
        designedHeight: root.designedHeight
        header: mainScreen.titleBar

        MMainScreen {
            id: mainScreen
            objectName: "mainScreen"
            // Its title bar stays over the panel below however far that scrolls up.
            z: 1
            win: root
            titleBarPinned: content.pinned
            height: root.mainScreenHeight
            vcpGamerStartIndex: root.vcpGamerStartIndex
            LayoutMirroring.enabled: Context.isRTLLayout
            LayoutMirroring.childrenInherit: true

            // The main screen centred in the screen's free area (at its top where that is lower),
            // the window kept whole in that area.
            function placeOnScreen() {
                const area = root.screenArea()
                const centred = area.height < root.mainScreenHeight ? 0 : Math.round((area.height - root.mainScreenHeight) / 2)
                root.y = area.y + Math.max(0, Math.min(centred, area.height - root.height))
            }

            Component.onCompleted: mainScreen.placeOnScreen()
            onVisibleChanged: {
                if (mainScreen.visible)
                    mainScreen.placeOnScreen()
            }

            onAboutToClose: root.requestCloseAction(() => root.toBackground())
            onAboutToMinimize: root.requestCloseAction(() => root.minimise())
            onAboutToSetting: {
                root.fire(MCCSDataCollection.ACT_SETTINGS_ENTER)
                MDialogController.openDialog(MDialogController.TypeUpdate, {})
            }
            onRefreshClicked: {
                root.fire(MCCSDataCollection.ACT_MONITOR_REFRESH)
                root.refreshMonitorList()
            }
            onAddFileClicked: root.onAddFileClicked()
            onExportFileClicked: root.onExportFileClicked()
            onAboutToChangeMonitor: (index) => root.onChangeMonitor(index)
            onAboutToPreview: (fileName, fileModel) => root.startPreview(fileName, fileModel)

            // Covers the screen while a dialog is open, and takes its clicks.
            Rectangle {
                objectName: "dialogShade"
                // Over the title bar too.
                z: 2
                anchors.fill: parent
                radius: 10
                color: "black"
                opacity: 0.5
                visible: root.isDialogShowing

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
            y: root.mainScreenHeight + MccsStyle.gameModePanelGap
            visible: root.gameModePanelVisible
            currentMonitorIndex: mainScreen.selectedDisplay
            LayoutMirroring.enabled: Context.isRTLLayout
            LayoutMirroring.childrenInherit: true
            onAutoGameModeEnableChanged: (enabled) => root.onAutoGameModeSwitched(enabled)
        }
    }

    // Always shown; its menu: "Open", a separator, "Exit".
    MCCSTrayIcon {
        id: tray
        iconSource: "qrc:/image/tittlebar_torviklogo.png"
        tooltip: qsTr("Prismlane")
        menuItems: [qsTr("Open"), "", qsTr("Exit")]
        onActivated: (reason) => {
            if (reason === MCCSTrayIcon.Trigger)
                root.showFromTray()
        }
        onMenuTriggered: (index) => {
            if (index === 0)
                root.showFromTray()
            else if (index === 2)
                root.exitApplication()
        }
        onNotificationAreaAppeared: root.onNotificationAreaAppeared()
    }
}
