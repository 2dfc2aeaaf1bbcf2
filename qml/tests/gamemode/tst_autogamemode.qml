import QtQuick
import QtQuick.Window
import QtTest
import Mccs
import Mccs.Controls
import VmProgram
import PrismlaneTest

// The auto-game-mode windows as a user works them, with the mouse and the keyboard: linking a
// detected game or a program file, choosing and changing its colour mode, unlinking and
// reconnecting, the desktop colour mode, and the game then started on the simulated desktop
// switching the simulated monitor (interface, Context, auto game mode, monitor).
GameModeCase {
    id: testCase
    name: "AutoGameMode"

    SignalSpy {
        id: added
        target: MDialogController
        signalName: "addExeFileByUser"
    }

    SignalSpy {
        id: deletions
        target: MDialogController
        signalName: "deleteAppSetting"
    }

    // The panel as the main window shows it below the main screen.
    Component {
        id: panelWindow
        Window {
            property alias panel: panel
            width: 377
            height: 210
            color: "black"
            LayoutMirroring.enabled: Context.isRTLLayout
            LayoutMirroring.childrenInherit: true
            MGameModePanel {
                id: panel
                currentMonitorIndex: 0
            }
        }
    }

    // An entry linked by hand: a program file of this test for the model (or another one).
    function link(path: string, appType: string, mode: string, model: string) {
        Context.addNewAppSetting({modelName: model || testCase.model, colorMode: mode, appType: appType,
                                  executable: path, ignoreExeFullPath: false})
    }

    function test_addGameFromCatalogue() {
        const settings = testCase.openSettings()
        compare(testCase.tiles(settings, true).length, 0)
        verify(findChild(testCase.section(settings, true), "emptyHint").visible)
        const apps = testCase.pickFromList(settings, true, "Overwatch")
        const picker = testCase.window(MDialogController.TypeGameModeColorModeDialog)
        compare(picker.type, Monidesk.ColorModeDialogType.Create)
        compare(picker.modelName, testCase.model)
        testCase.chooseMode("FPS1")
        // Saving a new link closes "Add Application Sync" too.
        testCase.closed(MDialogController.TypeGameModeInstalledAppsDialog)

        compare(Context.gameAppSettings.length, 1)
        const entry = Context.gameAppSettings[0]
        compare(entry.monitorModel, testCase.model)
        compare(entry.displayName, "Overwatch")
        compare(entry.appType, "game")
        compare(MCCSMonitorManager.colorModeNameMapping(entry.colorMode), "FPS1")
        tryCompare(testCase.tiles(settings, true), "length", 1)
        verify(!findChild(testCase.section(settings, true), "emptyHint").visible)
        verify(findChild(settings.contentItem, "focusModeSwitch").enabled)

        // The game linked once cannot be linked again from the list: it carries the mark.
        settings.requestActivate()
        tryVerify(() => settings.active)
        mouseClick(testCase.addTile(settings, true))
        const again = testCase.window(MDialogController.TypeGameModeInstalledAppsDialog)
        const row = testCase.appRow(again, "Overwatch")
        tryVerify(() => row.modelData.hasSelected)
        verify(findChild(row, "linkedMark").visible)
        // The program has no icon to give: its first letter stands in.
        const icon = findChild(row, "icon")
        tryVerify(() => findChild(icon, "image").status !== Image.Loading)
        verify(findChild(icon, "placeholder").visible)
        mouseClick(row)
        wait(0)
        verify(!MDialogController.getDialog(MDialogController.TypeGameModeColorModeDialog).isOpened)
        mouseClick(findChild(again.contentItem, "closeButton"))
        testCase.closed(MDialogController.TypeGameModeInstalledAppsDialog)

        // The whole road: the game comes to the front, the monitor switches to its mode.
        compare(TestSupport.pictureMode(0), testCase.codes.Standard)
        const game = TestSupport.startProgram(testCase.gamePath, "Overwatch")
        testCase.settle(() => Context.isGameRunning === true, "isGameRunning true")
        testCase.settle(() => TestSupport.pictureMode(0) === testCase.codes.FPS1, "the monitor switches to FPS1")
        TestSupport.endProgram(game)
        testCase.settle(() => Context.isGameRunning === false, "isGameRunning false")
    }

    // "More Applications": the executable dialog opens for the tab's type; a program file of
    // this platform (executable, without ".exe") is taken, and comes back as a colour-mode
    // window of its own kind, which the monitor flows open for the selected monitor.
    function test_addProgramFile() {
        const settings = testCase.openSettings()
        mouseClick(testCase.addTile(settings, false))
        const apps = testCase.window(MDialogController.TypeGameModeInstalledAppsDialog)
        compare(apps.currentType, "tool")
        mouseClick(findChild(apps.contentItem, "moreButton"))
        const exe = MDialogController.selectExeFileDialog
        tryVerify(() => exe.visible, 5000, "the executable dialog opens")
        // Over the window whose button opened it.
        compare(exe.parentWindow, apps)
        verify(exe.isNewApp)
        compare(exe.appType, "tool")
        MDialogController.closeDialog(MDialogController.TypeSelectExeFileDialog)
        tryVerify(() => !exe.visible)

        // A program of this platform: executable, without ".exe".
        const path = TestSupport.makeProgramFile("sketchpad", true)
        verify(Context.isExecutableFile(Context.urlFromLocalFile(path)))
        added.clear()
        exe.file = Context.urlFromLocalFile(path)
        exe.accepted()
        compare(added.count, 1)
        verify(!MDialogController.isDialogVisible(MDialogController.TypeHintMessageDialog))
        // The keyboard: Space picks Movie, Return on Save saves.
        const picker = testCase.window(MDialogController.TypeGameModeColorModeDialog)
        compare(picker.type, Monidesk.ColorModeDialogType.CreateByUser)
        compare(picker.currentMonitorIndex, 0)
        compare(picker.appType, "tool")
        compare(String(picker.executableUrl), String(Context.urlFromLocalFile(path)))
        tryVerify(() => picker.active)
        const movie = findChild(picker.contentItem, "mode_Movie")
        verify(movie)
        movie.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        verify(movie.checked)
        findChild(picker.contentItem, "saveButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        testCase.closed(MDialogController.TypeGameModeColorModeDialog)
        testCase.closed(MDialogController.TypeGameModeInstalledAppsDialog)

        compare(Context.toolAppSettings.length, 1)
        const entry = Context.toolAppSettings[0]
        compare(entry.executable.toLowerCase(), path.toLowerCase())
        compare(entry.appType, "tool")
        verify(!entry.ignoreExeFullPath)
        compare(MCCSMonitorManager.colorModeNameMapping(entry.colorMode), "Movie")
        tryCompare(testCase.tiles(settings, false), "length", 1)

        const tool = TestSupport.startProgram(path, "Sketchpad")
        testCase.settle(() => TestSupport.pictureMode(0) === testCase.codes.Movie, "the monitor switches to Movie")
        TestSupport.endProgram(tool)
    }

    // A click on a tile changes the mode: the window starts on the entry's mode.
    function test_changeMode() {
        const path = TestSupport.makeProgramFile("racer", true)
        testCase.link(path, "game", "Gamer2")
        const settings = testCase.openSettings()
        const tile = testCase.tiles(settings, true)[0]
        mouseMove(tile)
        tryVerify(() => findChild(tile, "hoverLayer").visible)
        compare(findChild(tile, "modeName").text, Monidesk.printColorModeName("Gamer2"))
        mouseClick(tile)
        const picker = testCase.window(MDialogController.TypeGameModeColorModeDialog)
        compare(picker.type, Monidesk.ColorModeDialogType.Edit)
        verify(findChild(picker.contentItem, "mode_Gamer2").checked)
        testCase.chooseMode("FPS3")
        compare(Context.gameAppSettings.length, 1)
        compare(MCCSMonitorManager.colorModeNameMapping(Context.gameAppSettings[0].colorMode), "FPS3")

        // Cancel keeps the mode.
        mouseClick(testCase.tiles(settings, true)[0])
        const second = testCase.window(MDialogController.TypeGameModeColorModeDialog)
        mouseClick(findChild(second.contentItem, "mode_Movie"))
        mouseClick(findChild(second.contentItem, "cancelButton"))
        testCase.closed(MDialogController.TypeGameModeColorModeDialog)
        compare(MCCSMonitorManager.colorModeNameMapping(Context.gameAppSettings[0].colorMode), "FPS3")
    }

    // Unlinking: the edit button, the right-click menu and the Delete key each ask for the
    // confirmation with the entry; the last game gone turns focus mode off.
    function test_unlink_data() {
        return [{tag: "edit button", way: "edit"}, {tag: "menu", way: "menu"}, {tag: "delete key", way: "key"}]
    }

    function test_unlink(data) {
        const path = TestSupport.makeProgramFile("racer", true)
        testCase.link(path, "game", "FPS2")
        Monidesk.focusMode = true
        const settings = testCase.openSettings()
        const focusSwitch = findChild(settings.contentItem, "focusModeSwitch")
        verify(focusSwitch.enabled)
        verify(focusSwitch.checked)
        const tile = testCase.tiles(settings, true)[0]
        const unlink = findChild(tile, "unlinkButton")
        verify(!unlink.visible)
        if (data.way === "edit") {
            mouseClick(findChild(testCase.section(settings, true), "editButton"))
            verify(settings.settingsList.isEditMode)
            verify(unlink.visible)
            // In edit mode a tile shows no mode and opens nothing.
            mouseMove(tile)
            verify(!findChild(tile, "hoverLayer").visible)
            mouseClick(unlink)
        } else if (data.way === "menu") {
            mouseClick(tile, tile.width / 2, tile.height / 2, Qt.RightButton)
            const menu = findChild(settings.settingsList, "tileMenu")
            tryVerify(() => menu.opened)
            mouseClick(findChild(settings.settingsList, "deleteItem"))
            tryVerify(() => !menu.visible)
        } else {
            tile.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Delete)
        }
        const confirm = testCase.window(MDialogController.TypeDeleteAppSettingConfirmDialog)
        compare(confirm.executable.toLowerCase(), path.toLowerCase())
        compare(confirm.modelName, testCase.model)
        compare(confirm.fileName, Context.gameAppSettings[0].fileName)
        compare(confirm.appType, "game")
        verify(!MDialogController.getDialog(MDialogController.TypeGameModeColorModeDialog).isOpened)
        const executable = confirm.executable

        // Cancel in the confirmation leaves edit mode; OK asks for the deletion, which the
        // monitor flows do through Context.
        mouseClick(confirm.rightButton)
        testCase.closed(MDialogController.TypeDeleteAppSettingConfirmDialog)
        verify(!settings.settingsList.isEditMode)
        MDialogController.openDialog(MDialogController.TypeDeleteAppSettingConfirmDialog, {
            executable: executable, modelName: testCase.model, appType: "game"
        })
        deletions.clear()
        mouseClick(testCase.window(MDialogController.TypeDeleteAppSettingConfirmDialog).leftButton)
        compare(deletions.count, 1)
        compare(deletions.signalArguments[0][0], executable)
        compare(deletions.signalArguments[0][1], testCase.model)
        tryCompare(testCase.tiles(settings, true), "length", 0)
        verify(!focusSwitch.enabled)
        verify(!Monidesk.focusMode)
        verify(!focusSwitch.checked)
    }

    // Edit mode ends with a click on free space and with an add tile.
    function test_leaveEditMode() {
        const settings = testCase.openSettings()
        const list = settings.settingsList
        mouseClick(findChild(testCase.section(settings, false), "editButton"))
        verify(list.isEditMode)
        mouseClick(list, list.width / 2, list.height - 20)
        verify(!list.isEditMode)
        mouseClick(findChild(testCase.section(settings, true), "editButton"))
        verify(list.isEditMode)
        mouseClick(testCase.addTile(settings, true))
        verify(!list.isEditMode)
        testCase.window(MDialogController.TypeGameModeInstalledAppsDialog)
    }

    // A program file that went: the link-break mark reconnects; a click on a tool tile does
    // too, on a game tile nothing.
    function test_reconnect_data() {
        return [{tag: "tool", appType: "tool", clickReconnects: true},
                {tag: "game", appType: "game", clickReconnects: false}]
    }

    function test_reconnect(data) {
        const path = TestSupport.makeProgramFile("gone", true)
        testCase.link(path, data.appType, "FPS1")
        verify(TestSupport.removeFile(path))
        Context.loadAppSettings()
        const settings = testCase.openSettings()
        const tile = testCase.tiles(settings, data.appType === "game")[0]
        verify(!tile.entry.appExist)
        const mark = findChild(tile, "reconnectButton")
        verify(mark.visible)
        mouseMove(tile)
        tryVerify(() => findChild(tile, "hoverLayer").visible)
        verify(!findChild(tile, "modeName").visible)

        mouseClick(mark)
        const reconnect = testCase.window(MDialogController.TypeReconnectAppDialog)
        compare(reconnect.oldAppSetting.executable.toLowerCase(), path.toLowerCase())
        MDialogController.closeDialog(MDialogController.TypeReconnectAppDialog)
        testCase.closed(MDialogController.TypeReconnectAppDialog)

        // (Dialogs open at once: a dialog not open after the click was not asked for.)
        mouseClick(tile, 8, 8)
        if (data.clickReconnects)
            testCase.window(MDialogController.TypeReconnectAppDialog)
        else
            verify(!MDialogController.getDialog(MDialogController.TypeReconnectAppDialog).isOpened)
        verify(!MDialogController.getDialog(MDialogController.TypeGameModeColorModeDialog).isOpened)
    }

    // "OFF" leaves the monitor alone; a mode switches the model's monitors at once.
    function test_desktopColorMode() {
        const settings = testCase.openSettings()
        const box = findChild(settings.contentItem, "desktopModeBox")
        compare(box.currentIndex, 0)
        compare(box.displayText, Monidesk.printColorModeName("OFF"))
        const fps1 = settings.desktopModes.findIndex((m) => m.name === "FPS1")
        verify(fps1 > 0)

        box.forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < fps1; ++i)
            keyClick(Qt.Key_Down)
        compare(box.currentIndex, fps1)
        compare(Context.desktopColorMode, MCCSMonitorManager.colorModeMapping("FPS1"))
        compare(Number(Context.setting("desktopColorMode", -1)), MCCSMonitorManager.colorModeMapping("FPS1"))
        testCase.settle(() => TestSupport.pictureMode(0) === testCase.codes.FPS1, "the monitor switches to FPS1")

        // Back to "OFF" with the mouse: stored, the monitor keeps FPS1.
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        // The list opens on the current entry: up to the first with the wheel.
        const view = box.popup.contentItem
        mouseWheel(view, view.width / 2, view.height / 2, 0, 360)
        tryVerify(() => view.atYBeginning)
        const off = findChild(view, "comboItem0")
        verify(off, "the first entry of the list")
        mouseClick(off)
        tryVerify(() => !box.popup.visible)
        compare(box.currentIndex, 0)
        compare(Context.desktopColorMode, 9)
        compare(Number(Context.setting("desktopColorMode", -1)), 9)
        wait(0)
        compare(TestSupport.pictureMode(0), testCase.codes.FPS1)

        // A window opened again shows what is stored.
        mouseClick(findChild(settings.contentItem, "closeButton"))
        testCase.closed(MDialogController.TypeGameModeSettingsDialog)
        Context.desktopColorMode = MCCSMonitorManager.colorModeMapping("Gamer1")
        const again = testCase.openSettings()
        compare(findChild(again.contentItem, "desktopModeBox").displayText, Monidesk.printColorModeName("Gamer1"))
    }

    // Entries of another model are neither shown nor marked for this one.
    function test_otherModel() {
        const path = TestSupport.makeProgramFile("racer", true)
        testCase.link(path, "game", "FPS1", "KX251X+")
        testCase.link(testCase.toolPath, "tool", "Movie", "KX251X+")
        compare(Context.gameAppSettings.length, 1)
        const settings = testCase.openSettings()
        compare(testCase.tiles(settings, true).length, 0)
        compare(testCase.tiles(settings, false).length, 0)
        VmProgramContext.updateInstalledAppListByModel(testCase.model, Context.gameAppSettings, Context.toolAppSettings)
        mouseClick(testCase.addTile(settings, false))
        const apps = testCase.window(MDialogController.TypeGameModeInstalledAppsDialog)
        const row = testCase.appRow(apps, "Notepad")
        verify(!row.modelData.hasSelected)
        VmProgramContext.updateInstalledAppListByModel("KX251X+", Context.gameAppSettings, Context.toolAppSettings)
        tryVerify(() => testCase.appRow(apps, "Notepad").modelData.hasSelected)
    }

    // With focus mode on and a game in front the other applications are paused.
    function test_othersPaused() {
        const path = TestSupport.makeProgramFile("racer", true)
        testCase.link(path, "game", "FPS1")
        const settings = testCase.openSettings()
        const title = findChild(testCase.section(settings, false), "sectionTitle")
        const plain = qsTranslate("MGameModeSettingsList", "Other Applications Sync")
        compare(title.text, plain)
        mouseClick(findChild(settings.contentItem, "focusModeSwitch"))
        verify(Monidesk.focusMode)
        const game = TestSupport.startProgram(path, "Racer")
        testCase.settle(() => Context.isGameRunning === true, "isGameRunning true")
        compare(title.text, "%1 (%2)".arg(plain).arg(qsTranslate("MGameModeSettingsList", "Paused")))
        TestSupport.endProgram(game)
        testCase.settle(() => Context.isGameRunning === false, "isGameRunning false")
        compare(title.text, plain)
    }

    // The tabs of "Add Application Sync", by mouse and by keyboard.
    function test_installedAppsTabs() {
        MDialogController.openDialog(MDialogController.TypeGameModeInstalledAppsDialog,
                                     {currentMonitorIndex: 0, isGameAppList: false})
        const apps = testCase.window(MDialogController.TypeGameModeInstalledAppsDialog)
        tryVerify(() => apps.active)
        compare(apps.currentType, "tool")
        verify(testCase.appRow(apps, "Notepad"))
        mouseClick(findChild(apps.contentItem, "gameTab"))
        compare(apps.currentType, "game")
        verify(testCase.appRow(apps, "Overwatch"))
        findChild(apps.contentItem, "toolTab").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(apps.currentType, "tool")
        // Return on the list opens the colour-mode window for the current application.
        const list = findChild(apps.contentItem, "appList")
        list.forceActiveFocus(Qt.TabFocusReason)
        list.currentIndex = 0
        keyClick(Qt.Key_Return)
        const picker = testCase.window(MDialogController.TypeGameModeColorModeDialog)
        compare(picker.appType, "tool")
        compare(picker.selectedItem.displayName, "Notepad")
    }

    // The settings window's close button also closes the colour-mode window.
    function test_closeSettings() {
        const path = TestSupport.makeProgramFile("racer", true)
        testCase.link(path, "game", "FPS1")
        const settings = testCase.openSettings()
        let closedSignals = 0
        settings.closeClicked.connect(() => ++closedSignals)
        mouseClick(testCase.tiles(settings, true)[0])
        testCase.window(MDialogController.TypeGameModeColorModeDialog)
        mouseClick(findChild(settings.contentItem, "closeButton"))
        testCase.closed(MDialogController.TypeGameModeSettingsDialog)
        testCase.closed(MDialogController.TypeGameModeColorModeDialog)
        compare(closedSignals, 1)
    }

    // The panel's switches store their setting and say so; its button opens the settings.
    function test_panel() {
        const w = createTemporaryObject(panelWindow, null)
        w.show()
        tryVerify(() => w.visible)
        waitForRendering(w.contentItem)
        const panel = w.panel
        const auto = findChild(panel, "autoGameModeSwitch")
        const focus = findChild(panel, "focusModeSwitch")
        verify(auto.checked)
        verify(!focus.enabled)
        const changes = []
        panel.autoGameModeEnableChanged.connect((on) => changes.push(on))
        mouseClick(auto)
        verify(!Monidesk.autoGameModeEnabled)
        compare(changes, [false])
        mouseClick(auto)
        verify(Monidesk.autoGameModeEnabled)
        compare(changes, [false, true])

        testCase.link(TestSupport.makeProgramFile("racer", true), "game", "FPS1")
        verify(focus.enabled)
        mouseClick(focus)
        verify(Monidesk.focusMode)
        mouseClick(findChild(panel, "applicationSyncButton"))
        const settings = testCase.window(MDialogController.TypeGameModeSettingsDialog)
        compare(settings.currentMonitorIndex, 0)
        compare(settings.modelName, testCase.model)
    }

    function shoot(window, name: string) {
        tryVerify(() => window.visible)
        waitForRendering(window.contentItem)
        const path = TestSupport.grab(window, name)
        verify(path !== "", "picture " + name)
        console.info("[Screenshot]", path)
    }

    // The windows as pictures in the build folder: a game and a tool linked, one tool whose
    // program went, the list in edit mode, both tabs, the colour-mode window and the panel.
    function test_screenshots() {
        // Program files on the simulated drive, named as Windows names them.
        TestSupport.addStartMenuProgram("Racer", "C:/Games/Racer/Racer.exe")
        testCase.link("C:/Games/Racer/Racer.exe", "game", "FPS1")
        testCase.link(testCase.toolPath, "tool", "Movie")
        const gone = TestSupport.makeProgramFile("Sketchpad", true)
        testCase.link(gone, "tool", "Gamer1")
        verify(TestSupport.removeFile(gone))
        Context.loadAppSettings()
        VmProgramContext.updateInstalledAppListByModel(testCase.model, Context.gameAppSettings, Context.toolAppSettings)

        const settings = testCase.openSettings()
        testCase.shoot(settings, "gamemode-settings")
        const tile = testCase.tiles(settings, true)[0]
        mouseMove(tile)
        tryVerify(() => findChild(tile, "hoverLayer").visible)
        testCase.shoot(settings, "gamemode-settings-hover")
        mouseClick(findChild(testCase.section(settings, true), "editButton"))
        testCase.shoot(settings, "gamemode-settings-edit")
        mouseClick(findChild(testCase.section(settings, true), "editButton"))

        mouseClick(testCase.addTile(settings, true))
        const apps = testCase.window(MDialogController.TypeGameModeInstalledAppsDialog)
        testCase.shoot(apps, "gamemode-add-games")
        mouseClick(findChild(apps.contentItem, "toolTab"))
        testCase.shoot(apps, "gamemode-add-tools")
        mouseClick(findChild(apps.contentItem, "gameTab"))
        mouseClick(testCase.appRow(apps, "Overwatch"))
        const picker = testCase.window(MDialogController.TypeGameModeColorModeDialog)
        testCase.shoot(picker, "gamemode-colormode")
        mouseClick(findChild(picker.contentItem, "cancelButton"))
        testCase.closed(MDialogController.TypeGameModeColorModeDialog)

        const w = createTemporaryObject(panelWindow, null)
        w.show()
        testCase.shoot(w, "gamemode-panel")
    }
}
