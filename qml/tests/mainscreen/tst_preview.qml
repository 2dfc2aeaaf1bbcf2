import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest

// A setting file previewed into a gamer slot on a simulated monitor, then kept (the slot
// saved, the file remembered) or discarded (the slot's own picture mode back); a damaged file;
// a monitor that stops answering half-way; the monitors held busy meanwhile.
Item {
    id: root

    MainScreenCase {
        id: testCase
        name: "Preview"

        // One KX271K with its controller, and a shared file "warm" of brightness 30.
        function startWithFile() {
            TestSupport.addMonitor("KX271K", "4b11")
            shareFile("warm", "KX271K", 30)
            start()
            waitForIdle()
            waitForFiles(1)
            TestSupport.clearCalls()
        }

        // The preview has run: the save dialog asks (300 ms after the preview for a monitor
        // with a controller).
        function saveDialog() {
            const loader = MDialogController.getDialog(MDialogController.TypeImportMccsConfirm)
            tryVerify(() => {
                TestSupport.advance(300)
                return loader.isOpened
            }, 10000, "the save dialog opens")
            return dialog(MDialogController.TypeImportMccsConfirm)
        }

        // What would start another monitor sequence is off.
        function verifyControlsHeld() {
            verify(Context.monitorBusy)
            verify(!part("monitorList").enabled)
            verify(!part("refreshButton").enabled)
            verify(!part("exportPage").canExport)
        }

        function test_keep() {
            startWithFile()
            mouseDoubleClickSequence(fileRow("warm"))
            const notice = dialog(MDialogController.TypePreviewNotice)
            compare(notice.titleText, qsTranslate("MDialogController", "Import the monitor settings on [Gamer %1]").arg(1))
            verifyControlsHeld()
            mouseClick(notice.leftButton)
            const save = saveDialog()
            verifyControlsHeld()
            // The file's values are on the monitor, in slot 1, and the picture shows again.
            compare(TestSupport.writes(0, 0xDC), [24])
            compare(TestSupport.vcp(0, 0x10), 30)
            verify(!TestSupport.blanked(0))
            compare(save.choosedMode, 0)
            compare(save.importMonitorModel, "KX271K")
            compare(save.currentMonitorModel, "KX271K")
            // The controller follows the monitor's mode already: no Orbdial choice.
            verify(save.osdSyncOrbdial)
            verify(!save.showsOrbdialChoice)
            mouseClick(save.leftButton)
            waitForIdle()
            compare(TestSupport.writes(0, 0xD9), [24])
            compare(TestSupport.writes(0, 0xED), [24])
            compare(Context.loadImportSettings()["24"], "warm.mccs")
            compare(screen.currentFileName, "warm")
            compare(part("currentFileText").text, (Context.isRTLLayout ? "\u200F" : "") + ": warm")
            tryVerify(() => part("monitorList").enabled)
            tryVerify(() => !MDialogController.isDialogShowing)
        }

        // By keyboard: the list, the file, Return; the dialogs' buttons by Tab and Return.
        function test_keepByKeyboard() {
            startWithFile()
            activate()
            screen.fileList.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(screen.fileList.currentIndex, 0)
            keyClick(Qt.Key_Return)
            const notice = dialog(MDialogController.TypePreviewNotice)
            // "OK" has the focus first.
            tryVerify(() => notice.leftButton.activeFocus)
            keyClick(Qt.Key_Return)
            const save = saveDialog()
            // So has "Save"; Tab goes on to "Cancel", and back to it.
            tryVerify(() => save.leftButton.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(save.rightButton.activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(save.leftButton.activeFocus)
            keyClick(Qt.Key_Return)
            waitForIdle()
            compare(TestSupport.writes(0, 0xD9), [24])
            compare(screen.currentFileName, "warm")
        }

        // Discarded: the slot the monitor was in comes back, nothing is saved or remembered.
        function test_discard() {
            TestSupport.addMonitor("KX271K", "4b11")
            shareFile("warm", "KX271K", 30)
            shareFile("old", "KX271K", 60)
            Context.saveImportSettings({"25": "old.mccs"})
            TestSupport.setVcp(0, 0xDC, 25)
            // The notice is not wanted any more.
            Context.setSetting("ui/notShowPreviewNotice", true)
            start()
            waitForIdle()
            waitForFiles(2)
            compare(screen.currentGamerMode, 1)
            compare(screen.currentFileName, "old")
            TestSupport.clearCalls()
            // The eye at the row's end answers on any row, and does not change the current row.
            const row = fileRow("warm")
            mouseClick(findChild(row, "previewArea"))
            tryVerify(() => MDialogController.getDialog(MDialogController.TypeGeneralWait).isOpened)
            const save = saveDialog()
            compare(save.choosedMode, 1)
            compare(screen.lastGamerMode, 1)
            compare(TestSupport.writes(0, 0xDC), [25])
            // Another slot shown meanwhile: "Cancel" goes back to the slot of the preview.
            screen.currentGamerMode = 2
            mouseClick(save.rightButton)
            waitForIdle()
            compare(TestSupport.writes(0, 0xDC), [25, 25])
            compare(TestSupport.writes(0, 0xD9), [])
            compare(Context.loadImportSettings()["25"], "old.mccs")
            screen.currentGamerMode = 1
            compare(screen.currentFileName, "old")
        }

        function test_noticeCancelled() {
            startWithFile()
            mouseDoubleClickSequence(fileRow("warm"))
            const notice = dialog(MDialogController.TypePreviewNotice)
            mouseClick(notice.rightButton)
            tryVerify(() => !Context.monitorBusy)
            compare(TestSupport.writes(0, 0xDC), [])
            tryVerify(() => part("monitorList").enabled)
        }

        // "Don't show this again": the next preview goes straight to the wait.
        function test_noticeNotAgain() {
            startWithFile()
            mouseDoubleClickSequence(fileRow("warm"))
            const notice = dialog(MDialogController.TypePreviewNotice)
            mouseClick(findChild(notice, "checkBox"))
            compare(Context.setting("ui/notShowPreviewNotice", false), true)
            mouseClick(notice.rightButton)
            tryVerify(() => !Context.monitorBusy)
            tryVerify(() => !MDialogController.isDialogShowing)
            mouseDoubleClickSequence(fileRow("warm"))
            tryVerify(() => MDialogController.getDialog(MDialogController.TypeGeneralWait).isOpened)
            tryVerify(() => !MDialogController.getDialog(MDialogController.TypePreviewNotice).isOpened)
            mouseClick(saveDialog().rightButton)
            waitForIdle()
        }

        // Slot 3 chosen on the controller picture: the preview and the save go there.
        function test_otherSlot() {
            startWithFile()
            mouseClick(part("controllerPicture"), 110, 70)
            compare(screen.currentGamerMode, 2)
            compare(MDialogController.importMCCSConfirmDialog.choosedMode, 2)
            Context.setSetting("ui/notShowPreviewNotice", true)
            mouseDoubleClickSequence(fileRow("warm"))
            const save = saveDialog()
            compare(findChild(save, "question").text,
                    qsTranslate("MImportMCCSConfirmDialog", "Do you want to overwrite the original [Gamer %1] settings?").arg(3))
            mouseClick(save.leftButton)
            waitForIdle()
            compare(screen.lastGamerMode, 2)
            compare(TestSupport.writes(0, 0xD9), [26])
            compare(Context.loadImportSettings()["26"], "warm.mccs")
        }

        function test_damagedFile() {
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.writeFile(TestSupport.settingFilesFolder() + "/broken.mccs", "not a setting file")
            Context.setSetting("ui/notShowPreviewNotice", true)
            start()
            waitForIdle()
            waitForFiles(1)
            mouseDoubleClickSequence(fileRow("broken"))
            const damaged = dialog(MDialogController.TypeFileDamaged)
            compare(damaged.titleText, "File is Damaged")
            tryVerify(() => !MDialogController.getDialog(MDialogController.TypeGeneralWait).isOpened)
            tryVerify(() => !Context.monitorBusy)
            verify(!TestSupport.blanked(0))
            compare(TestSupport.writes(0, 0xD9), [])
            compare(Context.loadImportSettings()["24"], undefined)
            compare(screen.currentFileName, "")
        }

        // The monitor stops taking the picture mode half-way: the picture comes back, the user
        // is told, and the monitors are detected again.
        function test_monitorStopsAnswering() {
            startWithFile()
            Context.setSetting("ui/notShowPreviewNotice", true)
            TestSupport.failVcp(0, 0xDC, -1, "write")
            mouseDoubleClickSequence(fileRow("warm"))
            waitForDetection()
            waitForIdle()
            verify(!TestSupport.blanked(0))
            tryVerify(() => !MDialogController.getDialog(MDialogController.TypeGeneralWait).isOpened)
            tryVerify(() => !MDialogController.getDialog(MDialogController.TypeImportMccsConfirm).isOpened)
            const hint = dialog(MDialogController.TypeHintMessageDialog)
            compare(hint.titleText, qsTranslate("MMonitorFlows", "Monitor not responding"))
            compare(TestSupport.writes(0, 0xD9), [])
            compare(Context.loadImportSettings()["24"], undefined)
            // Detected again, it is selected again.
            compare(screen.selectedDisplay, 0)
        }

        // The window's preview of a file: the notice for the slot shown, then the preview.
        function test_previewByTheWindow() {
            startWithFile()
            mouseClick(part("controllerPicture"), 60, 110)
            compare(screen.currentGamerMode, 1)
            Context.setMonitorBusy(true)
            testCase.window.startPreview("warm.mccs")
            const notice = dialog(MDialogController.TypePreviewNotice)
            compare(notice.titleText, qsTranslate("MDialogController", "Import the monitor settings on [Gamer %1]").arg(2))
            mouseClick(notice.leftButton)
            const save = saveDialog()
            compare(save.importMonitorModel, "KX271K")
            compare(save.choosedMode, 1)
            compare(screen.lastGamerMode, 1)
            compare(TestSupport.writes(0, 0xDC), [25])
            mouseClick(save.leftButton)
            waitForIdle()
            compare(TestSupport.writes(0, 0xD9), [25])
            compare(Context.loadImportSettings()["25"], "warm.mccs")
        }

        // A second preview is refused while the first holds the monitor.
        function test_onePreviewAtATime() {
            startWithFile()
            Context.setSetting("ui/notShowPreviewNotice", true)
            screen.requestPreview("warm.mccs", "eye")
            screen.requestPreview("warm.mccs", "eye")
            mouseClick(saveDialog().rightButton)
            waitForIdle()
            // One preview: one switch into the slot, one back.
            compare(TestSupport.writes(0, 0xDC), [24, 24])
        }
    }
}
