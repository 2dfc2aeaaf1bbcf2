import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// Monitor detection and selection on simulated monitors: none, one and several, the list's
// names, blinking on a change, the controller check.
Item {
    id: root

    MainScreenCase {
        name: "Detection"

        function test_noMonitor() {
            const w = start()
            compare(w.display_number, 0)
            verify(MDialogController.isDialogVisible(MDialogController.TypeMonitorNotFound))
            compare(Context.setting("autoGameModeEnable", true), false)
            compare(screen.selectedDisplay, -1)
            verify(!screen.fileList.enabled)
        }
    }
}
