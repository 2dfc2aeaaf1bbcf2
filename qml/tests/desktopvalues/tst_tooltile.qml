import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest
import "../desktop"

// A program picked through "More Applications" shows, in its tile, the icon the desktop shows
// for it: that of the desktop entry that runs it (Debian's own entry of Python, copied into the
// start menu). A program that no entry runs keeps the tile with its first letter.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "ToolTile"

        // The tile of the linked tool whose program file is path.
        function toolTile(settings, path: string): Item {
            const grid = findChild(findChild(settings.settingsList, "toolSection"), "grid")
            for (let i = 0; i < grid.children.length; ++i) {
                const tile = grid.children[i]
                if (tile.objectName === "tile" && tile.entry.executable === path.toLowerCase())
                    return tile
            }
            return null
        }

        // Links the program at path as a tool, as a user does: "More Applications", the file
        // typed into the file dialog, a colour mode and "Save". The auto-game-mode settings
        // window, where its tile then is.
        function linkThroughTheFileDialog(path: string) {
            const apps = testCase.clickMoreApplications()
            testCase.fileDialogOver(apps, qsTranslate("MDialogController", "Please choose exe file"))
            verify(TestSupport.typeInFileDialog(path))
            verify(TestSupport.acceptFileDialog())
            const picker = testCase.dialogWindow(MDialogController.TypeGameModeColorModeDialog)
            verify(TestSupport.clickThroughX(findChild(picker.contentItem, "mode_Movie")))
            verify(TestSupport.clickThroughX(findChild(picker.contentItem, "saveButton")))
            const settings = MDialogController.getDialog(MDialogController.TypeGameModeSettingsDialog).item
            tryVerify(() => testCase.toolTile(settings, path) !== null, 5000, "the tile shows")
            return settings
        }

        function test_iconOfTheDesktopEntry() {
            const program = "/usr/bin/python3.11"
            const entry = "/usr/share/applications/python3.11.desktop"
            if (!TestSupport.exists(program) || !TestSupport.exists(entry))
                skip("Python's desktop entry is not installed here")
            const text = String(Context.urlFileContent(Context.urlFromLocalFile(entry)))
            verify(text.indexOf("\nExec=" + program) >= 0, text)
            TestSupport.writeFile(TestSupport.startMenuFolder() + "/python3.11.desktop", text)
            testCase.startProgram()
            const settings = testCase.linkThroughTheFileDialog(program)
            const icon = findChild(testCase.toolTile(settings, program), "icon")
            const image = findChild(icon, "image")
            tryCompare(image, "status", Image.Ready)
            verify(image.implicitWidth > 0, "a picture")
            verify(!findChild(icon, "placeholder").visible, "no letter tile")
            testCase.shoot("tooltile-entry-icon", settings)
        }

        function test_letterWithoutAnEntry() {
            const program = TestSupport.makeProgramFile("sketchpad", true)
            testCase.startProgram()
            const settings = testCase.linkThroughTheFileDialog(program)
            const icon = findChild(testCase.toolTile(settings, program), "icon")
            const image = findChild(icon, "image")
            tryVerify(() => image.status !== Image.Loading, 5000, "the icon is looked for")
            tryVerify(() => findChild(icon, "placeholder").visible, 5000, "the letter tile")
            testCase.shoot("tooltile-letter", settings)
        }
    }
}
