import QtQuick
import Mccs
import PrismlaneTest
import "../desktop"

// The save dialogs on a GNOME desktop, where Qt shows GTK's own file dialog (the platform theme
// of qt6-gtk-platformtheme): opened by a click, accepted as they open with Return through the X
// server, they save what the program proposes, where it proposes it. GTK's dialog is no Qt
// widget: what it did shows in the files it leaves.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "GtkFileDialogs"

        function tr(text: string): string {
            return qsTranslate("MDialogController", text)
        }

        // GTK's dialog with that title is the active window, over opener; a picture of it.
        function gtkDialogOver(opener, title: string, picture: string) {
            tryVerify(() => TestSupport.activeX11Window().title === title, 10000, "GTK's dialog opens")
            compare(TestSupport.fileDialog(), {}, "not Qt's widget dialog")
            const active = TestSupport.activeX11Window()
            compare(active.transientFor, TestSupport.x11Window(opener).id)
            const path = TestSupport.grabSettledScreen(picture)
            verify(path !== "", "picture " + picture)
            console.info("[Screenshot]", path)
        }

        // Return to the dialog that has just opened, until it closes.
        function acceptAsOpened(title: string) {
            verify(TestSupport.pressThroughX("Return"))
            tryVerify(() => TestSupport.activeX11Window().title !== title, 10000, "the dialog closes")
        }

        function test_exportAsProposed_data() {
            // In this order: the first row opens the dialog for the first time.
            return [
                {tag: "no folder remembered", remembered: ""},
                {tag: "remembered folder", remembered: "kept exports"}
            ]
        }

        // The export's dialog proposes the file in the folder the last export went to (the
        // setting files' folder before any), from its first opening on.
        function test_exportAsProposed(data) {
            const folder = data.remembered === "" ? TestSupport.settingFilesFolder()
                                                  : TestSupport.tempFolder(data.remembered)
            if (data.remembered !== "")
                Context.setSetting("ui/lastExportPath", String(Context.urlFromLocalFile(folder)))
            const w = testCase.startProgram()
            testCase.clickExport("night")
            const title = testCase.tr("Please save mccs file")
            testCase.gtkDialogOver(w, title, "gtk-export-" + (data.remembered === "" ? "first" : "remembered"))
            testCase.acceptAsOpened(title)
            tryVerify(() => TestSupport.exists(folder + "/KX271K-night.mccs"), 5000, "the file is written")
            compare(TestSupport.readSettingFile(folder + "/KX271K-night.mccs").model, "KX271K")
            compare(Context.setting("ui/lastExportPath", ""), String(Context.urlFromLocalFile(folder)))
        }

        // The log's dialog proposes the log's name in the downloads folder; a name typed without
        // a suffix is saved as a zip, and the next log dialog opens where that went.
        function test_logAsProposed() {
            const downloads = String(Context.getDownloadPath())
            TestSupport.writeFile(downloads + "/notes.txt", "x")
            testCase.startProgram()
            const title = testCase.tr("Please select path to save log file")
            let settings = testCase.clickExportLogs()
            testCase.gtkDialogOver(settings, title, "gtk-log")
            testCase.acceptAsOpened(title)
            testCase.settle(() => testCase.filesIn(downloads, /\.zip$/).length === 1, "the logs are written")
            const saved = testCase.filesIn(downloads, /\.zip$/)[0]
            verify(testCase.isLogName(saved), saved)
            verify(TestSupport.zipEntries(downloads + "/" + saved).length > 0, "a zip archive")

            const folder = TestSupport.tempFolder("own logs")
            settings = testCase.clickExportLogs()
            testCase.gtkDialogOver(settings, title, "gtk-log-again")
            verify(TestSupport.pressThroughX("Control+a"))
            verify(TestSupport.typeThroughX(folder + "/mylogs"))
            testCase.acceptAsOpened(title)
            testCase.settle(() => TestSupport.exists(folder + "/mylogs.zip"), "the logs are written as a zip")
            verify(TestSupport.zipEntries(folder + "/mylogs.zip").length > 0, "a zip archive")
            verify(!TestSupport.exists(folder + "/mylogs"), "nothing without the suffix")

            settings = testCase.clickExportLogs()
            testCase.gtkDialogOver(settings, title, "gtk-log-remembered")
            testCase.acceptAsOpened(title)
            testCase.settle(() => testCase.filesIn(folder, /_[0-9]{4}\.zip$/).length === 1,
                            "the logs are written where the last went")
            verify(testCase.isLogName(testCase.filesIn(folder, /_[0-9]{4}\.zip$/)[0]))
        }
    }
}
