import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest
import "../desktop"

// The main window closed through the window manager, on a desktop with a notification area (a
// tray the test starts) and on one without, under whichever window manager the run has.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "WindowManagerClose"

        // The window manager's close (Alt+F4 as openbox has it, a task bar's "Close") does what
        // the close button does, with a notification area and without: the first close of this
        // version asks "When the PC starts up", over the window; once that is answered the window
        // goes where the user gets it back (hidden in the notification area, else minimised),
        // never destroyed. The next close goes there at once.
        function test_windowManagerClose_data() {
            return [
                {tag: "no notification area", tray: false},
                {tag: "notification area", tray: true},
            ]
        }

        function test_windowManagerClose(data) {
            failOnWarning("QSystemTrayIcon::setVisible: No Icon set")
            if (data.tray)
                verify(TestSupport.startTrayHost(), "a notification area")
            const w = testCase.startProgram()
            compare(w.appAbandonVersion, "")
            const away = () => data.tray ? testCase.isHidden(w) : testCase.isMinimised(w)
            const back = (message) => {
                if (data.tray)
                    TestSupport.activateTrayIcon(w.trayIcon, MCCSTrayIcon.Trigger)
                else
                    verify(TestSupport.activateFromTaskBar(w))
                testCase.waitShown(w, message)
            }
            verify(TestSupport.pressThroughX("Alt+F4"))
            const question = testCase.dialogWindow(MDialogController.TypeCloseActionCheckDialog)
            verify(w.visible && TestSupport.x11Window(w).viewable, "the question comes over the window")
            compare(Context.setting("appAbandonVersion", ""), Context.version)
            testCase.shoot("wm-close-question-" + TestSupport.windowManagerName().toLowerCase()
                           + (data.tray ? "-tray" : ""), question)
            verify(TestSupport.pressThroughX("Escape"))
            tryVerify(away, testCase.wmWait, "out of sight once answered")
            back("back after the first close")

            verify(TestSupport.closeFromTaskBar(w))
            tryVerify(away, testCase.wmWait, "out of sight at once")
            verify(!MDialogController.isDialogVisible(MDialogController.TypeCloseActionCheckDialog),
                   "asked once")
            back("back after the task bar's close")
            verify(TestSupport.pressThroughX("Alt+F4"))
            tryVerify(away, testCase.wmWait, "out of sight again")
            back("back again")
        }
    }
}
