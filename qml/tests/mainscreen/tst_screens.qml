import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest

// Pictures of the main screen's states and of the dialogs its flows open, in the build
// folder's screenshots/<locale> (kept by CI, never committed); each also checked for texts cut
// off.
Item {
    id: root

    MainScreenCase {
        name: "Screens"

        function shoot(w, name) {
            tryVerify(() => w.visible)
            waitForRendering(w.contentItem)
            const path = TestSupport.grab(w, "main-screen-" + name)
            verify(path !== "", "picture " + name)
            console.info("[Screenshot]", path)
            checkTexts(w.contentItem, name)
        }

        function shootDialog(type, name) {
            const d = dialog(type)
            shoot(d, name)
            return d
        }

        // Nothing visible is cut off, except the elided file and monitor names the screen
        // shortens on purpose (none of the names here is long enough).
        function checkTexts(item, name) {
            if (item.truncated !== undefined && item.text !== undefined && item.visible)
                verify(!item.truncated, name + ": cut text \"" + item.text + "\"")
            const kids = item.children
            for (let i = 0; i < kids.length; ++i)
                checkTexts(kids[i], name)
        }

        function test_noMonitor() {
            const w = start()
            shootDialog(MDialogController.TypeMonitorNotFound, "monitor-not-found")
            shoot(w, "no-monitor")
        }

        function test_detecting() {
            TestSupport.addMonitor("KX271K", "4b11")
            start()
            waitForIdle()
            MDialogController.openDialog(MDialogController.TypeConnectMonitor, {})
            shootDialog(MDialogController.TypeConnectMonitor, "detecting")
        }

        function test_severalMonitors() {
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.addMonitor("KX271K", "4b12")
            TestSupport.addMonitor("Other", "7777")
            const w = start()
            waitForIdle()
            shoot(w, "several-monitors")
            mouseClick(part("monitorRow1"))
            waitForIdle()
            shoot(w, "second-selected")
        }

        function test_importTab() {
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            waitForIdle()
            waitForFiles(0)
            shoot(w, "empty-list")
            screen.storeImportSettingUI(0, 24, "Evening.mccs")
            shareFile("Evening")
            shareFile("Racing night")
            shareFile("alpha")
            waitForFiles(3)
            screen.refreshImportSettingUI(0, 24)
            shoot(w, "files")
            mouseClick(fileRow("alpha"), 20, 10, Qt.RightButton)
            const item = findChild(screen, "deleteItem")
            tryVerify(() => item && item.visible)
            shoot(w, "file-menu")
            keyClick(Qt.Key_Escape)
        }

        function test_previewDialogs() {
            TestSupport.addMonitor("KX271K", "4b11")
            // The controller is connected but does not follow the monitor's mode: the save
            // dialog offers it; the file comes from another series: a warning.
            TestSupport.setVcp(0, 0xED, 0x0002)
            shareFile("Shared", "KX251X+")
            start()
            waitForIdle()
            waitForFiles(1)
            mouseDoubleClickSequence(fileRow("Shared"))
            const notice = shootDialog(MDialogController.TypePreviewNotice, "preview-notice")
            mouseClick(notice.leftButton)
            const loader = MDialogController.getDialog(MDialogController.TypeImportMccsConfirm)
            tryVerify(() => {
                TestSupport.advance(300)
                return loader.isOpened
            }, 10000)
            const save = shootDialog(MDialogController.TypeImportMccsConfirm, "save")
            verify(save.showsOrbdialChoice)
            verify(save.warningText !== "")
            mouseClick(save.rightButton)
            waitForIdle()
            MDialogController.openDialog(MDialogController.TypeGeneralWait, {})
            shootDialog(MDialogController.TypeGeneralWait, "wait")
        }

        function test_failures() {
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.writeFile(TestSupport.settingFilesFolder() + "/broken.mccs", "x")
            Context.setSetting("ui/notShowPreviewNotice", true)
            const w = start()
            waitForIdle()
            waitForFiles(1)
            mouseDoubleClickSequence(fileRow("broken"))
            const damaged = shootDialog(MDialogController.TypeFileDamaged, "file-damaged")
            shoot(w, "file-damaged-shaded")
            mouseClick(damaged.leftButton)
            tryVerify(() => !MDialogController.isDialogShowing)
            shareFile("warm")
            waitForFiles(2)
            TestSupport.failVcp(0, 0xDC, -1, "write")
            mouseDoubleClickSequence(fileRow("warm"))
            waitForDetection()
            waitForIdle()
            shootDialog(MDialogController.TypeHintMessageDialog, "monitor-not-responding")
        }

        function test_exportTab() {
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            waitForIdle()
            mouseClick(part("exportTab"))
            shoot(w, "export")
            screen.exportFileName = "Evening"
            shoot(w, "export-named")
            mouseClick(findChild(part("exportPage"), "exportButton"))
            const blocker = TestSupport.writeFile(TestSupport.tempFolder("blocked") + "/folder", "a file")
            chooseFile(MDialogController.exportMccsfileDialog, blocker + "/KX271K-Evening.mccs")
            shootDialog(MDialogController.TypeHintMessageDialog, "export-failed")
        }
    }
}
