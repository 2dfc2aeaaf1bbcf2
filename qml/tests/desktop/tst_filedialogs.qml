import QtQuick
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

        // Return, through the X server, to the dialog that has just opened: it takes what it
        // proposes.
        function acceptAsOpened() {
            tryVerify(() => TestSupport.fileDialog().nameFocused, 5000, "the name field has the keyboard")
            verify(TestSupport.pressThroughX("Return"))
            tryVerify(() => TestSupport.fileDialog().title === undefined, 5000, "the dialog closes")
        }

        function test_exportAsProposed_data() {
            return [
                {tag: "no folder remembered", remembered: ""},
                {tag: "remembered folder", remembered: "kept exports"}
            ]
        }

        // The export's save dialog opens in the folder the last export went to (the setting
        // files' folder before any), with the file proposed there; accepted as it opens, it
        // writes that file.
        function test_exportAsProposed(data) {
            const folder = data.remembered === "" ? TestSupport.settingFilesFolder()
                                                  : TestSupport.tempFolder(data.remembered)
            if (data.remembered !== "")
                Context.setSetting("ui/lastExportPath", String(Context.urlFromLocalFile(folder)))
            const w = testCase.startProgram()
            testCase.clickExport("night")
            const dialog = testCase.fileDialogOver(w, testCase.tr("Please save mccs file"))
            compare(dialog.folder, folder)
            compare(dialog.fileName, "KX271K-night.mccs")
            testCase.acceptAsOpened()
            tryVerify(() => TestSupport.exists(folder + "/KX271K-night.mccs"), 5000, "the file is written")
            compare(TestSupport.readSettingFile(folder + "/KX271K-night.mccs").model, "KX271K")
            compare(Context.setting("ui/lastExportPath", ""), String(Context.urlFromLocalFile(folder)))
        }

        function test_logAsProposed_data() {
            return [{tag: "downloads folder", downloads: true}, {tag: "no downloads folder", downloads: false}]
        }

        // The log's save dialog opens in the downloads folder (the home folder where there is
        // none) with the log's name proposed; accepted as it opens, it writes the logs there. A
        // name typed without a suffix is saved as a zip, and the next log dialog opens where
        // that went.
        function test_logAsProposed(data) {
            const downloads = String(Context.getDownloadPath())
            if (data.downloads)
                TestSupport.writeFile(downloads + "/notes.txt", "x")
            else
                verify(TestSupport.removeFolder(downloads))
            const first = data.downloads ? downloads : TestSupport.homeFolder()
            testCase.startProgram()
            let settings = testCase.clickExportLogs()
            let dialog = testCase.fileDialogOver(settings, testCase.tr("Please select path to save log file"))
            compare(dialog.folder, first)
            verify(testCase.isLogName(dialog.fileName), dialog.fileName)
            const proposed = dialog.fileName
            testCase.acceptAsOpened()
            testCase.settle(() => TestSupport.exists(first + "/" + proposed), "the logs are written")
            verify(TestSupport.zipEntries(first + "/" + proposed).length > 0, "a zip archive")

            const folder = TestSupport.tempFolder("own logs, " + data.tag)
            settings = testCase.clickExportLogs()
            testCase.fileDialogOver(settings, testCase.tr("Please select path to save log file"))
            verify(TestSupport.typeInFileDialog(folder + "/mylogs"))
            verify(TestSupport.acceptFileDialog())
            testCase.settle(() => TestSupport.exists(folder + "/mylogs.zip"), "the logs are written as a zip")
            verify(TestSupport.zipEntries(folder + "/mylogs.zip").length > 0, "a zip archive")
            verify(!TestSupport.exists(folder + "/mylogs"), "nothing without the suffix")

            settings = testCase.clickExportLogs()
            dialog = testCase.fileDialogOver(settings, testCase.tr("Please select path to save log file"))
            compare(dialog.folder, folder)
            verify(testCase.isLogName(dialog.fileName), dialog.fileName)
            testCase.shoot("filedialog-log-proposed")
            const next = dialog.fileName
            testCase.acceptAsOpened()
            testCase.settle(() => TestSupport.exists(folder + "/" + next), "the logs are written where the last went")
        }

        // Where a desktop's dialog leaves the default suffix to the program (as Qt's dialog does
        // here once it has none), a log name typed without one is still saved as a zip.
        function test_logSuffixLeftToTheProgram() {
            const dialog = MDialogController.saveLogDialog
            dialog.defaultSuffix = ""
            try {
                testCase.startProgram()
                const settings = testCase.clickExportLogs()
                testCase.fileDialogOver(settings, testCase.tr("Please select path to save log file"))
                const folder = TestSupport.tempFolder("plain logs")
                verify(TestSupport.typeInFileDialog(folder + "/plain"))
                verify(TestSupport.acceptFileDialog())
                testCase.settle(() => TestSupport.exists(folder + "/plain.zip"), "the logs are written as a zip")
                verify(!TestSupport.exists(folder + "/plain"), "nothing without the suffix")
            } finally {
                dialog.defaultSuffix = "zip"
            }
        }

        // The letters of a label, without its shortcut's mark and the invisible direction marks,
        // in order of their codes: what a whole label shows, in whatever order it is drawn.
        function letters(text: string): string {
            return text.replace(/[&\u200e\u200f\u2066-\u2069]/g, "").split("").sort().join("")
        }

        // The save dialog's labels are whole and read in order, in a right-to-left language as in
        // a left-to-right one: each button's label lies inside the button with room to spare, the
        // file type's pattern reads "(*.mccs)", the folder's path reads from its first "/", and
        // a file's size reads number first ("7.04 KiB" as the list shows it).
        function test_labelsWholeAndInOrder() {
            const folder = TestSupport.tempFolder("labels")
            TestSupport.writeFile(folder + "/Larger.mccs", "x".repeat(7213))
            Context.setSetting("ui/lastExportPath", String(Context.urlFromLocalFile(folder)))
            const w = testCase.startProgram()
            testCase.clickExport("night")
            const dialog = testCase.fileDialogOver(w, testCase.tr("Please save mccs file"))
            testCase.shoot("filedialog-labels")
            for (const part of ["acceptButton", "rejectButton"]) {
                const label = part === "acceptButton" ? dialog.acceptText : dialog.rejectText
                const drawn = TestSupport.fileDialogText(part)
                compare(drawn.lines.length, 1, JSON.stringify(drawn))
                const line = drawn.lines[0]
                compare(testCase.letters(line.text), testCase.letters(label), part)
                verify(line.x >= 8 && line.x + line.width <= drawn.width - 8, part + " " + JSON.stringify(drawn))
            }
            const type = TestSupport.fileDialogText("fileTypeCombo")
            verify(type.lines[0].text.includes("(*.mccs)"), type.lines[0].text)
            const path = TestSupport.fileDialogText("lookInCombo").lines[0].text
            verify(path.startsWith("/") && path.endsWith("/labels"), path)
            const size = TestSupport.fileDialogSize(folder + "/Larger.mccs")
            // (A number in the language's digits, then a unit in Latin letters.)
            verify(/^\S+ [A-Za-z]+$/.test(size), size)
            const rows = TestSupport.fileDialogText("treeView").lines.map(l => l.text)
            verify(rows.some(row => row.includes(size)), JSON.stringify([size, rows]))
        }

        // A path typed into the executable's dialog, fast, then Enter: the completion list that
        // the typing opens goes with the dialog, even where it comes after the dialog has
        // closed (once the folder is read), and the next click reaches the next window. The
        // dialog opened again still completes what is typed.
        function test_completionGoesWithTheDialog() {
            testCase.startProgram()
            const apps = testCase.clickMoreApplications()
            testCase.fileDialogOver(apps, testCase.tr("Please choose exe file"))
            tryVerify(() => TestSupport.fileDialog().nameFocused, 5000, "the name field has the keyboard")
            TestSupport.watchFileDialogFolders()
            verify(TestSupport.typeThroughX("/usr/bin/xmessage"))
            tryVerify(() => TestSupport.fileDialog().fileName === "/usr/bin/xmessage", 5000, "the path is typed")
            testCase.shoot("filedialog-completion")
            verify(TestSupport.pressThroughX("Return"))
            const picker = testCase.dialogWindow(MDialogController.TypeGameModeColorModeDialog)
            // The list would open once the folder it completes in is read.
            tryVerify(() => TestSupport.fileDialogFoldersRead().includes("/usr/bin"), 10000, "the folder is read")
            wait(0)
            compare(JSON.stringify(TestSupport.x11Popups()), "[]", "no pop-up is left")
            testCase.shoot("filedialog-completion-closed", picker)
            const gamer = findChild(picker.contentItem, "mode_Gamer2")
            verify(!gamer.checked)
            verify(TestSupport.clickThroughX(gamer))
            tryVerify(() => gamer.checked, 5000, "the click reaches the window")

            mouseClick(findChild(picker.contentItem, "cancelButton"))
            mouseClick(findChild(apps.contentItem, "moreButton"))
            testCase.fileDialogOver(apps, testCase.tr("Please choose exe file"))
            tryVerify(() => TestSupport.fileDialog().nameFocused, 5000, "the name field has the keyboard")
            verify(TestSupport.pressThroughX("Control+a"))
            verify(TestSupport.typeThroughX("/usr/bin/xmess"))
            tryVerify(() => TestSupport.x11Popups().length === 1, 5000, "the completion opens")
            testCase.shoot("filedialog-completion-again")
            verify(TestSupport.pressThroughX("Escape"))
            tryVerify(() => TestSupport.x11Popups().length === 0, 5000, "the completion closes")
            verify(TestSupport.pressThroughX("Escape"))
            tryVerify(() => TestSupport.fileDialog().title === undefined, 5000, "the dialog closes")
            compare(JSON.stringify(TestSupport.x11Popups()), "[]", "no pop-up is left")
        }
    }
}
