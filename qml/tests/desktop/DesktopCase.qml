import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// What the desktop tests share: the program's window on a 1366 x 768 X screen under a window
// manager, past the start-up questions, with a KX271K that has auto game mode (so the panel shows
// below the main screen); the X server's view of the windows; pictures of the whole screen.
TestCase {
    id: testCase
    when: windowShown

    property var window: null
    // How long the window manager may take over a change, on a machine as loaded as CI's
    // (three builds and their tests side by side); a change it makes comes much sooner.
    readonly property int wmWait: 20000

    // The monitor detections that ended.
    readonly property alias detections: detections

    SignalSpy {
        id: detections
        target: MCCSMonitorManager
        signalName: "displayInfoCompleted"
    }

    function init() {
        TestSupport.clearSettings()
        TestSupport.resetWorld()
        TestSupport.clearSettingFiles()
        Context.setSetting("eulaVersion", 1)
        // No update check: nothing here is about one.
        Context.setSetting("ota/autoUpdate", false)
        Context.membership = Context.MemberGuest
        Context.setMonitorBusy(false)
        Monidesk.autoGameModeEnabled = true
        Monidesk.showGameModeWindow = true
        // The executable dialog keeps what it was last asked for: every test starts afresh.
        MDialogController.selectExeFileDialog.isNewApp = true
        MDialogController.selectExeFileDialog.oldAppSetting = null
        // So does the log dialog its folder: every test starts where a new program does.
        MDialogController.saveLogDialog.lastFolder = ""
    }

    function cleanup() {
        // The mouse button up, whatever a test that failed left.
        TestSupport.mouseButtonThroughX(false)
        MDialogController.vmGdprContext = null
        MDialogController.closeCallback = null
        for (let type = 0; type <= MDialogController.TypeExportLogDialog; ++type)
            MDialogController.closeDialog(type)
        if (testCase.window) {
            testCase.window.destroy()
            testCase.window = null
        }
        tryVerify(() => !MDialogController.isDialogShowing)
        verify(TestSupport.removePanels(), "the panels go")
        verify(TestSupport.stopTrayHost(), "the notification area goes")
        Context.resetMonitorModel()
        Context.setMonitorBusy(false)
        wait(0)
    }

    // The window manager shows the window, normal and active.
    function waitShown(w, message: string) {
        tryVerify(() => TestSupport.x11Window(w).state === "normal" && TestSupport.x11Window(w).viewable,
                  testCase.wmWait, message)
        tryVerify(() => w.active, testCase.wmWait, message + ": active")
    }

    // Minimised as the window manager has it (iconic, hidden), and as Qt has it (no longer
    // active).
    function isMinimised(w): bool {
        const x = TestSupport.x11Window(w)
        return x.state === "iconic" && x.hidden && !x.viewable && w.visibility === Window.Minimized
               && !w.active
    }

    // Out of sight and out of the task bar: hidden, the window manager no longer has it.
    function isHidden(w): bool {
        const x = TestSupport.x11Window(w)
        return !w.visible && !x.viewable && x.state !== "normal" && x.state !== "iconic"
    }

    // Waits for a condition while the program's clock moves on, so its delayed steps run.
    function settle(condition, message: string) {
        tryVerify(() => {
            if (condition())
                return true
            TestSupport.advance(250)
            return false
        }, 10000, message)
    }

    // The program's window with one KX271K, made and not yet shown; no detection ended yet.
    function createProgram() {
        TestSupport.addMonitor("KX271K", "4b11")
        const component = Qt.createComponent("qrc:/qml/Mccs/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        testCase.window = component.createObject(null)
        verify(testCase.window)
        detections.clear()
        return testCase.window
    }

    // The program's window with one KX271K, shown, active, detected and idle.
    function startProgram() {
        testCase.createProgram()
        testCase.window.show()
        testCase.window.requestActivate()
        TestSupport.advance(3000)
        tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeWelcomeDialog))
        testCase.settle(() => detections.count > 0 && !testCase.window.isMonitorScanning,
                        "the monitor is detected")
        const screen = testCase.part("mainScreen")
        testCase.settle(() => !Context.monitorBusy && !screen.isMonitorSwitching, "the monitor is idle")
        tryVerify(() => testCase.window.gameModePanelVisible, 5000, "the auto-game-mode panel shows")
        testCase.window.requestActivate()
        tryVerify(() => testCase.window.active, 5000, "the window is active")
        testCase.rendered(testCase.window.contentItem)
        return testCase.window
    }

    // Waits until the item's window has drawn what changed. A frame is asked for first: a window
    // with nothing new to draw swaps none, and waitForRendering would wait its whole time.
    function rendered(item: Item) {
        item.Window.window.update()
        waitForRendering(item)
    }

    function part(name: string): Item {
        const item = findChild(testCase.window.contentItem, name)
        verify(item, "no " + name)
        return item
    }

    // The window of a controller dialog, open and active.
    function dialogWindow(type: int): var {
        const loader = MDialogController.getDialog(type)
        tryVerify(() => loader.isOpened, 5000, "dialog " + type + " opens")
        tryVerify(() => loader.item.active, 5000, "dialog " + type + " is active")
        testCase.rendered(loader.item.contentItem)
        return loader.item
    }

    // Whether the whole item shows in its window.
    function shows(item: Item): bool {
        const w = item.Window.window
        const r = item.mapToItem(null, 0, 0, item.width, item.height)
        return item.visible && r.x >= 0 && r.y >= 0 && r.x + r.width <= w.width && r.y + r.height <= w.height
    }

    // Turns the mouse wheel over the window, a notch at a time, until the item shows whole;
    // how many notches it took.
    function scrollTo(item: Item): int {
        const w = item.Window.window
        let notches = 0
        while (!testCase.shows(item) && notches < 30) {
            // Low in the window, away from the lists that scroll by themselves.
            mouseWheel(w.contentItem, w.width / 2, w.height - 10, 0, -120)
            ++notches
        }
        verify(testCase.shows(item), "scrolled into view")
        return notches
    }

    // Types a name into the Export tab's field and clicks its button: the save dialog opens.
    function clickExport(name: string) {
        mouseClick(testCase.part("exportTab"))
        const page = testCase.part("exportPage")
        mouseClick(findChild(page, "nameField"))
        for (const c of name)
            keyClick(c)
        const button = findChild(page, "exportButton")
        tryVerify(() => button.enabled)
        mouseClick(button)
    }

    // Opens the settings window and clicks "Export Logs" in its help question: the log's save
    // dialog opens over the settings window, which it returns.
    function clickExportLogs() {
        if (!MDialogController.loaderOf(MDialogController.TypeUpdate).isOpened)
            mouseClick(testCase.part("infoButton"))
        const settings = testCase.dialogWindow(MDialogController.TypeUpdate)
        // "Technical Support" is the last row of the page: the wheel brings it into view.
        const help = findChild(findChild(settings.page, "settingRow" + MSettingBasicPage.ItemHelp),
                               "helpButton")
        const list = findChild(settings.page, "settingList")
        // (The list flicks on a notch: the next one once it has come to rest.)
        tryVerify(() => {
            if (help.mapToItem(list, 0, help.height).y <= list.height + 0.5)
                return true
            if (!list.moving)
                mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
            return false
        }, 10000, "the row shows")
        tryVerify(() => !list.moving)
        mouseClick(help)
        const question = testCase.dialogWindow(MDialogController.TypeExportLogDialog)
        mouseClick(question.leftButton)
        return settings
    }

    // Opens "Add Application Sync" from the main screen and clicks "More Applications": the
    // executable's dialog opens over the installed-applications window, which it returns.
    function clickMoreApplications() {
        const syncButton = testCase.part("applicationSyncButton")
        testCase.scrollTo(syncButton)
        mouseClick(syncButton)
        const settings = testCase.dialogWindow(MDialogController.TypeGameModeSettingsDialog)
        mouseClick(findChild(findChild(settings.settingsList, "toolSection"), "addTile"))
        const apps = testCase.dialogWindow(MDialogController.TypeGameModeInstalledAppsDialog)
        mouseClick(findChild(apps.contentItem, "moreButton"))
        return apps
    }

    // The name of a log the program proposes.
    function isLogName(name: string): bool {
        return /^[0-9A-F]{32}_[0-9]{4}\.zip$/.test(name)
    }

    // The files of a folder, by the names that match.
    function filesIn(folder: string, pattern): var {
        return Array.from(TestSupport.listFiles(folder)).filter(name => pattern.test(name))
    }

    // The X rectangle lies inside the rectangle r.
    function inside(x, r): bool {
        return x.x >= r.x && x.y >= r.y && x.x + x.width <= r.x + r.width && x.y + x.height <= r.y + r.height
    }

    // The widget file dialog with that title is open over opener (its transient parent, modal)
    // and is the window the window manager made active; it lies over the opener and on the
    // screen, in the interface's colours. Its description (TestSupport.fileDialog).
    function fileDialogOver(opener, title: string) {
        tryVerify(() => TestSupport.fileDialog().title === title, 5000, "the file dialog opens")
        const dialog = TestSupport.fileDialog()
        tryVerify(() => TestSupport.activeX11Window().id === dialog.id, 5000,
                  "the file dialog is the active window")
        const active = TestSupport.activeX11Window()
        const over = TestSupport.x11Window(opener)
        compare(active.title, title)
        compare(active.transientFor, over.id)
        verify(active.modal)
        // Over the window that opened it: its middle within that window.
        const middleX = active.x + active.width / 2
        const middleY = active.y + active.height / 2
        verify(middleX > over.x && middleX < over.x + over.width, JSON.stringify([active, over]))
        verify(middleY > over.y && middleY < over.y + over.height, JSON.stringify([active, over]))
        verify(testCase.inside(active, Qt.rect(0, 0, 1366, 768)), JSON.stringify(active))
        // Room for its parts: not squeezed into the small window below it.
        verify(active.width >= 500 && active.height >= 300, JSON.stringify(active))
        compare(dialog.windowColor, String(MccsStyle.popupBgColor))
        return dialog
    }

    // A picture of the whole screen, in the build folder, once the window (where one is
    // named) has drawn what changed in it.
    function shoot(name: string, win) {
        if (win)
            testCase.rendered(win.contentItem)
        const path = TestSupport.grabScreen(name)
        verify(path !== "", "picture " + name)
        console.info("[Screenshot]", path)
    }
}
