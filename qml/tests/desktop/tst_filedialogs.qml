import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// The four file dialogs as a user meets them on a desktop without a file dialog of its own: a
// click on what opens each, then Qt's widget dialog in a window of its own, over the window that
// opened it and modal to it, active, in the interface's colours; a file typed and the dialog's
// button clicked; and what the program then does with the file.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "FileDialogs"

        function tr(text: string): string {
            return qsTranslate("MDialogController", text)
        }

        // The Import tab's add button: the dialog opens in the downloads folder, and the setting
        // file chosen there by its name is taken into the list.
        function test_addSettingFile() {
            const w = testCase.startProgram()
            const downloads = String(Context.getDownloadPath())
            TestSupport.writeFile(downloads + "/Shared.mccs", "x")
            mouseClick(testCase.part("addButton"))
            const dialog = testCase.fileDialogOver(w, testCase.tr("Please choose mccs file"))
            compare(dialog.nameFilters, [testCase.tr("MCCS files (*.mccs)")])
            compare(dialog.folder, downloads)
            testCase.shoot("filedialog-add")
            verify(TestSupport.typeInFileDialog("Shared.mccs"), "the file name field has the keyboard")
            verify(TestSupport.acceptFileDialog())
            tryVerify(() => TestSupport.fileDialog().title === undefined, 5000, "the dialog closes")
            tryVerify(() => TestSupport.exists(TestSupport.settingFilesFolder() + "/Shared.mccs"), 5000,
                      "the file is added")
            compare(Context.setting("ui/lastImportPath", ""), String(Context.urlFromLocalFile(downloads)))
        }

        // The Export tab: the save dialog proposes the file and says Save; the file is written
        // where the user says.
        function test_exportSettingFile() {
            const w = testCase.startProgram()
            testCase.clickExport("night")
            const dialog = testCase.fileDialogOver(w, testCase.tr("Please save mccs file"))
            compare(dialog.acceptText, testCase.tr("Save"))
            // Qt's own labels speak the interface's language too.
            compare(dialog.rejectText, qsTranslate("QPlatformTheme", "Cancel"))
            if (testCase.tr("Save") !== "Save")
                verify(dialog.rejectText !== "Cancel", "Qt's labels are translated")
            compare(dialog.fileName, "KX271K-night.mccs")
            testCase.shoot("filedialog-export")
            const folder = TestSupport.tempFolder("exports")
            verify(TestSupport.typeInFileDialog(folder + "/evening.mccs"))
            verify(TestSupport.acceptFileDialog())
            tryVerify(() => TestSupport.exists(folder + "/evening.mccs"), 5000, "the file is written")
            compare(TestSupport.readSettingFile(folder + "/evening.mccs").model, "KX271K")
            verify(!Context.monitorBusy)
        }

        // "More Applications" in "Add Application Sync": every file shows, a program of this
        // platform is taken and linked with the colour mode chosen next.
        function test_linkProgramFile() {
            testCase.startProgram()
            const apps = testCase.clickMoreApplications()
            const dialog = testCase.fileDialogOver(apps, testCase.tr("Please choose exe file"))
            compare(dialog.nameFilters, [testCase.tr("All files (*)"), testCase.tr("Exe files (*.exe)")])
            compare(dialog.selectedNameFilter, testCase.tr("All files (*)"))
            testCase.shoot("filedialog-executable")
            const program = TestSupport.makeProgramFile("sketchpad", true)
            verify(TestSupport.typeInFileDialog(program))
            verify(TestSupport.acceptFileDialog())
            const picker = testCase.dialogWindow(MDialogController.TypeGameModeColorModeDialog)
            compare(picker.type, Monidesk.ColorModeDialogType.CreateByUser)
            mouseClick(findChild(picker.contentItem, "mode_Movie"))
            mouseClick(findChild(picker.contentItem, "saveButton"))
            tryVerify(() => {
                const entries = Context.toolAppSettings
                for (let i = 0; i < entries.length; ++i) {
                    if (entries[i].executable === program.toLowerCase())
                        return true
                }
                return false
            }, 5000, "the program is linked")
        }

        // "Export Logs" in the help question of the settings window: the save dialog goes over
        // the settings window and proposes the log file's name; the archive is written where
        // the user says.
        function test_exportLogs() {
            testCase.startProgram()
            const settings = testCase.clickExportLogs()
            const dialog = testCase.fileDialogOver(settings, testCase.tr("Please select path to save log file"))
            compare(dialog.acceptText, testCase.tr("Save"))
            verify(testCase.isLogName(dialog.fileName), dialog.fileName)
            testCase.shoot("filedialog-log")
            const folder = TestSupport.tempFolder("logs")
            verify(TestSupport.typeInFileDialog(folder + "/diagnostics.zip"))
            verify(TestSupport.acceptFileDialog())
            testCase.settle(() => TestSupport.exists(folder + "/diagnostics.zip"), "the logs are written")
            const entries = TestSupport.zipEntries(folder + "/diagnostics.zip")
            verify(entries !== undefined && entries.length > 0, "a zip archive with the logs")
        }
    }
}
