import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// Windows cut short by a desktop's panel keep their title bars: the close, minimise and
// settings buttons and the drag area stay at the top while the content scrolls under them,
// also once the window was hidden (minimised, or closed to the notification area) and shown
// again, which leaves the scroll where the user put it.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "TitleBar"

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
