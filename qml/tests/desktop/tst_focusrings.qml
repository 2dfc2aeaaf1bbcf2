import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest
import VmProgram

// Every Tab stop shows where the keyboard is: with the keys as the X server has them, each stop
// Tab reaches on the main screen and in "Add Application Sync" draws a focus ring a user sees
// (a stop that would show none is not a stop). The combo boxes open on Return as on Space.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "FocusRings"

        function press(key: string) {
            verify(TestSupport.pressThroughX(key), "the key " + key)
        }

        // A focus ring drawn within item: a visible outline in the focus colour, on the screen.
        function ringIn(item: Item): bool {
            const ring = item as Rectangle
            if (ring !== null && ring.visible && ring.border.width > 0 && ring.width > 0
                    && Qt.colorEqual(ring.border.color, MccsStyle.focusColor))
                return true
            for (let i = 0; i < item.children.length; ++i) {
                if (testCase.ringIn(item.children[i]))
                    return true
            }
            return false
        }

        function describe(item: Item): string {
            const r = item.mapToItem(null, 0, 0, item.width, item.height)
            return (item.objectName || String(item)) + " " + JSON.stringify(r)
        }

        // Tabs around the window until the focus comes to a stop it has been at: the stops that
        // showed no ring.
        function ringlessStops(w): var {
            const reached = []
            const ringless = []
            for (let i = 0; i < 60; ++i) {
                const before = w.activeFocusItem
                testCase.press("Tab")
                tryVerify(() => w.activeFocusItem !== before, 5000, "Tab moves the focus")
                const item = w.activeFocusItem
                if (reached.indexOf(item) >= 0)
                    return ringless
                reached.push(item)
                testCase.rendered(item)
                if (!testCase.ringIn(item))
                    ringless.push(testCase.describe(item))
            }
            fail("Tab goes round")
        }

        // The main screen's Import page, with setting files and without: each stop Tab reaches
        // from the tabs on shows its ring (an empty file list is no stop).
        function test_mainScreen_data() {
            return [{tag: "files", files: true}, {tag: "none", files: false}]
        }

        function test_mainScreen(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            if (data.files)
                TestSupport.writeSettingFile("Racing.mccs", "KX271K", "16:50;18:50;")
            const w = testCase.startProgram()
            const list = testCase.part("fileList")
            tryCompare(list, "count", data.files ? 1 : 0)
            verify(TestSupport.clickThroughX(testCase.part("importTab")))
            tryVerify(() => testCase.part("importTab").activeFocus)
            const ringless = testCase.ringlessStops(w)
            compare(ringless, [])
            testCase.focusToward(w, testCase.part("exportTab"))
            testCase.press("Tab")
            tryVerify(() => w.activeFocusItem !== testCase.part("exportTab"))
            compare(w.activeFocusItem, data.files ? list : testCase.part("addButton"))
            testCase.shoot("focusrings-import-" + data.tag, w)
        }

        // Tabs until item has the focus.
        function focusToward(w, item: Item) {
            for (let i = 0; i < 30 && w.activeFocusItem !== item; ++i) {
                const before = w.activeFocusItem
                testCase.press("Tab")
                tryVerify(() => w.activeFocusItem !== before, 5000, "Tab moves the focus")
            }
            compare(w.activeFocusItem, item)
        }

        // "Add Application Sync": a list with programs shows a ring on the current one; an empty
        // list is no stop.
        function test_addApplicationSync_data() {
            return [{tag: "none", programs: false}, {tag: "programs", programs: true}]
        }

        function test_addApplicationSync(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            testCase.startProgram()
            if (data.programs) {
                TestSupport.addInstalledGame("Overwatch", "C:/Games/Overwatch/Overwatch.exe")
                TestSupport.addStartMenuProgram("Notepad", "C:/Windows/notepad.exe")
                verify(TestSupport.scanPrograms())
                compare(VmProgramContext.gameApps.length, 1)
            }
            MDialogController.openDialog(MDialogController.TypeGameModeInstalledAppsDialog,
                                         {currentMonitorIndex: 0})
            const d = testCase.dialogWindow(MDialogController.TypeGameModeInstalledAppsDialog)
            const list = findChild(d.contentItem, "appList")
            tryVerify(() => findChild(d.contentItem, "gameTab").activeFocus)
            compare(list.count, data.programs ? 1 : 0)
            const ringless = testCase.ringlessStops(d)
            compare(ringless, [])
            // The list is a stop only with programs in it.
            let reached = false
            for (let i = 0; i < 5 && !reached; ++i) {
                testCase.press("Tab")
                testCase.rendered(d.contentItem)
                reached = list.activeFocus
            }
            compare(reached, data.programs)
            testCase.shoot("focusrings-applications-" + data.tag, d)
        }

        // The language box opens on Return as on Space, and Escape closes it unchanged.
        function test_comboOpens_data() {
            return [{tag: "return", key: "Return"}, {tag: "space", key: "space"}]
        }

        function test_comboOpens(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            testCase.startProgram()
            MDialogController.openSettings(MDialogController.TabSettings)
            const d = testCase.dialogWindow(MDialogController.TypeUpdate)
            const box = findChild(findChild(d.page, "settingRow" + MSettingBasicPage.ItemLanguage),
                                  "languageBox")
            verify(box)
            testCase.focusToward(d, box)
            verify(box.visualFocus)
            const index = box.currentIndex
            testCase.press(data.key)
            tryVerify(() => box.popup.opened, 5000, data.key + " opens the list")
            compare(box.highlightedIndex, index)
            testCase.shoot("focusrings-language-" + data.tag, d)
            testCase.press("Escape")
            tryVerify(() => !box.popup.visible, 5000, "the list closes")
            compare(box.currentIndex, index)
            verify(!Context.hasSetting("language"), "nothing chosen")
        }
    }
}
