import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// The close button and the notification area, on a desktop that has one (a tray the test starts)
// and on one that has none (a bare window manager): the window goes where the user can get it
// back, as the window manager has it. The icon has its image before it shows, so Qt's warning
// of one without never comes.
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

        // The window manager shows the window, normal and active.
        function waitShown(w, message: string) {
            tryVerify(() => testCase.state(w) === "normal" && TestSupport.x11Window(w).viewable, 5000, message)
            tryVerify(() => w.active, 5000, message + ": active")
        }

        // Closed with its close button where no notification area is: minimised, as the window
        // manager has it (iconic, hidden). The log says why where it has not yet (warns).
        function closeMinimises(w, warns: bool) {
            if (warns)
                ignoreWarning(testCase.noAreaWarning)
            mouseClick(testCase.closeButton())
            tryVerify(() => testCase.state(w) === "iconic" && TestSupport.x11Window(w).hidden, 5000,
                      "minimised")
            compare(w.visibility, Window.Minimized)
            verify(w.visible)
        }

        // Closed with its close button where the desktop has a notification area: hidden, the
        // window manager no longer shows it. The window manager takes the unmapped window out of
        // its normal state a moment after the X server unmaps it.
        function closeHides(w) {
            mouseClick(testCase.closeButton())
            tryVerify(() => !w.visible && !TestSupport.x11Window(w).viewable, 5000, "hidden")
            tryVerify(() => TestSupport.x11Window(w).state !== "normal", 5000, "no longer normal")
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
            tryVerify(() => TestSupport.trayDockRequests() > 0, 5000, "the icon docks")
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
