import QtQuick
import Mccs.Controls
import PrismlaneTest
import "../desktop"

// The windows on a 2560 x 1440 screen scaled by 2 (QT_SCALE_FACTOR), whose desktop has a panel
// an odd number of pixels thick: its free area is no whole number of Qt's pixels, and each
// window still lies within it to the device pixel, as high as it allows where the designed
// height does not fit.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "ScaledFit"

        // The screen's free area in the X server's pixels, beside the panel.
        function freeArea(edge: string, thickness: int) {
            return Qt.rect(0, edge === "top" ? thickness : 0, 2560, 1440 - thickness)
        }

        function test_windows_data() {
            return [
                {tag: "panel at the bottom", edge: "bottom", thickness: 27},
                {tag: "panel at the top", edge: "top", thickness: 25},
            ]
        }

        function test_windows(data) {
            verify(TestSupport.addPanel(data.edge, data.thickness), "the panel takes its strip")
            const free = testCase.freeArea(data.edge, data.thickness)
            const w = testCase.startProgram()
            compare(w.contentItem.Screen.devicePixelRatio, 2)
            compare(w.designedHeight, 772)
            tryVerify(() => testCase.inside(TestSupport.x11Window(w), free), 5000,
                      "whole in the free area: " + JSON.stringify(TestSupport.x11Window(w)))
            const main = TestSupport.x11Window(w)
            compare(main.width, 2 * 378)
            // Cut to the area: short of it by less than one of Qt's pixels.
            verify(main.height > free.height - 2, JSON.stringify(main))
            testCase.shoot("scaledfit-" + data.edge + "-panel", w)

            const button = testCase.part("applicationSyncButton")
            testCase.scrollTo(button)
            verify(TestSupport.clickThroughX(button))
            const settings = testCase.dialogWindow(MDialogController.TypeGameModeSettingsDialog)
            tryVerify(() => testCase.inside(TestSupport.x11Window(settings), free), 5000,
                      "the settings window too: " + JSON.stringify(TestSupport.x11Window(settings)))
            testCase.shoot("scaledfit-" + data.edge + "-panel-settings", settings)
        }
    }
}
