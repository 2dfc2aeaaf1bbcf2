import QtQuick
import QtQuick.Window
import Mccs
import VmProgram

// The monitor flows behind the main screen, without a picture of their own: detection and
// selection of the monitors, the Orbdial controller check, the hand-over to auto game mode and
// its reactions, the wait for an idle monitor, preview into a gamer slot and keeping or
// discarding it, adding and exporting setting files, and the delayed check for announced
// setting files. The flows hold the monitor state (the properties below) and tell the screen
// what becomes of its gamer slot and export name (the signals); the screen's slot and export
// name come in as currentGamerMode and exportFileName. While a flow talks to a monitor,
// Context's monitor-busy flag keeps auto game mode out of the way.
//
// Its tasks are bound to it: they go when it goes. Each detection and each selection starts a
// new flow, and what an older flow still waits for is dropped.
QtObject {
    id: flows

    // The window the flows work for: auto game mode's shell hook is registered with it, and
    // the setting-file dialogs open over it.
    property Window window: null
    // The announcements of new setting files, asked for after a monitor is ready.
    property MCCSNotify notify: null
    // The gamer slot the screen shows (0-2) and the name typed for an export.
    property int currentGamerMode: 0
    property string exportFileName

    // Number of monitors of the last detection.
    property int displayNumber: MCCSMonitorManager.getDisplayNumber()
    // From the start of a monitor detection until its result.
    property bool isMonitorScanning: false
    // The selected monitor, -1 for none, and its model ("" for none).
    property int selectedDisplay: -1
    readonly property string currentMonitorName: flows.selectedDisplay >= 0
        ? (MCCSMonitorManager.modelList[flows.selectedDisplay] ?? "") : ""
    // The selected monitor's Orbdial controller is connected.
    property bool orbdialConnected: false
    // A monitor change or detection is in progress.
    property bool isMonitorSwitching: false
    // The slot of the last preview or save, which "Cancel" in the save dialog goes back to.
    property int lastGamerMode: 0
    // The picture-mode value of the first gamer slot; the others follow it.
    readonly property int vcpGamerStartIndex: MCCSMonitorManager.firstGamerSlot

    // Counts the monitor flows.
    property int monitorFlow: 0
    // A monitor stopped answering: the user hears of it once the monitors are detected again.
    property bool monitorErrorPending: false

    // The screen's gamer slot goes back to the first, with no file.
    signal gamerSettingsCleared()
    // The gamer-slot memory of the monitors detected (empty while they are detected again).
    signal slotMemoryChanged(var memory)
    // A monitor is selected: the screen shows the slot it is in (gamerMode, -1 where its
    // picture mode is no gamer slot: the slot shown stays) and that slot's file.
    signal slotShown(int monitorIndex, int gamerMode)
    // A previewed file is saved into a slot: the screen remembers and shows it.
    signal slotFileStored(int monitorIndex, int slotValue, string fileName)
    // The export is over, or the monitors are detected again: the name field empties.
    signal exportNameCleared()

    // A value of a map the monitor manager describes a monitor or a file with.
    function field(map: var, key: string): var {
        return map[key]
    }

    function fire(action: int, name: string, cds: var) {
        MCCSDataCollection.fireCustomEvent(action, name, cds || {})
    }

    // --- detection and selection -----------------------------------------------------------

    // A detection: the detection dialog stays open until the result.
    function detectMonitors() {
        flows.isMonitorScanning = true
        MDialogController.openDialog(MDialogController.TypeConnectMonitor, {})
        MCCSMonitorManager.requestDisplayInfo()
    }

    // The detection at start, which also sends the launch, processor and graphics events.
    function initMonitor() {
        ++flows.monitorFlow
        flows.orbdialConnected = false
        flows.detectMonitors()
        flows.fire(MCCSDataCollection.ACT_APP_LAUNCH, "", {})
        flows.fire(MCCSDataCollection.ACT_CPU, Context.getCPUInfo(), {})
        flows.fire(MCCSDataCollection.ACT_GPU, MCCSMonitorManager.getGraphicCardData(), {})
    }

    // Detects the monitors again, from nothing selected.
    function refreshMonitorList() {
        flows.isMonitorScanning = true
        ++flows.monitorFlow
        flows.isMonitorSwitching = false
        Monidesk.isSupportAutoGameMode = false
        Context.resetMonitorModel()
        MDialogController.openDialog(MDialogController.TypeConnectMonitor, {})
        flows.slotMemoryChanged({})
        flows.clearGamerSettings()
        flows.selectedDisplay = -1
        flows.orbdialConnected = false
        MCCSMonitorManager.requestDisplayInfo()
        flows.displayNumber = MCCSMonitorManager.getDisplayNumber()
        flows.exportNameCleared()
    }

    function clearGamerSettings() {
        flows.gamerSettingsCleared()
    }

    function getSupportedMonitorCount(): int {
        let n = 0
        for (let i = 0; i < flows.displayNumber; ++i) {
            if (MCCSMonitorManager.getDisplayModelByIdx(i) !== "")
                ++n
        }
        return n
    }

    function getSupportedMonitorIndex(): int {
        for (let i = 0; i < flows.displayNumber; ++i) {
            if (MCCSMonitorManager.getDisplayModelByIdx(i) !== "")
                return i
        }
        return -1
    }

    // The local path of a folder URL.
    function getFolderPath(folderUrl: url): string {
        return Context.urlToLocalFile(folderUrl)
    }

    // Runs action once the selected monitor reports idle, asking again every 500 ms; a newer
    // monitor flow drops it.
    function checkMonitorIsIdle(action: var) {
        const flow = flows.monitorFlow
        const poll = () => {
            if (flow !== flows.monitorFlow)
                return
            if (MCCSMonitorManager.checkMonitorIsIdleInternal(flows.selectedDisplay)) {
                console.info("[Info] monitor is idle")
                action()
                return
            }
            console.info("[Info] monitor is not in idle, wait for 500 ms")
            Context.postLater(flows, 500, poll)
        }
        poll()
    }

    function onMonitorInitialized() {
        flows.checkMonitorIsIdle(() => {
            Context.setMonitorBusy(false)
            flows.checkNewMCCSUpdated()
            flows.isMonitorSwitching = false
        })
    }

    // Setting-file announcements are asked for 3000 ms later.
    function checkNewMCCSUpdated() {
        Context.postLater(flows, 3000, () => {
            if (!flows.notify)
                return
            console.info("mccsNotify.checkNotify")
            flows.notify.checkNotify(MDialogController.serverPreference)
        })
    }

    // The selected monitor's picture mode picks the slot shown, when it is a gamer slot; then
    // the file stored for that slot.
    function showSelectedSlot() {
        const index = flows.selectedDisplay
        const mode = MCCSMonitorManager.getVCPMode(index)
        const isGamerSlot = mode >= flows.vcpGamerStartIndex
                            && mode < flows.vcpGamerStartIndex + MCCSMonitorManager.gamerSlotCount
        flows.slotShown(index, isGamerSlot ? mode - flows.vcpGamerStartIndex : -1)
    }

    function checkOrbdial() {
        console.info("[Info] checkOrbdial")
        const index = flows.selectedDisplay
        if (MCCSMonitorManager.isSupportOrbdial(index)) {
            flows.checkMonitorIsIdle(() => {
                flows.orbdialConnected = MCCSMonitorManager.getOrbdialStatusInternal(index)
                flows.checkAutoGameMode()
            })
        } else {
            flows.orbdialConnected = false
            flows.checkAutoGameMode()
        }
    }

    function checkAutoGameMode() {
        console.info("[Info] checkAutoGameMode")
        const index = flows.selectedDisplay
        if (!MCCSMonitorManager.isSupportAutoGameMode(index)) {
            Monidesk.isSupportAutoGameMode = false
            Context.unregisterHookFunction(flows.window)
            flows.onMonitorInitialized()
            return
        }
        const model = MCCSMonitorManager.modelName(index)
        Monidesk.isSupportAutoGameMode = true
        Context.registerHookFunction(flows.window)
        VmProgramContext.updateInstalledAppListByModel(model, Context.gameAppSettings, Context.toolAppSettings)
        if (Monidesk.autoGameModeEnabled) {
            // The check's end frees the monitor.
            flows.checkMonitorIsIdle(() => Context.syncColorMode(model))
            if (Context.gameAppSettings.length === 0)
                Monidesk.focusMode = false
        } else {
            flows.onMonitorInitialized()
        }
    }

    function onDisplayInfoCompleted() {
        flows.displayNumber = MCCSMonitorManager.getDisplayNumber()
        for (let i = 0; i < flows.displayNumber; ++i) {
            const info = MCCSMonitorManager.getModelAndPortByIdx(i)
            // The controller's state costs a monitor read: only asked for when it is sent.
            const orbdial = MCCSDataCollection.isActive && MCCSMonitorManager.isSupportOrbdial(i)
                            && MCCSMonitorManager.getOrbdialStatusInternal(i)
            flows.fire(MCCSDataCollection.ACT_MONITOR_CONNECT, String(flows.displayNumber), {
                [MCCSDataCollection.CD_PORT]: flows.field(info, "port"),
                [MCCSDataCollection.CD_MODEL_1]: flows.field(info, "model_1"),
                [MCCSDataCollection.CD_MODEL_2]: orbdial,
                [MCCSDataCollection.CD_MONITOR_INDEX]: flows.field(info, "monitor_index")
            })
        }
        flows.isMonitorScanning = false
        MDialogController.closeDialog(MDialogController.TypeConnectMonitor)
        const supported = flows.getSupportedMonitorCount()
        if (supported === 0) {
            console.debug("[MCCS] Supported monitor not found!")
            flows.monitorErrorPending = false
            MDialogController.openDialog(MDialogController.TypeMonitorNotFound, {})
            Monidesk.autoGameModeEnabled = false
            flows.isMonitorSwitching = false
            flows.checkNewMCCSUpdated()
            return
        }
        if (flows.monitorErrorPending) {
            flows.monitorErrorPending = false
            MDialogController.openDialog(MDialogController.TypeHintMessageDialog, {
                titleText: qsTr("Monitor not responding"),
                text: qsTr("The monitor stopped responding, so it was detected again. Please try once more.")
            })
        }
        flows.slotMemoryChanged(Context.loadImportSettings())
        if (supported === 1) {
            flows.selectedDisplay = flows.getSupportedMonitorIndex()
            Context.setMonitorBusy(true)
            flows.showSelectedSlot()
            flows.checkOrbdial()
        } else {
            flows.checkNewMCCSUpdated()
            flows.isMonitorSwitching = false
        }
    }

    // The user picked the monitor of that index in the list.
    function changeMonitor(index: int) {
        flows.isMonitorSwitching = true
        const model = MCCSMonitorManager.getDisplayModelByIdx(index)
        if (model === "") {
            flows.isMonitorSwitching = false
            return
        }
        console.debug("[Action] user select monitor, index= ", index, model, flows.selectedDisplay)
        ++flows.monitorFlow
        if (index !== flows.selectedDisplay) {
            Context.setMonitorBusy(true)
            if (!MCCSMonitorManager.blinkDisplay(index)) {
                Context.setMonitorBusy(false)
                return
            }
            flows.clearGamerSettings()
        }
        flows.selectedDisplay = index
        flows.showSelectedSlot()
        flows.checkOrbdial()
    }

    // The panel's switch: the shell hook follows it; switched on, the monitor takes the colour
    // mode of what is in front at once.
    function onAutoGameModeSwitched(enabled: bool) {
        if (!enabled) {
            Context.unregisterHookFunction(flows.window)
            return
        }
        Context.registerHookFunction(flows.window)
        const index = flows.selectedDisplay
        if (index >= 0 && MCCSMonitorManager.isSupportAutoGameMode(index))
            Context.syncColorMode(MCCSMonitorManager.modelName(index))
    }

    // --- preview, keep or discard ----------------------------------------------------------

    // The screen asked for a preview of the file (fileModel: the file's model, as read for
    // the request).
    function startPreview(fileName: string, fileModel: string) {
        const dialog = MDialogController.importMCCSConfirmDialog
        dialog.fileName = fileName
        dialog.importMonitorModel = fileModel
        dialog.currentMonitorModel = flows.currentMonitorName
        dialog.choosedMode = flows.currentGamerMode
        if (Monidesk.notShowPreviewNotice()) {
            flows.runPreview(fileName)
            return
        }
        MDialogController.openDialog(MDialogController.TypePreviewNotice, {
            selectedGamer: flows.currentGamerMode + 1,
            fileName: fileName
        })
    }

    function runPreview(fileName: string) {
        MDialogController.openDialog(MDialogController.TypeGeneralWait, {})
        flows.lastGamerMode = flows.currentGamerMode
        Context.setMonitorBusy(true)
        MCCSMonitorManager.preview(fileName, flows.currentGamerMode + flows.vcpGamerStartIndex,
                                   flows.selectedDisplay)
    }

    function onPreviewCompleted() {
        const index = flows.selectedDisplay
        const support = MCCSMonitorManager.isSupportOrbdial(index)
        Context.postLater(flows, support ? 300 : 0, () => {
            let osdSync = false
            if (support) {
                flows.orbdialConnected = MCCSMonitorManager.getOrbdialStatusInternal(index)
                osdSync = MCCSMonitorManager.getSyncOrbdialModeInternal(index)
                const info = MCCSMonitorManager.getModelAndPortByIdx(index)
                flows.fire(MCCSDataCollection.ACT_MONITOR_ORBDIAL, osdSync ? "on" : "off", {
                    [MCCSDataCollection.CD_MODEL_1]: flows.field(info, "model_1"),
                    [MCCSDataCollection.CD_MONITOR_INDEX]: flows.field(info, "monitor_index")
                })
            } else {
                flows.orbdialConnected = false
            }
            MDialogController.closeDialog(MDialogController.TypeGeneralWait)
            MDialogController.openDialog(MDialogController.TypeImportMccsConfirm, {
                orbdialEnable: support && flows.orbdialConnected,
                osdSyncOrbdial: osdSync
            })
        })
    }

    function onConfirmImport(sync: bool) {
        const data = MCCSMonitorManager.getImportedData()
        flows.fire(MCCSDataCollection.ACT_PROFILE_IMPORT_CONFIRM, "", {
            [MCCSDataCollection.CD_MODEL_1]: flows.field(data, "model_1"),
            [MCCSDataCollection.CD_MODEL_2]: flows.field(data, "model_2"),
            [MCCSDataCollection.CD_COLOR_MODE]: flows.field(data, "mode"),
            [MCCSDataCollection.CD_FILE_NAME]: flows.field(data, "filename"),
            [MCCSDataCollection.CD_PROFILE_PARAMS]: flows.field(data, "parameters"),
            [MCCSDataCollection.CD_GAMER]: flows.field(data, "gamer"),
            [MCCSDataCollection.CD_MONITOR_INDEX]: flows.field(data, "monitor_index")
        })
        const index = flows.selectedDisplay
        const slotValue = flows.currentGamerMode + flows.vcpGamerStartIndex
        const fileName = MDialogController.importMCCSConfirmDialog.fileName
        flows.lastGamerMode = flows.currentGamerMode
        MCCSMonitorManager.saveGaming(slotValue, index)
        if (MCCSMonitorManager.isSupportOrbdial(index) && sync)
            MCCSMonitorManager.setOrbdialGamerMode(slotValue, index)
        flows.slotFileStored(index, slotValue, fileName)
        flows.checkMonitorIsIdle(() => Context.setMonitorBusy(false))
    }

    // The previewed values are dropped: the slot's own settings come back.
    function onCancelImport() {
        MCCSMonitorManager.changeVCPMode(flows.lastGamerMode + flows.vcpGamerStartIndex,
                                         flows.selectedDisplay)
        flows.checkMonitorIsIdle(() => Context.setMonitorBusy(false))
    }

    // --- setting files: add and export -----------------------------------------------------

    function onAddFileClicked() {
        flows.fire(MCCSDataCollection.ACT_PROFILE_ADD, "button", {})
        MDialogController.openDialog(MDialogController.TypeAddMccsFile, {parentWindow: flows.window})
    }

    function onAddMccsFile() {
        const dialog = MDialogController.addMccsFileDialog
        Monidesk.setLastImportPath(MDialogController.folderOf(dialog.file))
        Context.addMccs(String(dialog.file))
    }

    // The export holds the monitor from the button until the file is written or the dialog
    // is cancelled, so nothing else talks to it meanwhile.
    function onExportFileClicked() {
        const model = flows.currentMonitorName
        flows.fire(MCCSDataCollection.ACT_PROFILE_EXPORT, "", {[MCCSDataCollection.CD_MODEL_1]: model})
        Context.setMonitorBusy(true)
        MDialogController.exportMccsfileDialog.proposedName = "%1-%2".arg(model).arg(flows.exportFileName)
        MDialogController.openDialog(MDialogController.TypeExportMccsfile, {parentWindow: flows.window})
    }

    function onConfirmExport() {
        const dialog = MDialogController.exportMccsfileDialog
        const folder = MDialogController.folderOf(dialog.file)
        Monidesk.setLastExportPath(folder)
        const name = Context.urlFileName(dialog.file, false)
        MCCSMonitorManager.exportMCCS(flows.getFolderPath(folder) + "/" + name, flows.selectedDisplay)
        const data = MCCSMonitorManager.getExportedData()
        if (flows.field(data, "filename") !== undefined) {
            flows.fire(MCCSDataCollection.ACT_PROFILE_EXPORT_CONFIRM, "", {
                [MCCSDataCollection.CD_MODEL_1]: flows.field(data, "model_1"),
                [MCCSDataCollection.CD_COLOR_MODE]: flows.field(data, "mode"),
                [MCCSDataCollection.CD_FILE_NAME]: flows.field(data, "filename"),
                [MCCSDataCollection.CD_PROFILE_PARAMS]: flows.field(data, "parameters")
            })
        }
        flows.exportNameCleared()
        Context.setMonitorBusy(false)
    }

    function onCancelExport() {
        flows.exportNameCleared()
        Context.setMonitorBusy(false)
    }

    // --- what the flows listen to ----------------------------------------------------------

    readonly property list<QtObject> listeners: [
        Connections {
            target: MDialogController

            function onStartConnectMonitor() {
                flows.refreshMonitorList()
            }

            function onConfirmPreview(fileName: string) {
                flows.runPreview(fileName)
            }

            function onCancelPreview() {
                Context.setMonitorBusy(false)
            }

            function onConfirmImport(syncOrbdial: bool) {
                flows.onConfirmImport(syncOrbdial)
            }

            function onCancelImport() {
                flows.onCancelImport()
            }

            function onAddMccsFile() {
                flows.onAddMccsFile()
            }

            function onConfirmExport() {
                flows.onConfirmExport()
            }

            function onCancelExport() {
                flows.onCancelExport()
            }

            // A program file the user picked: its colour mode is asked for.
            function onAddExeFileByUser() {
                const dialog = MDialogController.selectExeFileDialog
                MDialogController.openDialog(MDialogController.TypeGameModeColorModeDialog, {
                    currentMonitorIndex: flows.selectedDisplay,
                    type: Monidesk.ColorModeDialogType.CreateByUser,
                    appType: dialog.appType,
                    executableUrl: dialog.file
                })
            }

            function onDeleteAppSetting(executable: string, modelName: string) {
                console.info("[Action] user delete app setting: ", executable, modelName)
                Context.deleteAppSetting(executable, modelName)
            }
        },

        Connections {
            target: MCCSMonitorManager

            function onDisplayInfoCompleted() {
                flows.onDisplayInfoCompleted()
            }

            function onDisplayInfoFailed() {
                if (flows.getSupportedMonitorCount() > 0)
                    return
                console.debug("[MCCS] Supported monitor not found!")
                MDialogController.openDialog(MDialogController.TypeMonitorNotFound, {})
            }

            function onPreviewCompleted() {
                flows.onPreviewCompleted()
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
                flows.monitorErrorPending = true
                flows.refreshMonitorList()
            }

            // The file, not the monitor: the user learns which file it was.
            function onExportFileFailed(filePath: string) {
                MDialogController.openDialog(MDialogController.TypeHintMessageDialog, {
                    titleText: qsTr("Export failed"),
                    // (A left-to-right mark keeps a path's leading "/" in place in right-to-left
                    // languages.)
                    text: qsTr("The file could not be written:\n%1").arg("\u200E" + filePath)
                })
            }

            function onSetColorModeCompleted() {
                Context.removeSetting("ui/lastAction")
                flows.checkMonitorIsIdle(() => {
                    console.info("[Info] onSetColorModeCompleted")
                    Context.setMonitorBusy(false)
                    flows.isMonitorSwitching = false
                })
            }

            // The controller answered the reconnect button.
            function onOrbdialConnected(connected: bool) {
                flows.orbdialConnected = connected
            }
        },

        Connections {
            target: Context

            function onCheckForegroundAppCompleted() {
                flows.isMonitorSwitching = false
            }

            // Auto game mode switched the monitor's colour mode.
            function onColorModeChanged(monitorModel, colorMode) {
                Context.showToast("%1 %2".arg(qsTr("Mode :"))
                                  .arg(Monidesk.printColorModeName(MCCSMonitorManager.colorModeNameMapping(colorMode))))
            }

            // A linked game started or ended; how long it ran is not sent.
            function onGameAppStatusChanged(colorMode, fileName, duration, start) {
                flows.fire(start ? MCCSDataCollection.ACT_GAME_LAUNCH : MCCSDataCollection.ACT_GAME_EXIT, "", {
                    [MCCSDataCollection.CD_MODEL_1]: flows.currentMonitorName,
                    [MCCSDataCollection.CD_COLOR_MODE]: MCCSMonitorManager.colorModeNameMapping(colorMode),
                    [MCCSDataCollection.CD_EXECUTABLE]: fileName
                })
            }

            function onDisplayResolutionChanged() {
                MDialogController.closeDialog(MDialogController.TypeMonitorNotFound)
                Context.postLater(flows, 3000, () => flows.refreshMonitorList())
            }
        },

        // Installed programs came or went: which of them are linked for the monitor is worked out
        // afresh.
        Connections {
            target: VmProgramContext

            function onAllAppsChanged() {
                if (!Monidesk.isSupportAutoGameMode || flows.selectedDisplay < 0)
                    return
                VmProgramContext.updateInstalledAppListByModel(MCCSMonitorManager.modelName(flows.selectedDisplay),
                                                               Context.gameAppSettings, Context.toolAppSettings)
            }
        }
    ]
}
