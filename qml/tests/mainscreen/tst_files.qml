import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// The setting files: added by the button's file dialog and by dropping files on the list,
// deleted from the row's menu and by the Delete key; exported from the Export tab, also into a
// folder that cannot be written; the slot chosen on the controller picture.
Item {
    id: root

    SignalSpy {
        id: detections
        target: MCCSMonitorManager
        signalName: "displayInfoCompleted"
    }

    MainScreenCase {
        id: testCase
        name: "Files"

        function startOne() {
            TestSupport.addMonitor("KX271K", "4b11")
            start()
            waitForIdle()
        }

        // The names (without extension) the list shows, in its order.
        function listed() {
            const names = []
            for (let i = 0; i < screen.folderList.count; ++i)
                names.push(Context.urlFileName(screen.folderList.get(i, "fileUrl"), false))
            return names
        }

        // The window point at the middle of the file list.
        function listCentre() {
            const list = screen.fileList
            return list.mapToItem(null, list.width / 2, list.height / 2)
        }

        // The help page button opens the page the options name (for the interface language
        // when one is named for it); with none it is not offered.
        function test_helpPage_data() {
            return [
                {tag: "none", general: "", own: "", opened: ""},
                {tag: "named", general: "https://www.example.invalid/prismlane/help", own: "",
                    opened: "https://www.example.invalid/prismlane/help"},
                {tag: "named for the language", general: "https://www.example.invalid/prismlane/help",
                    own: "https://local.example.invalid/prismlane/help",
                    opened: "https://local.example.invalid/prismlane/help"},
            ]
        }

        function test_helpPage(data) {
            Context.setEnv("help.url", data.general)
            Context.setEnv("help.url." + Context.displayLanguage, data.own)
            TestSupport.clearOpenedUrls()
            startOne()
            const button = part("downloadLocationButton")
            Context.setEnv("help.url", "")
            Context.setEnv("help.url." + Context.displayLanguage, "")
            compare(button.visible, data.opened !== "")
            if (data.opened === "")
                return
            mouseClick(button)
            compare(TestSupport.openedUrls(), [data.opened])
        }

        function test_addByButton() {
            startOne()
            waitForFiles(0)
            verify(part("emptyText").visible)
            const outside = TestSupport.tempFolder("downloads")
            const path = TestSupport.writeFile(outside + "/Shared.mccs", "x")
            mouseClick(part("addButton"))
            chooseFile(MDialogController.addMccsFileDialog, path)
            compare(Context.setting("ui/lastImportPath", ""), String(Context.urlFromLocalFile(outside)))
            waitForFiles(1)
            compare(listed(), ["Shared"])
            verify(!part("emptyText").visible)
        }

        function test_drop_data() {
            return [
                {tag: "setting files", files: ["a.mccs", "b.mccs"], accepted: true, listed: ["a", "b"]},
                {tag: "mixture", files: ["a.mccs", "notes.txt"], accepted: false, listed: []},
                {tag: "other", files: ["picture.png"], accepted: false, listed: []},
            ]
        }

        function test_drop(data) {
            startOne()
            waitForFiles(0)
            const folder = TestSupport.tempFolder("dropped-" + data.tag.replace(" ", "-"))
            const paths = data.files.map(name => TestSupport.writeFile(folder + "/" + name, "x"))
            const p = listCentre()
            compare(TestSupport.dropFiles(window, p.x, p.y, paths), data.accepted)
            waitForFiles(data.listed.length)
            compare(listed(), data.listed)
        }

        function test_deleteFromMenu() {
            shareFile("alpha")
            shareFile("Beta")
            startOne()
            waitForFiles(2)
            // Sorted by name, whatever the case.
            compare(listed(), ["alpha", "Beta"])
            mouseClick(fileRow("Beta"), 20, 10, Qt.RightButton)
            const item = findChild(screen, "deleteItem")
            tryVerify(() => item && item.visible)
            mouseClick(item)
            waitForFiles(1)
            compare(listed(), ["alpha"])
            verify(TestSupport.exists(TestSupport.settingFilesFolder() + "/alpha.mccs"))
        }

        function test_deleteByKey() {
            shareFile("alpha")
            shareFile("beta")
            startOne()
            waitForFiles(2)
            activate()
            mouseClick(fileRow("alpha"))
            compare(screen.fileList.currentIndex, 0)
            verify(screen.fileList.activeFocus)
            keyClick(Qt.Key_Delete)
            waitForFiles(1)
            compare(listed(), ["beta"])
        }

        function test_export() {
            startOne()
            mouseClick(part("exportTab"))
            verify(part("exportPage").visible)
            verify(!part("importPage").visible)
            compare(findChild(part("exportPage"), "modelText").text, (Context.isRTLLayout ? "\u200F" : "") + "KX271K:")
            const button = findChild(part("exportPage"), "exportButton")
            verify(!button.enabled)
            activate()
            mouseClick(findChild(part("exportPage"), "nameField"))
            for (const c of "night")
                keyClick(c)
            compare(screen.exportFileName, "night")
            tryVerify(() => button.enabled)
            TestSupport.setVcp(0, 0x10, 42)
            mouseClick(button)
            const d = MDialogController.exportMccsfileDialog
            compare(Context.urlFileName(d.currentFile, true), "KX271K-night.mccs")
            compare(String(d.folder), String(Context.getDefaultSettingFilesPath()))
            // The file is held busy while the dialog asks.
            verify(Context.monitorBusy)
            // The user picks another folder and a name without the suffix.
            const folder = TestSupport.tempFolder("exports")
            chooseFile(d, folder + "/KX271K-night.txt")
            const written = TestSupport.readSettingFile(folder + "/KX271K-night.mccs")
            compare(written.model, "KX271K")
            compare(written.mode, "mode_3")
            verify(written.vcp_list.indexOf("10:42") >= 0, written.vcp_list)
            compare(Context.setting("ui/lastExportPath", ""), String(Context.urlFromLocalFile(folder)))
            // The folder the file went to, as the window's flows write it.
            compare(testCase.window.getFolderPath(Context.setting("ui/lastExportPath", "")), folder)
            compare(screen.exportFileName, "")
            verify(!Context.monitorBusy)
        }

        function test_exportCancelled() {
            startOne()
            mouseClick(part("exportTab"))
            screen.exportFileName = "night"
            mouseClick(findChild(part("exportPage"), "exportButton"))
            const d = MDialogController.exportMccsfileDialog
            tryVerify(() => d.visible, 5000, "the file dialog opens")
            d.reject()
            verify(!d.visible)
            compare(screen.exportFileName, "")
            verify(!Context.monitorBusy)
        }

        // A folder that cannot be written (a file stands where it would be): the user is told
        // which file could not be written; the monitor is fine, so nothing is detected again.
        function test_exportIntoUnwritableFolder() {
            startOne()
            mouseClick(part("exportTab"))
            screen.exportFileName = "night"
            mouseClick(findChild(part("exportPage"), "exportButton"))
            const blocker = TestSupport.writeFile(TestSupport.tempFolder("blocked") + "/folder", "a file")
            detections.clear()
            chooseFile(MDialogController.exportMccsfileDialog, blocker + "/KX271K-night.mccs")
            const hint = dialog(MDialogController.TypeHintMessageDialog)
            compare(hint.titleText, qsTranslate("MMonitorFlows", "Export failed"))
            verify(hint.text.indexOf(blocker + "/KX271K-night.mccs") >= 0, hint.text)
            verify(!MDialogController.isDialogVisible(MDialogController.TypeMonitorNotFound))
            verify(!MDialogController.isDialogVisible(MDialogController.TypeConnectMonitor))
            compare(detections.count, 0)
            compare(screen.selectedDisplay, 0)
            verify(!Context.monitorBusy)
        }

        // No export while a preview holds the monitor.
        function test_noExportWhileBusy() {
            startOne()
            mouseClick(part("exportTab"))
            screen.exportFileName = "night"
            const button = findChild(part("exportPage"), "exportButton")
            tryVerify(() => button.enabled)
            Context.setMonitorBusy(true)
            verify(!button.enabled)
            Context.setMonitorBusy(false)
        }

        // The controller picture's parts: only the lower half of its circle counts, by the
        // angle from the left (slot 1) through the bottom (slot 2) to the right (slot 3).
        function test_hitTest_data() {
            return [
                {tag: "left", x: 10, y: 70, slot: 0},
                {tag: "lower left", x: 30, y: 100, slot: 0},
                {tag: "bottom", x: 60, y: 110, slot: 1},
                {tag: "lower right", x: 95, y: 105, slot: 2},
                {tag: "right", x: 110, y: 70, slot: 2},
                {tag: "upper half", x: 60, y: 20, slot: -1},
                {tag: "middle line", x: 20, y: 60, slot: -1},
                {tag: "outside the circle", x: 5, y: 115, slot: -1},
            ]
        }

        function test_hitTest(data) {
            TestSupport.addMonitor("KX271K", "4b11")
            // The slot is chosen whether or not the controller is connected.
            TestSupport.setVcp(0, 0xED, 0x0100)
            TestSupport.setVcp(0, 0xDC, 25)
            start()
            waitForIdle()
            compare(screen.currentGamerMode, 1)
            mouseClick(part("controllerPicture"), data.x, data.y)
            compare(screen.currentGamerMode, data.slot < 0 ? 1 : data.slot)
            compare(part("slotBox").currentIndex, screen.currentGamerMode)
            compare(screen.slotAt(data.x, data.y), data.slot)
        }

        // Exactly on a boundary angle nothing is selected.
        function test_hitTestBoundaries() {
            const screenItem = Qt.createQmlObject("import Mccs.Controls; MMainScreen {}", root) as MMainScreen
            compare(screenItem.slotAt(0, 60), -1)
            compare(screenItem.slotAt(120, 60), -1)
            compare(screenItem.slotAt(60, 120), 1)
            // An angle of exactly 0, 60, 120 or 180 degrees selects nothing. Below the centre
            // only 180 comes out exactly (no number's angle is 60 or 120 to the last digit): at
            // the right, the least step below the centre line. At the left the same step is
            // just above 0 degrees, in the first slot.
            const y = 60 + Math.pow(2, -47) // the number after 60
            verify(y > 60)
            compare(Math.atan2(y - 60, 60 - 90) * 180 / Math.PI, 180)
            compare(screenItem.slotAt(90, y), -1)
            compare(screenItem.slotAt(30, y), 0)
            screenItem.destroy()
        }

        function test_slotBox() {
            shareFile("warm")
            Context.saveImportSettings({"26": "warm.mccs"})
            startOne()
            waitForFiles(1)
            activate()
            const box = part("slotBox")
            mouseClick(box)
            tryVerify(() => box.popup.opened)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(screen, "currentGamerMode", 2)
            compare(screen.currentFileName, "warm")
            compare(MDialogController.importMCCSConfirmDialog.choosedMode, 2)
        }
    }
}
