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
            mouseClick(testCase.part("exportTab"))
            const page = testCase.part("exportPage")
            mouseClick(findChild(page, "nameField"))
            for (const c of "night")
                keyClick(c)
            const button = findChild(page, "exportButton")
            tryVerify(() => button.enabled)
            mouseClick(button)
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
            const w = testCase.startProgram()
            const syncButton = testCase.part("applicationSyncButton")
            testCase.scrollTo(syncButton)
            mouseClick(syncButton)
            const settings = testCase.dialogWindow(MDialogController.TypeGameModeSettingsDialog)
            mouseClick(findChild(findChild(settings.settingsList, "toolSection"), "addTile"))
            const apps = testCase.dialogWindow(MDialogController.TypeGameModeInstalledAppsDialog)
            mouseClick(findChild(apps.contentItem, "moreButton"))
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
            const w = testCase.startProgram()
            mouseClick(testCase.part("infoButton"))
            const settings = testCase.dialogWindow(MDialogController.TypeUpdate)
            // "Technical Support" is the last row of the page: the wheel brings it into view.
            const help = findChild(findChild(settings.page, "settingRow" + MSettingBasicPage.ItemHelp),
                                   "helpButton")
            const list = findChild(settings.page, "settingList")
            // (The list flicks on a notch: the next one once it has come to rest.)
            tryVerify(() => {
                if (help.mapToItem(list, 0, help.height).y <= list.height + 0.5)
                    return true
                if (!list.moving)
                    mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
                return false
            }, 10000, "the row shows")
            tryVerify(() => !list.moving)
            mouseClick(help)
            const question = testCase.dialogWindow(MDialogController.TypeExportLogDialog)
            mouseClick(question.leftButton)
            const dialog = testCase.fileDialogOver(settings, testCase.tr("Please select path to save log file"))
            compare(dialog.acceptText, testCase.tr("Save"))
            verify(/^[0-9A-F]{32}_[0-9]{4}\.zip$/.test(dialog.fileName), dialog.fileName)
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
