import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest

// Closing, minimising, the tray menu's actions, a later instance and the window's size. Closing
// hides the window where the desktop has a notification area (on xcb, one the test starts) and
// minimises it where it has none (offscreen, and xcb without it).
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

        // Where the close button put the window: hidden where the desktop has a notification
        // area, minimised where it has none.
        function closedAway(w, notificationArea: bool): bool {
            return notificationArea ? !w.visible : w.visible && w.visibility === Window.Minimized
        }

        // A notification area for the rows that want one: on xcb a tray the test starts;
        // offscreen has none, and those rows are skipped there.
        function useNotificationArea(wanted: bool) {
            if (wanted && !TestSupport.startTrayHost())
                skip("no notification area offscreen")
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
            const notificationArea = TestSupport.startTrayHost()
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
            tryVerify(() => closedAway(w, notificationArea))
        }

        // The first close after a new version stores the version at once and asks "When the PC
        // starts up"; the window goes once the question is closed, whichever way: hidden where
        // the desktop has a notification area, minimised where it has none. "OK" stores the
        // boxes, "Cancel" nothing. Later closes ask nothing.
        function test_close_data() {
            const rows = []
            for (const area of [true, false]) {
                const where = area ? "notification area" : "no notification area"
                rows.push({tag: "ok, " + where, button: "left", stored: true, area: area},
                          {tag: "cancel, " + where, button: "right", stored: false, area: area},
                          {tag: "escape, " + where, button: "", stored: false, area: area})
            }
            return rows
        }

        function test_close(data) {
            useNotificationArea(data.area)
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
            tryVerify(() => closedAway(w, data.area))
            verify(!loader("closeActionLoader").isOpened)
            compare(MDialogController.closeCallback, null)
            compare(Context.setting("autoLaunch", true), !data.stored)
            compare(Context.autoStartEnabled, data.stored ? false : autoStart)
            w.showFromTray()
            tryVerify(() => w.visible && w.visibility !== Window.Minimized)
            mouseClick(findChild(titleBar, "closeButton"))
            tryVerify(() => closedAway(w, data.area))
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
            verify(TestSupport.chooseFromTrayMenu(w.trayIcon, qsTranslate("main", "Exit")))
            TestSupport.advance(999)
            compare(TestSupport.quitRequests, 0)
            TestSupport.advance(1)
            tryCompare(TestSupport, "quitRequests", 1)
        }

        // Past the start-up dialogs, and during the splash, while the main screen is still
        // being made behind it: then the window shows once that is made, whole and in its
        // place.
        function test_shownAgain_data() {
            const rows = []
            for (const splash of [false, true]) {
                const when = splash ? ", during the splash" : ""
                rows.push({tag: "icon clicked" + when, how: "trigger", shown: true, splash: splash},
                          {tag: "icon's menu asked for" + when, how: "context", shown: false, splash: splash},
                          {tag: "menu Open" + when, how: "open", shown: true, splash: splash},
                          {tag: "later instance" + when, how: "instance", shown: true, splash: splash})
            }
            return rows
        }

        function test_shownAgain(data) {
            if (data.splash)
                TestSupport.holdIncubation()
            const w = data.splash ? create() : startPastDialogs()
            verify(!w.visible)
            if (data.splash) {
                verify(!w.contentMade)
                verify(loader("splashLoader").isOpened)
            }
            if (data.how === "trigger")
                TestSupport.activateTrayIcon(w.trayIcon, MCCSTrayIcon.Trigger)
            else if (data.how === "context")
                TestSupport.activateTrayIcon(w.trayIcon, MCCSTrayIcon.Context)
            else if (data.how === "open")
                verify(TestSupport.chooseFromTrayMenu(w.trayIcon, qsTranslate("main", "Open")))
            else
                w.triggeredFromOtherInstance()
            if (data.splash) {
                // Not empty: not before its main screen is made.
                wait(0)
                verify(!w.visible)
                TestSupport.releaseIncubation()
                waitForContent()
                verify(loader("splashLoader").isOpened)
                if (data.shown) {
                    const area = w.screenArea()
                    compare(w.y, area.y + (area.height < 558 ? 0 : Math.round((area.height - 558) / 2)))
                    compare(w.x, area.x + Math.round((area.width - 378) / 2))
                }
            }
            compare(w.visible, data.shown)
        }

        // The tray's "Exit" while the splash is open and the main screen still being made.
        function test_exitDuringTheSplash() {
            TestSupport.holdIncubation()
            const w = create()
            verify(!w.contentMade)
            verify(TestSupport.chooseFromTrayMenu(w.trayIcon, qsTranslate("main", "Exit")))
            TestSupport.advance(1000)
            tryCompare(TestSupport, "quitRequests", 1)
        }

        // Shown with its image (Qt shows none without one), and its menu.
        function test_trayIcon() {
            const w = start()
            verify(w.trayIcon.visible)
            verify(TestSupport.trayIconShown(w.trayIcon))
            compare(String(w.trayIcon.iconSource), "qrc:/image/tittlebar_torviklogo.png")
            compare(TestSupport.trayMenuTexts(w.trayIcon),
                    [qsTranslate("main", "Open"), "", qsTranslate("main", "Exit")])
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
