import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest

// The windows on a 1366 x 768 screen whose desktop has a panel: each stays whole within the
// screen's free area as the window manager has it; where its designed height does not fit, it
// is cut to that area and its content scrolls, so that everything stays within reach.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "ScreenFit"

        function area(w) {
            return w.availableArea
        }

        // The panel at either edge: the main window with the auto-game-mode panel (772 high)
        // is cut to the free area, whole on the screen; "Application Sync Settings" is reached
        // with the mouse wheel and opens its window, which fits as designed.
        function test_mainWindow_data() {
            return [
                {tag: "panel at the bottom", edge: "bottom", thickness: 40},
                {tag: "panel at the top", edge: "top", thickness: 32},
            ]
        }

        function test_mainWindow(data) {
            verify(TestSupport.addPanel(data.edge, data.thickness), "the panel takes its strip")
            const w = testCase.startProgram()
            const free = testCase.area(w)
            compare([free.x, free.y, free.width, free.height],
                    [0, data.edge === "top" ? data.thickness : 0, 1366, 768 - data.thickness])
            compare(w.designedHeight, 772)
            compare(w.height, free.height)
            compare(w.width, 378)
            const x = TestSupport.x11Window(w)
            verify(testCase.inside(x, free), JSON.stringify(x))
            const button = testCase.part("applicationSyncButton")
            verify(!testCase.shows(button), "below the cut at first")
            verify(testCase.part("windowScrollBar").visible)
            testCase.shoot("screenfit-" + data.edge + "-panel")
            verify(testCase.scrollTo(button) > 0)
            testCase.shoot("screenfit-" + data.edge + "-panel-scrolled", w)
            mouseClick(button)
            const settings = testCase.dialogWindow(MDialogController.TypeGameModeSettingsDialog)
            compare(settings.height, MccsStyle.autoGameModeDialogHeight)
            const s = TestSupport.x11Window(settings)
            verify(testCase.inside(s, free), JSON.stringify(s))
        }

        // Where the designed size fits it is kept: without the auto-game-mode panel the main
        // window is 558 high, nothing to scroll.
        function test_designedSizeWhereItFits() {
            verify(TestSupport.addPanel("bottom", 40))
            const w = testCase.startProgram()
            Monidesk.showGameModeWindow = false
            compare(w.height, 558)
            verify(!testCase.part("windowContent").cut)
            verify(!testCase.part("windowScrollBar").visible)
            tryVerify(() => TestSupport.x11Window(w).height === 558)
            verify(testCase.inside(TestSupport.x11Window(w), testCase.area(w)))
            // The panel back: the window grows, as much as the area has, and stays whole.
            Monidesk.showGameModeWindow = true
            compare(w.height, testCase.area(w).height)
            tryVerify(() => testCase.inside(TestSupport.x11Window(w), testCase.area(w)),
                      5000, "whole on the screen")
        }

        // A free area lower than a popup window: the auto-game-mode settings window is cut to
        // it, whole on the screen, and its lower part is reached with the wheel.
        function test_popupTallerThanTheArea() {
            verify(TestSupport.addPanel("bottom", 260))
            const w = testCase.startProgram()
            const free = testCase.area(w)
            compare(free.height, 508)
            compare(w.height, 508)
            testCase.scrollTo(testCase.part("applicationSyncButton"))
            mouseClick(testCase.part("applicationSyncButton"))
            const settings = testCase.dialogWindow(MDialogController.TypeGameModeSettingsDialog)
            compare(settings.designedHeight, MccsStyle.autoGameModeDialogHeight)
            compare(settings.height, 508)
            const s = TestSupport.x11Window(settings)
            verify(testCase.inside(s, free), JSON.stringify(s))
            const body = findChild(settings.contentItem, "windowBody")
            verify(body.cut)
            compare(body.contentY, 0)
            // The wheel over the title bar, which does not scroll by itself.
            mouseWheel(settings.contentItem, settings.width / 2, 20, 0, -120 * 5)
            compare(body.contentY, MccsStyle.autoGameModeDialogHeight - 508)
            testCase.shoot("screenfit-popup-cut", settings)
        }
    }
}
