import QtQuick
import QtTest
import Qt.labs.platform as Platform
import Mccs
import Mccs.Controls
import PrismlaneTest

// Closing, minimising, the tray menu's actions, a later instance and the window's size.
Item {
    id: root

    MainWindowCase {
        name: "Shell"

        function startPastDialogs() {
            // A monitor, so that no "Monitor not found" stands in the way.
            TestSupport.addMonitor("KX271K", "4b11")
            Context.setSetting("eulaVersion", 1)
            Context.membership = Context.MemberGuest
            const w = start()
            passSplash()
            waitForDetection()
            return w
        }

        function test_size() {
            const w = start()
            compare(w.width, 378)
            compare(w.height, 558)
            compare(w.title, qsTranslate("main", "Prismlane"))
            verify(w.flags & Qt.FramelessWindowHint)
            // The auto-game-mode panel below the main screen: while the selected monitor
            // supports auto game mode and both its switches are on.
            const panel = findChild(w.contentItem, "gameModePanel")
            verify(!panel.visible)
            Monidesk.isSupportAutoGameMode = true
            verify(w.gameModePanelVisible)
            compare(w.height, 772)
            verify(panel.visible)
            compare(panel.y, 562)
            Monidesk.showGameModeWindow = false
            compare(w.height, 558)
            verify(!panel.visible)
            Monidesk.showGameModeWindow = true
            Monidesk.autoGameModeEnabled = false
            compare(w.height, 558)
            Monidesk.autoGameModeEnabled = true
            compare(w.height, 772)
        }

        function test_placedOnScreen() {
            const w = start()
            const screenHeight = w.screen.height
            compare(w.y, screenHeight < 558 ? 0 : Math.round((screenHeight - 558) / 2))
            compare(w.x, Math.round((w.screen.width - 378) / 2))
        }

        function test_keyboardReachesTheTitleBar() {
            const w = startPastDialogs()
            w.show()
            w.requestActivate()
            tryVerify(() => w.active)
            const titleBar = findChild(w.contentItem, "titleBar")
            const settings = findChild(titleBar, "infoButton")
            const minimise = findChild(titleBar, "minimiseButton")
            const close = findChild(titleBar, "closeButton")
            keyClick(Qt.Key_Tab)
            verify(settings.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(minimise.activeFocus)
            // Its ring shows.
            verify(minimise.children[2].visible)
            keyClick(Qt.Key_Tab)
            verify(close.activeFocus)
            Context.setSetting("appAbandonVersion", Context.version)
            w.appAbandonVersion = Context.version
            keyClick(Qt.Key_Space)
            tryVerify(() => !w.visible)
        }

        // The first close after a new version stores the version at once and asks "When the PC
        // starts up"; the window hides once the question is closed, whichever way. "OK" stores
        // the boxes, "Cancel" nothing. Later closes only hide.
        function test_closeHides_data() {
            return [{tag: "ok", button: "left", stored: true},
                    {tag: "cancel", button: "right", stored: false},
                    {tag: "escape", button: "", stored: false}]
        }

        function test_closeHides(data) {
            const w = startPastDialogs()
            w.show()
            tryVerify(() => w.visible)
            const autoStart = Context.autoStartEnabled
            const titleBar = findChild(w.contentItem, "titleBar")
            mouseClick(findChild(titleBar, "closeButton"))
            const question = dialog("closeActionLoader")
            compare(Context.setting("appAbandonVersion", ""), Context.version)
            verify(w.visible)
            verify(w.isDialogShowing)
            const box = findChild(question.contentItem, "autoLaunchBox")
            verify(box.checked)
            mouseClick(box)
            verify(!box.checked)
            verify(!findChild(question.contentItem, "autoLaunchHideBox").enabled)
            if (data.button === "left")
                mouseClick(question.leftButton)
            else if (data.button === "right")
                mouseClick(question.rightButton)
            else
                keyClick(Qt.Key_Escape)
            tryVerify(() => !w.visible)
            verify(!loader("closeActionLoader").isOpened)
            compare(MDialogController.closeCallback, null)
            compare(Context.setting("autoLaunch", true), !data.stored)
            compare(Context.autoStartEnabled, data.stored ? false : autoStart)
            w.show()
            tryVerify(() => w.visible)
            mouseClick(findChild(titleBar, "closeButton"))
            tryVerify(() => !w.visible)
            verify(!loader("closeActionLoader").isOpened)
            compare(TestSupport.quitRequests, 0)
        }

        function test_minimise() {
            Context.setSetting("appAbandonVersion", Context.version)
            const w = startPastDialogs()
            w.show()
            tryVerify(() => w.visible)
            mouseClick(findChild(findChild(w.contentItem, "titleBar"), "minimiseButton"))
            tryCompare(w, "visibility", Window.Minimized)
            compare(TestSupport.quitRequests, 0)
        }

        function test_exitQuitsASecondLater() {
            const w = startPastDialogs()
            findChild(w, "exitItem").triggered()
            TestSupport.advance(999)
            compare(TestSupport.quitRequests, 0)
            TestSupport.advance(1)
            tryCompare(TestSupport, "quitRequests", 1)
        }

        function test_shownAgain_data() {
            return [
                {tag: "icon clicked", how: "trigger", shown: true},
                {tag: "icon's menu asked for", how: "context", shown: false},
                {tag: "menu Open", how: "open", shown: true},
                {tag: "later instance", how: "instance", shown: true},
            ]
        }

        function test_shownAgain(data) {
            const w = startPastDialogs()
            verify(!w.visible)
            if (data.how === "trigger")
                w.trayIcon.activated(Platform.SystemTrayIcon.Trigger)
            else if (data.how === "context")
                w.trayIcon.activated(Platform.SystemTrayIcon.Context)
            else if (data.how === "open")
                findChild(w, "openItem").triggered()
            else
                w.triggeredFromOtherInstance()
            compare(w.visible, data.shown)
        }

        function test_trayIcon() {
            const w = start()
            verify(w.trayIcon.visible)
            compare(String(w.trayIcon.icon.source), "qrc:/image/tittlebar_torviklogo.png")
            const items = findChild(w, "trayMenu").items
            compare(items.length, 3)
            compare(items[0].text, qsTranslate("main", "Open"))
            verify(items[1].separator)
            compare(items[2].text, qsTranslate("main", "Exit"))
        }

        function test_restretchAfterScreenChange() {
            const w = startPastDialogs()
            w.width = 500
            w.screenChanged()
            TestSupport.advance(499)
            compare(w.width, 500)
            TestSupport.advance(1)
            tryCompare(w, "width", 378)
            Monidesk.isSupportAutoGameMode = true
            compare(w.height, 772)
            Monidesk.isSupportAutoGameMode = false
            compare(w.height, 558)
        }
    }
}
