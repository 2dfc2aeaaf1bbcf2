import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// Windows cut short by a desktop's panel keep their title bars: the close, minimise and
// settings buttons and the drag area stay at the top while the content scrolls under them,
// also once the window was hidden (minimised, or closed to the notification area) and shown
// again, which leaves the scroll where the user put it. The title bars move their windows
// through the window manager when dragged, and a click on them moves nothing, with the mouse
// as the X server has it.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "TitleBar"

        SignalSpy {
            id: barPresses
            signalName: "pressed"
        }

        SignalSpy {
            id: barClicks
            signalName: "clicked"
        }

        // The windows with a title bar to drag: the main window, and the settings and the
        // auto-game-mode settings opened from it.
        function windows_data() {
            return [
                {tag: "main window", opener: ""},
                {tag: "settings", opener: "infoButton", type: MDialogController.TypeUpdate},
                {tag: "auto game mode settings", opener: "applicationSyncButton",
                 type: MDialogController.TypeGameModeSettingsDialog},
            ]
        }

        // The program with the window of data open: {win, area (its title bar's drag area)}.
        function openWindow(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            const main = testCase.startProgram()
            let w = main
            if (data.opener !== "") {
                const opener = testCase.part(data.opener)
                testCase.scrollTo(opener)
                mouseClick(opener)
                w = testCase.dialogWindow(data.type)
            }
            const bar = data.opener === "" ? testCase.part("titleBar") : findChild(w.contentItem, "titleBar")
            const area = findChild(bar, "dragArea")
            verify(area)
            // Where Qt has put it: the pointer is aimed by Qt's coordinates.
            tryVerify(() => {
                const x = TestSupport.x11Window(w)
                return x.x === w.x && x.y === w.y && x.width === w.width && x.height === w.height
            }, 5000, "the window is in place")
            barPresses.target = area
            barPresses.clear()
            barClicks.target = area
            barClicks.clear()
            return {win: w, area: area}
        }

        // Where the window lies on the screen, as the X server has it.
        function placeOf(w) {
            const x = TestSupport.x11Window(w)
            return Qt.point(x.x, x.y)
        }

        // The middle of the item on the screen.
        function middleOf(item: Item) {
            return item.mapToGlobal(item.width / 2, item.height / 2)
        }

        // The pointer goes along a path of screen points, a step at a time.
        function movePointer(from, dx: real, dy: real, steps: int) {
            for (let i = 1; i <= steps; ++i)
                verify(TestSupport.moveThroughX(from.x + dx * i / steps, from.y + dy * i / steps))
        }

        // A click as xdotool's "click 1" makes it (press and release back to back), then the
        // pointer moves on over the screen: the window stays where it was, and the title bar
        // took the click; so does a second one.
        function test_clickMovesNothing_data() {
            return testCase.windows_data()
        }

        function test_clickMovesNothing(data) {
            const opened = testCase.openWindow(data)
            const w = opened.win
            const area = opened.area
            const before = testCase.placeOf(w)
            for (let click = 1; click <= 2; ++click) {
                verify(TestSupport.clickThroughX(area))
                tryCompare(barPresses, "count", click, 5000, "the title bar takes the press")
                testCase.movePointer(testCase.middleOf(area), 160, 90, 8)
                verify(TestSupport.windowManagerSynced())
                compare(testCase.placeOf(w), before, "the window stays after click " + click)
                tryCompare(barClicks, "count", click, 5000, "the title bar takes the click")
                verify(!area.pressed)
            }
        }

        // A drag of the title bar with the button held: nothing moves before the pointer has
        // gone past the drag threshold; from there the window moves by the pointer's movement,
        // and stays once the button is up. A click afterwards moves nothing.
        function test_dragMovesTheWindow_data() {
            return testCase.windows_data()
        }

        function test_dragMovesTheWindow(data) {
            const opened = testCase.openWindow(data)
            const w = opened.win
            const area = opened.area
            const before = testCase.placeOf(w)
            const start = testCase.middleOf(area)
            verify(TestSupport.moveThroughX(start.x, start.y))
            verify(TestSupport.mouseButtonThroughX(true))
            tryVerify(() => area.pressed, 5000, "the title bar takes the press")
            // Within the threshold.
            const threshold = Qt.styleHints.startDragDistance
            verify(TestSupport.moveThroughX(start.x + threshold, start.y))
            tryVerify(() => Math.round(area.mouseX) === Math.round(area.width / 2 + threshold), 5000,
                      "the pointer moved within the title bar")
            verify(TestSupport.windowManagerSynced())
            compare(testCase.placeOf(w), before, "nothing moves within the threshold")
            verify(!area.dragging)
            // Past it: the drag begins there, and the window manager moves the window on.
            const begin = Qt.point(start.x + threshold + 5, start.y + threshold)
            verify(TestSupport.moveThroughX(begin.x, begin.y))
            tryVerify(() => area.dragging, 5000, "the drag begins")
            const to = Qt.point(start.x + 90, start.y + 60)
            const dropped = Qt.point(before.x + to.x - begin.x, before.y + to.y - begin.y)
            tryVerify(() => {
                // (Motion reaches the window manager's move once that has the pointer.)
                verify(TestSupport.moveThroughX(to.x - 1, to.y))
                verify(TestSupport.moveThroughX(to.x, to.y))
                verify(TestSupport.windowManagerSynced())
                const now = testCase.placeOf(w)
                return now.x === dropped.x && now.y === dropped.y
            }, 5000, "the window follows the pointer")
            verify(TestSupport.mouseButtonThroughX(false))
            verify(TestSupport.windowManagerSynced())
            testCase.shoot("titlebar-dragged-" + (data.opener === "" ? "main" : data.opener), w)
            testCase.movePointer(to, -120, 80, 6)
            verify(TestSupport.windowManagerSynced())
            compare(testCase.placeOf(w), dropped, "the window stays where it was dropped")
            // The drag's press ended with the window manager's move: a click moves nothing.
            barClicks.clear()
            verify(TestSupport.clickThroughX(area))
            tryCompare(barClicks, "count", 1, 5000, "the title bar takes the click")
            testCase.movePointer(testCase.middleOf(area), 100, 50, 5)
            verify(TestSupport.windowManagerSynced())
            compare(testCase.placeOf(w), dropped, "a click moves nothing")
        }

        // The item lies whole within the window's top rows (the title bar's height).
        function atTheTop(item: Item, barHeight: real): bool {
            const r = item.mapToItem(null, 0, 0, item.width, item.height)
            return item.visible && r.y >= 0 && r.y + r.height <= barHeight && r.x >= 0
                   && r.x + r.width <= item.Window.window.width
        }

        function mainBarAtTheTop(bar: Item): bool {
            for (const name of ["infoButton", "minimiseButton", "closeButton"]) {
                if (!testCase.atTheTop(findChild(bar, name), bar.height))
                    return false
            }
            return testCase.atTheTop(bar, bar.height)
        }

        // The main window as the window manager has it.
        function x11State(w): string {
            return TestSupport.x11Window(w).state
        }

        // A bottom panel of 49 pixels cuts the main window with the auto-game-mode panel (772
        // high) to 719. "Application Sync Settings" is scrolled to, opened and closed; the user
        // leaves the content scrolled there, or scrolls back to the top. The window is hidden
        // and shown again: the scroll is as it was left and the title bar at the top, over what
        // scrolled under it; its settings button opens the settings.
        function test_titleBarStaysThroughHideAndShow_data() {
            return [
                {tag: "minimised, scrolled down", how: "minimise", back: false},
                {tag: "minimised, scrolled back", how: "minimise", back: true},
                {tag: "to the notification area, scrolled down", how: "tray", back: false},
                {tag: "to the notification area, scrolled back", how: "tray", back: true},
            ]
        }

        function test_titleBarStaysThroughHideAndShow(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            if (data.how === "tray")
                verify(TestSupport.startTrayHost(), "a notification area")
            verify(TestSupport.addPanel("bottom", 49), "the panel takes its strip")
            const w = testCase.startProgram()
            compare(w.height, 768 - 49)
            const content = testCase.part("windowContent")
            const bar = testCase.part("titleBar")
            const syncButton = testCase.part("applicationSyncButton")
            testCase.scrollTo(syncButton)
            verify(content.contentY > 0)
            verify(testCase.mainBarAtTheTop(bar), "the title bar stays while the content scrolls")
            mouseClick(syncButton)
            const settings = testCase.dialogWindow(MDialogController.TypeGameModeSettingsDialog)
            mouseClick(findChild(settings.contentItem, "closeButton"))
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeGameModeSettingsDialog))
            w.requestActivate()
            tryVerify(() => w.active, 5000, "the main window is active again")
            verify(syncButton.activeFocus, "the button keeps the focus")
            if (data.back) {
                mouseWheel(w.contentItem, w.width / 2, w.height - 10, 0, 120 * 3)
                compare(content.contentY, 0)
                verify(!testCase.shows(syncButton))
            }
            const scrolled = content.contentY

            if (data.how === "minimise") {
                mouseClick(findChild(bar, "minimiseButton"))
                tryVerify(() => testCase.x11State(w) === "iconic", 5000, "minimised")
                verify(TestSupport.activateFromTaskBar(w))
            } else {
                mouseClick(findChild(bar, "closeButton"))
                tryVerify(() => !w.visible && !TestSupport.x11Window(w).viewable, 5000, "hidden")
                verify(TestSupport.chooseFromTrayMenu(w.trayIcon, qsTranslate("main", "Open")))
            }
            tryVerify(() => testCase.x11State(w) === "normal" && TestSupport.x11Window(w).viewable, 5000,
                      "shown again")
            tryVerify(() => w.active, 5000, "active again")
            testCase.rendered(w.contentItem)
            compare(content.contentY, scrolled)
            verify(testCase.mainBarAtTheTop(bar), "the title bar is there")
            testCase.shoot("titlebar-after-" + data.how + (data.back ? "-back" : "-down"), w)
            mouseClick(findChild(bar, "infoButton"))
            testCase.dialogWindow(MDialogController.TypeUpdate)
        }

        // A free area lower than the settings window and the auto-game-mode settings: each is cut
        // to it, and its title bar with the close button stays at the top while the wheel
        // scrolls the rest under it; the close button closes it.
        function test_popupTitleBarStays_data() {
            return [
                {tag: "settings", type: MDialogController.TypeUpdate, opener: "infoButton"},
                {tag: "auto game mode settings", type: MDialogController.TypeGameModeSettingsDialog,
                 opener: "applicationSyncButton"},
            ]
        }

        function test_popupTitleBarStays(data) {
            // (The window manager takes no strip of more than half the screen.)
            verify(TestSupport.addPanel("top", 200))
            verify(TestSupport.addPanel("bottom", 240))
            const w = testCase.startProgram()
            const opener = testCase.part(data.opener)
            testCase.scrollTo(opener)
            mouseClick(opener)
            const popup = testCase.dialogWindow(data.type)
            compare(popup.height, 768 - 440)
            const body = findChild(popup.contentItem, "windowBody")
            verify(body.cut)
            const bar = findChild(popup.contentItem, "titleBar")
            const close = findChild(bar, "closeButton")
            // The wheel over the title bar, which does not scroll by itself.
            mouseWheel(popup.contentItem, popup.width / 2, 20, 0, -120 * 10)
            compare(body.contentY, popup.designedHeight - popup.height)
            verify(testCase.atTheTop(bar, bar.height))
            verify(testCase.atTheTop(close, bar.height))
            verify(testCase.atTheTop(findChild(bar, "titleText"), bar.height))
            testCase.shoot("titlebar-popup-" + (data.type === MDialogController.TypeUpdate ? "settings" : "gamemode"),
                           popup)
            mouseClick(close)
            tryVerify(() => !MDialogController.isDialogVisible(data.type), 5000, "closed")
        }
    }
}
