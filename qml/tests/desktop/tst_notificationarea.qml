import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest

// The close button and the notification area, on a desktop that has one (a tray the test starts)
// and on one that has none (a bare window manager): the window goes where the user can get it
// back, as the window manager has it. The icon has its image before it shows, so Qt's warning
// of one without never comes. A start at log-on stays out of sight the same way, through the
// splash and the start-up questions, and a notification area that comes later gets the icon and
// the window minimised for want of one.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "NotificationArea"

        readonly property string noAreaWarning: "[UI] no notification area: the window is minimised instead of hidden"

        // The program past the question of the first close; no warning of an icon without an
        // image, nor of the missing notification area where a test does not expect it.
        function start() {
            failOnWarning("QSystemTrayIcon::setVisible: No Icon set")
            failOnWarning(testCase.noAreaWarning)
            Context.setSetting("appAbandonVersion", Context.version)
            return testCase.startProgram()
        }

        function state(w): string {
            return TestSupport.x11Window(w).state
        }

        function closeButton(): Item {
            return findChild(testCase.part("titleBar"), "closeButton")
        }

        // Closed with its close button where no notification area is: minimised, as the window
        // manager has it (iconic, hidden). The log says why where it has not yet (warns).
        function closeMinimises(w, warns: bool) {
            if (warns)
                ignoreWarning(testCase.noAreaWarning)
            mouseClick(testCase.closeButton())
            tryVerify(() => testCase.state(w) === "iconic" && TestSupport.x11Window(w).hidden, testCase.wmWait,
                      "minimised")
            // Qt hears of it from the window manager, after the X server has it.
            tryCompare(w, "visibility", Window.Minimized)
            verify(w.visible)
        }

        // The program started at log-on to stay out of sight, as the start-up starts it (the
        // window's toBackground in place of showing it), with one KX271K.
        function startAtLogOn() {
            failOnWarning("QSystemTrayIcon::setVisible: No Icon set")
            Context.setSetting("appAbandonVersion", Context.version)
            testCase.createProgram()
            testCase.window.toBackground()
            // The window goes out of sight once its main screen is made behind the splash.
            tryVerify(() => testCase.window.contentMade, testCase.wmWait, "the main screen is made")
            return testCase.window
        }

        // The window of a dialog of the controller is on the screen over the minimised one.
        function dialogShows(type: int, w) {
            const d = testCase.dialogWindow(type)
            verify(TestSupport.x11Window(d).viewable)
            verify(TestSupport.windowManagerSynced())
            verify(testCase.isMinimised(w), "the main window stays minimised under dialog " + type)
            return d
        }

        // The detection at start-up ran to its end, the auto-game-mode panel with it.
        function settleStart(w) {
            testCase.settle(() => testCase.detections.count > 0 && !w.isMonitorScanning && !Context.monitorBusy,
                            "the monitor is detected")
            tryVerify(() => w.gameModePanelVisible, testCase.wmWait, "the auto-game-mode panel is due")
        }

        // Closed with its close button where the desktop has a notification area: hidden, the
        // window manager no longer shows it. The window manager takes the unmapped window out of
        // its normal state a moment after the X server unmaps it.
        function closeHides(w) {
            mouseClick(testCase.closeButton())
            tryVerify(() => !w.visible && !TestSupport.x11Window(w).viewable, testCase.wmWait, "hidden")
            tryVerify(() => TestSupport.x11Window(w).state !== "normal", testCase.wmWait, "no longer normal")
        }

        // No notification area: the icon is there for Qt (no warning), the close button
        // minimises, and a later start and the task bar bring the window back.
        function test_noNotificationArea() {
            const w = testCase.start()
            verify(TestSupport.trayIconShown(w.trayIcon))
            // Said once, the first time the program finds it missing.
            ignoreWarning(testCase.noAreaWarning)
            verify(!w.trayIcon.isAvailable())
            testCase.closeMinimises(w, false)
            // A later start of the program hands over to this one.
            w.triggeredFromOtherInstance()
            testCase.waitShown(w, "back from a later start")
            testCase.closeMinimises(w, false)
            verify(TestSupport.activateFromTaskBar(w))
            testCase.waitShown(w, "back from the task bar")
            testCase.shoot("background-none-shown", w)
        }

        // A notification area (a desktop's panel, started first): the icon docks there, the close
        // button hides the window, and the icon and its menu's "Open" bring it back; "Exit"
        // quits a second later.
        function test_withNotificationArea() {
            verify(TestSupport.startTrayHost(), "a notification area")
            const w = testCase.start()
            verify(w.trayIcon.isAvailable())
            tryVerify(() => TestSupport.trayDockRequests() > 0, testCase.wmWait, "the icon docks")
            compare(TestSupport.trayMenuTexts(w.trayIcon),
                    [qsTranslate("main", "Open"), "", qsTranslate("main", "Exit")])
            testCase.closeHides(w)
            verify(TestSupport.chooseFromTrayMenu(w.trayIcon, qsTranslate("main", "Open"), "tray-menu"))
            testCase.waitShown(w, "back from the menu")
            testCase.closeHides(w)
            TestSupport.activateTrayIcon(w.trayIcon, MCCSTrayIcon.Trigger)
            testCase.waitShown(w, "back from a click on the icon")
            TestSupport.resetQuitRequests()
            verify(TestSupport.chooseFromTrayMenu(w.trayIcon, qsTranslate("main", "Exit"), ""))
            TestSupport.advance(999)
            compare(TestSupport.quitRequests, 0)
            TestSupport.advance(1)
            tryCompare(TestSupport, "quitRequests", 1)
        }

        // A start at log-on on a desktop without a notification area: the window starts
        // minimised and stays so through the splash, the licence and consent questions where
        // they are due (each shows), the detection, the auto-game-mode panel that lengthens it
        // and a desktop panel that comes meanwhile: none of them brings it up. The task bar
        // does, at the size and place the panel leaves it.
        function test_startAtLogOnStaysMinimised_data() {
            return [
                {tag: "licence agreed", questions: false},
                {tag: "licence and consent due", questions: true},
            ]
        }

        function test_startAtLogOnStaysMinimised(data) {
            if (data.questions) {
                Context.setSetting("eulaVersion", 0)
                Context.membership = Context.MemberUnknown
            }
            const w = testCase.startAtLogOn()
            tryVerify(() => testCase.isMinimised(w), testCase.wmWait, "minimised")
            testCase.dialogShows(MDialogController.TypeWelcomeDialog, w)
            verify(TestSupport.addPanel("bottom", 49), "a panel comes")
            TestSupport.advance(3000)
            if (data.questions) {
                const licence = testCase.dialogShows(MDialogController.TypeEULADialog, w)
                testCase.shoot("logon-minimised-licence", licence)
                const view = findChild(licence.contentItem, "documentView")
                view.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_End)
                tryVerify(() => licence.hasRead)
                mouseClick(findChild(licence.contentItem, "confirmation"))
                mouseClick(licence.rightButton)
                const consent = testCase.dialogShows(MDialogController.TypeAnnouncement, w)
                mouseClick(consent.leftButton)
            }
            testCase.settleStart(w)
            verify(TestSupport.windowManagerSynced())
            verify(testCase.isMinimised(w), "still minimised once the start-up is over")
            verify(TestSupport.activateFromTaskBar(w))
            testCase.waitShown(w, "back from the task bar")
            tryCompare(w, "height", 768 - 49)
            tryVerify(() => testCase.inside(TestSupport.x11Window(w), Qt.rect(0, 0, 1366, 768 - 49)), testCase.wmWait,
                      "within the free area")
            verify(testCase.part("gameModePanel").visible)
            testCase.shoot("logon-minimised-opened", w)
        }

        // A start at log-on before the desktop's notification area is there (a panel that starts
        // after the log-on entries): minimised; once the notification area comes the icon docks
        // there and the window is hidden, as with one from the start; the icon brings it back.
        function test_startAtLogOnTrayComesLater() {
            const w = testCase.startAtLogOn()
            tryVerify(() => testCase.isMinimised(w), testCase.wmWait, "minimised")
            TestSupport.advance(3000)
            testCase.settleStart(w)
            compare(TestSupport.trayDockRequests(), 0)
            verify(TestSupport.startTrayHost(), "a notification area comes")
            tryVerify(() => TestSupport.trayDockRequests() > 0, testCase.wmWait, "the icon docks")
            verify(TestSupport.trayIconShown(w.trayIcon))
            tryVerify(() => testCase.isHidden(w), testCase.wmWait, "hidden")
            verify(TestSupport.chooseFromTrayMenu(w.trayIcon, qsTranslate("main", "Open"), "logon-tray-later-menu"))
            testCase.waitShown(w, "back from the menu")
            // Closed now, it is hidden.
            testCase.closeHides(w)
        }

        // Closed where no notification area is, the window is minimised; one that comes then takes
        // it. One shown again in the meantime stays.
        function test_trayComesAfterClose_data() {
            return [
                {tag: "minimised", shownAgain: false},
                {tag: "shown again from the task bar", shownAgain: true},
            ]
        }

        function test_trayComesAfterClose(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            const w = testCase.startProgram()
            mouseClick(testCase.closeButton())
            tryVerify(() => testCase.isMinimised(w), testCase.wmWait, "minimised")
            if (data.shownAgain) {
                verify(TestSupport.activateFromTaskBar(w))
                testCase.waitShown(w, "back from the task bar")
            }
            verify(TestSupport.startTrayHost(), "a notification area comes")
            tryVerify(() => TestSupport.trayDockRequests() > 0, testCase.wmWait, "the icon docks")
            verify(TestSupport.windowManagerSynced())
            if (data.shownAgain) {
                testCase.waitShown(w, "still shown")
                return
            }
            tryVerify(() => testCase.isHidden(w), testCase.wmWait, "hidden")
            TestSupport.activateTrayIcon(w.trayIcon, MCCSTrayIcon.Trigger)
            testCase.waitShown(w, "back from a click on the icon")
        }

        // The notification area goes while the program runs (the panel quits): it is asked at
        // each close, so the next close minimises, and says so once.
        function test_notificationAreaGoes() {
            verify(TestSupport.startTrayHost(), "a notification area")
            const w = testCase.start()
            testCase.closeHides(w)
            verify(TestSupport.chooseFromTrayMenu(w.trayIcon, qsTranslate("main", "Open"), ""))
            testCase.waitShown(w, "back from the menu")
            verify(TestSupport.stopTrayHost(), "the notification area goes")
            testCase.closeMinimises(w, true)
            w.triggeredFromOtherInstance()
            testCase.waitShown(w, "back from a later start")
            testCase.closeMinimises(w, false)
            w.triggeredFromOtherInstance()
            testCase.waitShown(w, "back again")
        }
    }
}
