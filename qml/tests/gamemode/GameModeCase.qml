import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import VmProgram
import PrismlaneTest

// What the auto-game-mode tests share: one KX271K on a fresh simulated computer with an
// installed game (Overwatch, through its launcher) and an installed tool (Notepad, in the
// start menu), the catalogue scanned, no entries, the monitor flows of the main window
// (MMonitorFlows), which detect the monitor, select it and turn auto game mode on for its
// model, and the ways a user works the windows.
TestCase {
    id: testCase
    when: windowShown

    readonly property string model: "KX271K"
    readonly property string gamePath: "C:/Games/Overwatch/Overwatch.exe"
    readonly property string toolPath: "C:/Windows/notepad.exe"
    // Picture-mode codes of the model's colour modes.
    readonly property var codes: ({Standard: 0x00, FPS1: 0x15, FPS2: 0x16, FPS3: 0x1B, Gamer1: 0x18,
                                   Gamer2: 0x19, Gamer3: 0x1A, Movie: 0x03})
    // The flows of this test, made afresh for each.
    property MMonitorFlows flows: null

    Component {
        id: flowsComponent
        MMonitorFlows {}
    }

    SignalSpy {
        id: enumerations
        target: MCCSMonitorManager
        signalName: "displayInfoCompleted"
    }

    SignalSpy {
        id: foregroundChecks
        target: Context
        signalName: "checkForegroundAppCompleted"
    }

    function init() {
        // The executable dialog keeps what it was last asked for: every test starts afresh.
        const exe = MDialogController.selectExeFileDialog
        exe.isNewApp = true
        exe.oldAppSetting = null
        exe.appType = ""
        TestSupport.clearSettings()
        TestSupport.resetWorld()
        TestSupport.removeSettingFiles()
        Context.loadAppSettings()
        Context.desktopColorMode = 9
        Monidesk.focusMode = false
        Monidesk.autoGameModeEnabled = true
        TestSupport.addMonitor(testCase.model, "4b11")
        TestSupport.addInstalledGame("Overwatch", testCase.gamePath)
        TestSupport.addStartMenuProgram("Notepad", testCase.toolPath)
        verify(TestSupport.scanPrograms())
        compare(VmProgramContext.gameApps.length, 1)
        compare(VmProgramContext.toolApps.length, 1)
        // The monitor detected at start, selected, and auto game mode on for its model.
        testCase.flows = createTemporaryObject(flowsComponent, testCase)
        enumerations.clear()
        foregroundChecks.clear()
        testCase.flows.initMonitor()
        testCase.settle(() => enumerations.count > 0, "the monitors are enumerated")
        compare(MCCSMonitorManager.getDisplayNumber(), 1)
        testCase.settle(() => foregroundChecks.count > 0, "the foreground check ends")
        compare(testCase.flows.selectedDisplay, 0)
        verify(Monidesk.isSupportAutoGameMode)
        tryVerify(() => !Context.monitorBusy, 5000, "the monitor is free")
    }

    function cleanup() {
        for (const type of [MDialogController.TypeGameModeColorModeDialog,
                            MDialogController.TypeGameModeInstalledAppsDialog,
                            MDialogController.TypeGameModeSettingsDialog,
                            MDialogController.TypeDeleteAppSettingConfirmDialog,
                            MDialogController.TypeReconnectAppDialog,
                            MDialogController.TypeHintMessageDialog,
                            MDialogController.TypeSelectExeFileDialog])
            MDialogController.closeDialog(type)
        Context.unregisterHookFunction(testCase.flows.window)
        Context.resetMonitorModel()
        wait(0)
    }

    // Waits for a condition while the program's clock moves on, so its delayed checks run.
    function settle(condition, message: string) {
        tryVerify(() => {
            if (condition())
                return true
            TestSupport.advance(250)
            return false
        }, 10000, message)
    }

    function window(type) {
        const l = MDialogController.getDialog(type)
        verify(l, "dialog " + type)
        tryVerify(() => l.isOpened || (l.window !== null && l.window.visible), 5000, "dialog " + type + " opens")
        return l.item
    }

    function closed(type) {
        const l = MDialogController.getDialog(type)
        tryVerify(() => !l.isOpened, 5000, "dialog " + type + " closes")
    }

    function openSettings() {
        MDialogController.openDialog(MDialogController.TypeGameModeSettingsDialog, {currentMonitorIndex: 0})
        const w = testCase.window(MDialogController.TypeGameModeSettingsDialog)
        tryVerify(() => w.active)
        // Clicks land only once the window is laid out and drawn.
        waitForRendering(w.contentItem)
        return w
    }

    function section(settings, isGame) {
        return findChild(settings.settingsList, isGame ? "gameSection" : "toolSection")
    }

    function tiles(settings, isGame) {
        const grid = findChild(testCase.section(settings, isGame), "grid")
        const shown = []
        for (let i = 0; i < grid.children.length; ++i) {
            if (grid.children[i].objectName === "tile")
                shown.push(grid.children[i])
        }
        return shown
    }

    // The add tile of a section, then the application of that name in "Add Application Sync".
    // The section's "+" tile, once the grid has put every tile in its place: a tile just added
    // lies over it until then, and would take the click.
    function addTile(settings, isGame) {
        const section = testCase.section(settings, isGame)
        const grid = findChild(section, "grid")
        tryVerify(() => !isPolishScheduled(grid), 5000, "the tiles are in place")
        const add = findChild(section, "addTile")
        tryVerify(() => add.visible && add.width > 0)
        return add
    }

    function pickFromList(settings, isGame, name) {
        mouseClick(testCase.addTile(settings, isGame))
        const apps = testCase.window(MDialogController.TypeGameModeInstalledAppsDialog)
        tryVerify(() => apps.active)
        compare(apps.currentType, isGame ? "game" : "tool")
        const row = testCase.appRow(apps, name)
        mouseClick(row)
        return apps
    }

    function appRow(apps, name) {
        const list = findChild(apps.contentItem, "appList")
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const r = list.contentItem.children[i]
            if (r.objectName === "appRow" && r.modelData.displayName === name)
                return r
        }
        fail("no application " + name)
    }

    // In the open colour-mode window: the mode, then Save.
    function chooseMode(mode) {
        const picker = testCase.window(MDialogController.TypeGameModeColorModeDialog)
        tryVerify(() => picker.active)
        mouseClick(findChild(picker.contentItem, "mode_" + mode))
        mouseClick(findChild(picker.contentItem, "saveButton"))
        testCase.closed(MDialogController.TypeGameModeColorModeDialog)
    }
}
