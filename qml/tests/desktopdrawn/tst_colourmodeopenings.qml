import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest
import "../desktop"

// The colour-mode window opened twenty times in a row, as a user does, from a linked program's
// tile and for a program picked in the file dialog, each time drawn on the screen as the X
// server shows it (not drawn again for the test): never black through until the next key, at
// whatever scale the run has and under whichever window manager.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "ColourModeOpenings"

        readonly property int openings: 20

        function toolTile(settings, path: string): Item {
            const grid = findChild(findChild(settings.settingsList, "toolSection"), "grid")
            for (let i = 0; i < grid.children.length; ++i) {
                const tile = grid.children[i]
                if (tile.objectName === "tile" && tile.entry.executable === path.toLowerCase())
                    return tile
            }
            return null
        }

        // A picture's name, as each run has its own: the window manager and the scale.
        function shotName(opening: int, w): string {
            return "colourmode-opening-" + opening + "-" + TestSupport.windowManagerName().toLowerCase()
                   + "-x" + w.contentItem.Screen.devicePixelRatio
                   + (w.contentItem.GraphicsInfo.api === GraphicsInfo.Software ? "-software" : "-opengl")
        }

        function test_openings() {
            Context.setSetting("appAbandonVersion", Context.version)
            const w = testCase.startProgram()
            // The main window as the start-up has it, which gives up its scene graph and graphics
            // while hidden: closed to the notification area once and back, as a user's window
            // often is.
            TestSupport.handToContext(w)
            w.hide()
            tryVerify(() => !TestSupport.x11Window(w).viewable)
            w.showFromTray()
            tryVerify(() => w.active, 5000, "back")
            // A program linked with a colour mode, whose tile opens the window again.
            const path = TestSupport.makeProgramFile("sketchpad", true)
            MDialogController.openDialog(MDialogController.TypeGameModeColorModeDialog, {
                currentMonitorIndex: 0,
                type: Monidesk.ColorModeDialogType.CreateByUser,
                executableUrl: Context.urlFromLocalFile(path),
                appType: "tool"
            })
            const first = testCase.dialogWindow(MDialogController.TypeGameModeColorModeDialog)
            verify(TestSupport.clickThroughX(findChild(first.contentItem, "mode_Movie")))
            verify(TestSupport.clickThroughX(findChild(first.contentItem, "saveButton")))
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeGameModeColorModeDialog))

            const syncButton = testCase.part("applicationSyncButton")
            testCase.scrollTo(syncButton)
            verify(TestSupport.clickThroughX(syncButton))
            const settings = testCase.dialogWindow(MDialogController.TypeGameModeSettingsDialog)
            tryVerify(() => testCase.toolTile(settings, path) !== null, 5000, "the tile shows")
            const tile = testCase.toolTile(settings, path)
            for (let i = 0; i < testCase.openings; ++i) {
                verify(TestSupport.clickThroughX(tile), "opening " + i)
                tryVerify(() => MDialogController.isDialogVisible(MDialogController.TypeGameModeColorModeDialog),
                          5000, "opening " + i + " opens")
                const picker = testCase.dialogWindow(MDialogController.TypeGameModeColorModeDialog)
                // What it draws is what the screen shows.
                let drawn = -1
                tryVerify(() => {
                    drawn = TestSupport.drawnOnScreen(picker)
                    return drawn > 0.97
                }, 5000, "opening " + (i + 1) + " drawn on the screen")
                if (i === 0 || i === testCase.openings - 1)
                    TestSupport.drawnOnScreen(picker, testCase.shotName(i + 1, picker))
                verify(TestSupport.pressThroughX("Escape"))
                tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeGameModeColorModeDialog),
                          5000, "closed after opening " + i)
                tryVerify(() => settings.active, 5000, "the settings window is active again")
                // The window manager has taken the closed window's frame away, which would take
                // the next click.
                verify(TestSupport.windowManagerSynced())
            }
        }

        // The same after the executable's file dialog (Qt's widget dialog) closes, as the window
        // opens for a program picked there.
        function test_openingsAfterTheFileDialog() {
            Context.setSetting("appAbandonVersion", Context.version)
            testCase.startProgram()
            const apps = testCase.clickMoreApplications()
            for (let i = 0; i < testCase.openings; ++i) {
                if (i > 0)
                    verify(TestSupport.clickThroughX(findChild(apps.contentItem, "moreButton")))
                tryVerify(() => TestSupport.fileDialog().title !== undefined, 5000, "the file dialog opens")
                const program = TestSupport.makeProgramFile("sketchpad" + i, true)
                verify(TestSupport.typeInFileDialog(program))
                verify(TestSupport.acceptFileDialog())
                const picker = testCase.dialogWindow(MDialogController.TypeGameModeColorModeDialog)
                let drawn = -1
                tryVerify(() => {
                    drawn = TestSupport.drawnOnScreen(picker)
                    return drawn > 0.97
                }, 5000, "opening " + (i + 1) + " drawn on the screen")
                verify(TestSupport.pressThroughX("Escape"))
                tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeGameModeColorModeDialog),
                          5000, "closed after opening " + (i + 1))
                tryVerify(() => apps.active, 5000, "the applications window is active again")
                verify(TestSupport.windowManagerSynced())
            }
        }
    }
}
