import QtQuick
import QtQuick.Window
import QtTest
import Qt.labs.platform as Platform
import Mccs
import Mccs.Controls
import PrismlaneTest

// The dialog controller: each dialog type opens with its texts and buttons, its buttons emit
// the controller's signals, the file dialogs' acceptance and the checks of a chosen
// executable.
Item {
    id: root

    SignalSpy { id: spy }
    SignalSpy { id: spy2 }

    // A window that opens a file dialog.
    Component {
        id: plainWindow
        Window {
            width: 200
            height: 100
        }
    }

    // Stands in for the program's update checker: records what the controller asks of it.
    QtObject {
        id: checker

        property int status: XAppUpdate.StatusUnknown
        property var calls: []
        property bool serverSetUp: true

        signal downloadProgress(real bytesReceived, real bytesTotal)
        signal downloadCompleted()
        signal downloadFailed(int err, string reason)

        function checkAppUpdate(servers: var) { checker.calls.push("check " + servers.join(",")) }
        function isServerSetUp(): bool { return checker.serverSetUp }
        function startDownload() { checker.calls.push("start") }
        function stopDownload() { checker.calls.push("stop") }
        function copyDownloadedFile(): bool { checker.calls.push("copy"); return true }
        function getVersionName(): string { return "9.1.0" }
    }

    TestCase {
        id: testCase
        name: "DialogController"
        when: windowShown

        function init() {
            TestSupport.clearSettings()
            TestSupport.resetWorld()
            TestSupport.resetQuitRequests()
            MDialogController.referenceRect = Qt.rect(100, 100, 378, 558)
            checker.status = XAppUpdate.StatusUnknown
            checker.calls = []
            checker.serverSetUp = true
            Context.setEnv("support.url", "")
            TestSupport.clearOpenedUrls()
            MDialogController.appUpdate = checker
            MDialogController.updatedMessage = ""
            spy.clear()
            spy2.clear()
        }

        function cleanup() {
            MDialogController.appUpdate = null
            // A check asked for by a button runs now, with no checker, not in the next test.
            TestSupport.advance(1000)
            for (let type = 0; type <= MDialogController.TypeExportLogDialog; ++type)
                MDialogController.closeDialog(type)
            tryVerify(() => !MDialogController.isDialogShowing)
            for (let type = 0; type <= MDialogController.TypeExportLogDialog; ++type) {
                const d = MDialogController.getDialog(type)
                if (d && d.active !== undefined)
                    tryVerify(() => !d.active, 5000, "dialog " + type + " goes")
            }
        }

        function open(type, props) {
            MDialogController.openDialog(type, props || {})
            const loader = MDialogController.getDialog(type)
            tryVerify(() => loader.isOpened, 5000, "dialog " + type + " opens")
            tryVerify(() => loader.item.active, 5000, "dialog " + type + " is active")
            return loader.item
        }

        function listen(signalName, second) {
            spy.target = MDialogController
            spy.signalName = signalName
            spy.clear()
            if (second) {
                spy2.target = MDialogController
                spy2.signalName = second
                spy2.clear()
            }
        }

        function test_texts_data() {
            return [
                {tag: "monitor not found", type: MDialogController.TypeMonitorNotFound,
                    title: "Monitor not found", left: "Try again", right: "Info"},
                {tag: "wait", type: MDialogController.TypeGeneralWait, title: "Please Wait", left: "", right: ""},
                {tag: "file damaged", type: MDialogController.TypeFileDamaged, title: "File is Damaged",
                    left: "Close", right: "", english: true},
                {tag: "update available", type: MDialogController.TypeUpdateAvailable,
                    title: "Update Available", left: "Update", right: "Not Now"},
                {tag: "update failed", type: MDialogController.TypeUpdateFailed, title: "Update Failed",
                    left: "Quit", right: ""},
                {tag: "detecting", type: MDialogController.TypeConnectMonitor, title: "Detecting the Models",
                    left: "", right: ""},
                {tag: "no network", type: MDialogController.TypeNoNetwork, title: "Network error",
                    left: "Retry", right: "Quit"},
                {tag: "time-out", type: MDialogController.TypeNetworkTimeout, title: "Update Failed",
                    left: "Quit", right: ""},
                {tag: "delete link", type: MDialogController.TypeDeleteAppSettingConfirmDialog, title: "",
                    left: "OK", right: "Cancel"},
                {tag: "reconnect", type: MDialogController.TypeReconnectAppDialog,
                    title: "Application Sync Disconnected", left: "Reconnect", right: "Cancel"},
                {tag: "language", type: MDialogController.TypeLanguageHintDialog, title: "", left: "OK", right: ""},
                {tag: "export log", type: MDialogController.TypeExportLogDialog, title: "",
                    left: "Export Logs", right: "Contact Us", support: "https://support.example.invalid/prismlane"},
                {tag: "export log, no support site", type: MDialogController.TypeExportLogDialog,
                    title: "", left: "Export Logs", right: ""},
            ]
        }

        function test_texts(data) {
            Context.setEnv("support.url", data.support || "")
            const d = open(data.type)
            const tr = (text) => data.english || text === "" ? text : qsTranslate("MDialogController", text)
            compare(d.titleText, tr(data.title))
            compare(d.leftButtonText, tr(data.left))
            compare(d.rightButtonText, tr(data.right))
            compare(d.leftButton.visible, data.left !== "")
            compare(d.rightButton.visible, data.right !== "")
            verify(MDialogController.isDialogVisible(data.type))
            // Centred on the main window.
            compare(d.x, Math.round(100 + (378 - d.width) / 2))
            compare(d.y, Math.round(100 + (558 - d.height) / 2))
            if (data.type === MDialogController.TypeLanguageHintDialog)
                compare(d.height, 130)
        }

        function test_dimming_data() {
            return [
                {tag: "wait dims", type: MDialogController.TypeGeneralWait, dims: true},
                {tag: "damaged file does not", type: MDialogController.TypeFileDamaged, dims: false},
                {tag: "hint dims", type: MDialogController.TypeHintMessageDialog, dims: true},
                {tag: "settings dim", type: MDialogController.TypeUpdate, dims: true},
                {tag: "close question dims", type: MDialogController.TypeCloseActionCheckDialog, dims: true},
                {tag: "colour mode does not", type: MDialogController.TypeGameModeColorModeDialog, dims: false},
                {tag: "applications do not", type: MDialogController.TypeGameModeInstalledAppsDialog, dims: false},
                {tag: "game mode settings do not", type: MDialogController.TypeGameModeSettingsDialog, dims: false},
            ]
        }

        function test_dimming(data) {
            verify(!MDialogController.isDialogShowing)
            open(data.type)
            compare(MDialogController.isDialogShowing, data.dims)
        }

        // The dialogs that shade the main screen, each by its own flag: all but the damaged
        // file, the two setting-file dialogs and the three auto-game-mode windows.
        function test_dimmingDialogs() {
            const types = []
            for (let i = 0; i < MDialogController.dialogs.length; ++i)
                types.push(MDialogController.dialogs[i].dialogType)
            compare(types, [0, 1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27])
        }

        // The windows of the settings and auto-game-mode parts are the controller's too.
        function test_windows_data() {
            return [
                {tag: "settings", type: MDialogController.TypeUpdate, file: "MSettingsWindow"},
                {tag: "colour mode", type: MDialogController.TypeGameModeColorModeDialog,
                    file: "MGameModeColorModeDialog"},
                {tag: "applications", type: MDialogController.TypeGameModeInstalledAppsDialog,
                    file: "MGameModeInstalledAppsDialog"},
                {tag: "game mode settings", type: MDialogController.TypeGameModeSettingsDialog,
                    file: "MGameModeSettingsDialog"},
                {tag: "close question", type: MDialogController.TypeCloseActionCheckDialog,
                    file: "MCloseActionCheckDialog"},
            ]
        }

        function test_windows(data) {
            const d = open(data.type)
            verify(String(d).startsWith(data.file), String(d))
            MDialogController.closeDialog(data.type)
            tryVerify(() => !MDialogController.isDialogVisible(data.type))
        }

        // These buttons lead to the settings window, on their tab.
        function test_toSettings_data() {
            return [
                {tag: "info", type: MDialogController.TypeMonitorNotFound, button: "right",
                    tab: MDialogController.TabSupportList},
                {tag: "not now", type: MDialogController.TypeUpdateAvailable, button: "right",
                    tab: MDialogController.TabUpdate},
                {tag: "update failed", type: MDialogController.TypeUpdateFailed, button: "left",
                    tab: MDialogController.TabUpdate},
                {tag: "no network", type: MDialogController.TypeNoNetwork, button: "right",
                    tab: MDialogController.TabUpdate},
                {tag: "time-out", type: MDialogController.TypeNetworkTimeout, button: "left",
                    tab: MDialogController.TabSettings},
                {tag: "download cancelled", type: MDialogController.TypeDownload, button: "left",
                    tab: MDialogController.TabUpdate},
            ]
        }

        function test_toSettings(data) {
            const d = open(data.type)
            mouseClick(data.button === "left" ? d.leftButton : d.rightButton)
            const settings = MDialogController.getDialog(MDialogController.TypeUpdate)
            tryVerify(() => settings.isOpened, 5000, "the settings window opens")
            compare(settings.item.tabIndex, data.tab)
            // Open already, it turns to the tab asked for.
            MDialogController.openSettings(MDialogController.TabAnnouncements)
            compare(settings.item.tabIndex, MDialogController.TabAnnouncements)
        }

        // The close question: "OK" stores the two boxes; whichever way it closes, what closing
        // was asked for runs once.
        function test_closeAction_data() {
            return [{tag: "ok", button: "left", stored: true},
                    {tag: "cancel", button: "right", stored: false},
                    {tag: "escape", button: "", stored: false}]
        }

        function test_closeAction(data) {
            Context.autoStartEnabled = true
            let runs = 0
            MDialogController.closeCallback = () => ++runs
            const d = open(MDialogController.TypeCloseActionCheckDialog)
            mouseClick(findChild(d.contentItem, "autoLaunchHideBox"))
            verify(!d.isAutoLaunchHide)
            compare(runs, 0)
            if (data.button === "left")
                mouseClick(d.leftButton)
            else if (data.button === "right")
                mouseClick(d.rightButton)
            else
                keyClick(Qt.Key_Escape)
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeCloseActionCheckDialog))
            tryCompare(MDialogController, "closeCallback", null)
            compare(runs, 1)
            compare(Context.setting("autoLaunchHide", true), !data.stored)
            compare(Context.setting("autoLaunch", false), data.stored)
            verify(Context.autoStartEnabled)
            // Opened again without a callback: nothing runs.
            open(MDialogController.TypeCloseActionCheckDialog)
            MDialogController.closeDialog(MDialogController.TypeCloseActionCheckDialog)
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeCloseActionCheckDialog))
            compare(runs, 1)
        }

        // The dialogs name their types: every value of DialogType has exactly one loader or
        // file dialog, and each of those names a value of DialogType.
        function test_oneDialogPerType() {
            const types = TestSupport.enumValues(MDialogController, "DialogType")
            const values = Object.values(types)
            verify(values.length > 0, "DialogType is listed")
            const named = []
            for (let i = 0; i < MDialogController.data.length; ++i) {
                const type = MDialogController.data[i].dialogType
                if (type !== undefined)
                    named.push(type)
            }
            for (const key of Object.keys(types)) {
                compare(named.filter((type) => type === types[key]).length, 1, key + " has one dialog")
                verify(MDialogController.getDialog(types[key]) !== null, key + " is found")
            }
            for (const type of named)
                verify(values.indexOf(type) >= 0, "dialog type " + type + " is in DialogType")
        }

        function test_unknownType() {
            compare(MDialogController.getDialog(99), null)
            compare(MDialogController.getDialog(-1), null)
            MDialogController.openDialog(99, {})
            MDialogController.closeDialog(99)
            verify(!MDialogController.isDialogVisible(99))
        }

        function test_openTwiceKeepsTheFirst() {
            const d = open(MDialogController.TypeHintMessageDialog, {titleText: "first", text: "one", notAProperty: 1})
            compare(d.titleText, "first")
            MDialogController.openDialog(MDialogController.TypeGeneralWait, {})
            MDialogController.openDialog(MDialogController.TypeHintMessageDialog, {titleText: "second"})
            compare(MDialogController.loaderOf(MDialogController.TypeHintMessageDialog).item, d)
            compare(d.titleText, "first")
            // Reopened after closing, it starts from its defaults.
            MDialogController.closeDialog(MDialogController.TypeHintMessageDialog)
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeHintMessageDialog))
            const again = open(MDialogController.TypeHintMessageDialog, {text: "two"})
            compare(again.titleText, "")
            compare(again.text, "two")
        }

        function test_buttons_data() {
            return [
                {tag: "try again", type: MDialogController.TypeMonitorNotFound, button: "left",
                    signal: "startConnectMonitor"},
                {tag: "retry", type: MDialogController.TypeNoNetwork, button: "left", signal: "tryCheckOTAUpdate"},
                {tag: "not now", type: MDialogController.TypeUpdateAvailable, button: "right",
                    signal: "newUpdateAvailable"},
                {tag: "download cancelled", type: MDialogController.TypeDownload, button: "left",
                    signal: "newUpdateAvailable"},
                {tag: "delete cancelled", type: MDialogController.TypeDeleteAppSettingConfirmDialog,
                    button: "right", signal: "cancelAppEditMode"},
                {tag: "consent refused", type: MDialogController.TypeAnnouncement, button: "left",
                    signal: "confirmAnnouncement", args: [false]},
            ]
        }

        function test_buttons(data) {
            listen(data.signal)
            const d = open(data.type)
            mouseClick(data.button === "left" ? d.leftButton : d.rightButton)
            compare(spy.count, 1)
            if (data.args)
                compare(spy.signalArguments[0][0], data.args[0])
            // A button closes its dialog.
            tryVerify(() => !MDialogController.isDialogVisible(data.type))
        }

        function test_deleteLink() {
            listen("deleteAppSetting")
            const d = open(MDialogController.TypeDeleteAppSettingConfirmDialog, {
                executable: "C:/Games/Fictional/game.exe", modelName: "KX251X+", fileName: "game.exe", appType: "game"})
            mouseClick(d.leftButton)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "C:/Games/Fictional/game.exe")
            compare(spy.signalArguments[0][1], "KX251X+")
        }

        function test_previewNotice() {
            listen("confirmPreview", "cancelPreview")
            const d = open(MDialogController.TypePreviewNotice, {selectedGamer: 2, fileName: "Night.mccs"})
            compare(d.titleText, qsTranslate("MDialogController", "Import the monitor settings on [Gamer %1]").arg(2))
            verify(!d.checked)
            // The box is written at every change.
            mouseClick(findChild(d.contentItem, "checkBox"))
            compare(Context.setting("ui/notShowPreviewNotice", false), true)
            mouseClick(d.leftButton)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "Night.mccs")
            compare(spy2.count, 0)
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypePreviewNotice))
            // Reopened, the box shows the setting; closed without an answer, it cancels.
            const again = open(MDialogController.TypePreviewNotice, {selectedGamer: 1, fileName: "Night.mccs"})
            verify(again.checked)
            keyClick(Qt.Key_Escape)
            tryCompare(spy2, "count", 1)
            compare(spy.count, 1)
        }

        function test_importConfirm() {
            listen("confirmImport", "cancelImport")
            const loader = MDialogController.importMCCSConfirmDialog
            loader.choosedMode = 2
            loader.fileName = "Night.mccs"
            loader.currentMonitorModel = "KX271K"
            loader.importMonitorModel = "KX271K"
            const d = open(MDialogController.TypeImportMccsConfirm, {orbdialEnable: true, osdSyncOrbdial: false})
            compare(d.titleText, qsTranslate("MImportMCCSConfirmDialog", "Save Settings"))
            compare(findChild(d.contentItem, "question").text,
                    qsTranslate("MImportMCCSConfirmDialog", "Do you want to overwrite the original [Gamer %1] settings?").arg(3))
            const box = findChild(d.contentItem, "orbdialBox")
            verify(box.visible)
            verify(!findChild(d.contentItem, "monitorBox").enabled)
            mouseClick(box)
            mouseClick(d.leftButton)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], true)
            compare(spy2.count, 0)
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeImportMccsConfirm))
            // Closed any other way, the preview is discarded.
            open(MDialogController.TypeImportMccsConfirm, {orbdialEnable: false})
            keyClick(Qt.Key_Escape)
            tryCompare(spy2, "count", 1)
        }

        function test_importWarnings_data() {
            return [
                {tag: "same model", file: "KX271K", monitor: "KX271K", warning: ""},
                {tag: "no file model", file: "", monitor: "KX271K", warning: ""},
                {tag: "other series", file: "KX251X+", monitor: "KX271K",
                    warning: "The color performance may vary due to different color specifications."},
                {tag: "same series K", file: "KX272KE", monitor: "KX241K", warning: ""},
                {tag: "X and Q", file: "KX251X+", monitor: "KX240Q",
                    warning: "The color performance may vary due to different color gamut."},
                {tag: "Q and X", file: "KX270Q", monitor: "KX271X+",
                    warning: "The color performance may vary due to different color gamut."},
                {tag: "unreadable name", file: "KX", monitor: "KX271K",
                    warning: "The color performance may vary due to different color specifications."},
            ]
        }

        function test_importWarnings(data) {
            const loader = MDialogController.importMCCSConfirmDialog
            loader.currentMonitorModel = data.monitor
            loader.importMonitorModel = data.file
            const d = open(MDialogController.TypeImportMccsConfirm, {})
            const warning = findChild(d.contentItem, "warning")
            const expected = data.warning === "" ? "" : qsTranslate("MImportMCCSConfirmDialog", data.warning)
            compare(d.warningText, expected)
            compare(warning.visible, expected !== "")
            compare(d.height, expected === "" ? 186 : Math.max(196 + 14 * warning.lineCount, d.height))
            verify(!findChild(d.contentItem, "orbdialBox").visible)
        }

        function test_updateFailedCode() {
            Context.setEnv("support.url", "https://support.example.invalid/prismlane")
            MDialogController.getDialog(MDialogController.TypeUpdateFailed).errorCode = -903
            const d = open(MDialogController.TypeUpdateFailed)
            verify(d.text.indexOf("-903") >= 0)
            verify(d.text.indexOf("support.example.invalid") >= 0)
        }

        function test_hint() {
            const d = open(MDialogController.TypeHintMessageDialog, {titleText: "Title", text: "Message"})
            compare(d.messageWidth, 320)
            compare(d.leftButtonText, qsTranslate("MDialogController", "OK"))
            mouseClick(d.leftButton)
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeHintMessageDialog))
        }

        // Closed by the window system: the licence is declined. Escape declines nothing.
        function test_licenceDisagreeQuits() {
            const d = open(MDialogController.TypeEULADialog)
            keyClick(Qt.Key_Escape)
            wait(0)
            verify(d.visible)
            compare(TestSupport.quitRequests, 0)
            d.close()
            tryCompare(TestSupport, "quitRequests", 1)
        }

        function test_fileDialogs_data() {
            return [
                {tag: "add", type: MDialogController.TypeAddMccsFile, signal: "addMccsFile",
                    title: "Please choose mccs file", filter: "MCCS files (*.mccs)"},
                {tag: "export", type: MDialogController.TypeExportMccsfile, signal: "confirmExport",
                    title: "Please save mccs file", filter: "MCCS files (*.mccs)"},
            ]
        }

        function test_fileDialogs(data) {
            listen(data.signal)
            const d = MDialogController.getDialog(data.type)
            compare(d.title, qsTranslate("MDialogController", data.title))
            compare(d.nameFilters[0], qsTranslate("MDialogController", data.filter))
            d.file = Context.urlFromLocalFile(TestSupport.writeFile(TestSupport.tempFolder("chosen") + "/x.mccs", "x"))
            d.accepted()
            compare(spy.count, 1)
            // File dialogs never count as showing dialogs.
            verify(!MDialogController.isDialogShowing)
        }

        // Each file dialog opens over the window its opener names, else over the main window,
        // modal to that window only; a save dialog says so on its button.
        function test_fileDialogWindows_data() {
            return [
                {tag: "add", type: MDialogController.TypeAddMccsFile, save: false},
                {tag: "export", type: MDialogController.TypeExportMccsfile, save: true},
                {tag: "executable", type: MDialogController.TypeSelectExeFileDialog, save: false},
                {tag: "log", type: MDialogController.TypeSaveLogDialog, save: true},
            ]
        }

        function test_fileDialogWindows(data) {
            const d = MDialogController.getDialog(data.type)
            compare(d.modality, Qt.WindowModal)
            compare(d.fileMode === Platform.FileDialog.SaveFile, data.save)
            compare(d.acceptLabel, data.save ? qsTranslate("MDialogController", "Save") : "")
            const opener = createTemporaryObject(plainWindow, root)
            opener.show()
            MDialogController.openDialog(data.type, {parentWindow: opener})
            tryVerify(() => d.visible, 5000, "the file dialog opens")
            compare(d.parentWindow, opener)
            MDialogController.closeDialog(data.type)
            tryVerify(() => !d.visible)
            MDialogController.mainWindow = opener
            MDialogController.openDialog(data.type, {})
            tryVerify(() => d.visible, 5000, "the file dialog opens again")
            compare(d.parentWindow, opener)
            MDialogController.closeDialog(data.type)
            tryVerify(() => !d.visible)
            MDialogController.mainWindow = null
        }

        // A file dialog that a dialog's button opens goes over the window that dialog was
        // opened over (the dialog itself closes): the settings window's export of the logs,
        // the auto-game-mode settings' reconnection of a program.
        function test_fileDialogOpeners_data() {
            return [
                {tag: "log", window: MDialogController.TypeUpdate, dialog: MDialogController.TypeExportLogDialog,
                    fileDialog: MDialogController.TypeSaveLogDialog},
                {tag: "reconnect", window: MDialogController.TypeGameModeSettingsDialog,
                    dialog: MDialogController.TypeReconnectAppDialog,
                    fileDialog: MDialogController.TypeSelectExeFileDialog},
            ]
        }

        function test_fileDialogOpeners(data) {
            const w = open(data.window)
            const d = open(data.dialog)
            mouseClick(d.leftButton)
            const fileDialog = MDialogController.getDialog(data.fileDialog)
            tryVerify(() => fileDialog.visible, 5000, "the file dialog opens")
            compare(fileDialog.parentWindow, w)
            MDialogController.closeDialog(data.fileDialog)
            tryVerify(() => !fileDialog.visible)
        }

        // The program picker lists every file first (a program of this platform has no
        // suffix), Windows programs beside.
        function test_executableFilters() {
            const d = MDialogController.selectExeFileDialog
            compare(d.nameFilters, [qsTranslate("MDialogController", "All files (*)"),
                                    qsTranslate("MDialogController", "Exe files (*.exe)")])
        }

        function test_fileDialogFolders() {
            const exportDialog = MDialogController.exportMccsfileDialog
            exportDialog.proposedName = "KX271K-night"
            MDialogController.openDialog(MDialogController.TypeExportMccsfile, {})
            compare(String(exportDialog.folder), String(Context.getDefaultSettingFilesPath()))
            compare(Context.urlFileName(exportDialog.currentFile, true), "KX271K-night.mccs")
            MDialogController.closeDialog(MDialogController.TypeExportMccsfile)
            const kept = Context.urlFromLocalFile(TestSupport.tempFolder("kept"))
            Context.setSetting("ui/lastExportPath", String(kept))
            MDialogController.openDialog(MDialogController.TypeExportMccsfile, {})
            compare(String(exportDialog.folder), String(kept))
            MDialogController.closeDialog(MDialogController.TypeExportMccsfile)

            const addDialog = MDialogController.addMccsFileDialog
            TestSupport.writeFile(Context.urlToLocalFile(Context.urlFromLocalFile(String(Context.getDownloadPath()))) + "/.keep", "")
            MDialogController.openDialog(MDialogController.TypeAddMccsFile, {})
            compare(String(addDialog.folder), String(Context.urlFromLocalFile(String(Context.getDownloadPath()))))
            MDialogController.closeDialog(MDialogController.TypeAddMccsFile)
        }

        function test_logFileName() {
            const name = MDialogController.logFileName(new Date(2024, 4, 3, 14, 7, 9))
            verify(name.endsWith("_0709.zip"), name)
            const digest = name.substring(0, name.indexOf("_"))
            compare(digest, Qt.md5(Context.deviceIdentifier).toUpperCase())
            compare(digest.length, 32)
            // The same machine gives the same digest every time.
            verify(MDialogController.logFileName(new Date(2024, 4, 3, 9, 0, 1)).startsWith(digest + "_0001"))
        }

        function test_executable_data() {
            return [
                {tag: "upper case", file: "GAME.EXE", added: true},
                {tag: "lower case", file: "game.exe", added: true},
                {tag: "shortcut", file: "game.exe.lnk", added: false, hint: "Invalid file format"},
                {tag: "no suffix", file: "game", added: false, hint: "Invalid file format"},
                {tag: "program file", file: "sketchpad", executable: true, added: true},
            ]
        }

        function test_executable(data) {
            listen("addExeFileByUser")
            const d = MDialogController.selectExeFileDialog
            d.isNewApp = true
            d.appType = "game"
            d.file = Context.urlFromLocalFile(data.executable
                ? TestSupport.makeProgramFile(data.file, true)
                : TestSupport.writeFile(TestSupport.tempFolder("exe") + "/" + data.file, "MZ"))
            d.accepted()
            compare(spy.count, data.added ? 1 : 0)
            compare(MDialogController.isDialogVisible(MDialogController.TypeHintMessageDialog), !data.added)
            if (data.hint) {
                const hint = MDialogController.getDialog(MDialogController.TypeHintMessageDialog).item
                compare(hint.titleText, qsTranslate("MDialogController", data.hint))
            }
        }

        function test_duplicateExecutable() {
            const path = TestSupport.writeFile(TestSupport.tempFolder("dup") + "/Fictional.exe", "MZ")
            Context.addNewAppSetting({modelName: "KX251X+", colorMode: "FPS1", appType: "game",
                                      displayName: "Fictional", executable: path})
            listen("addExeFileByUser")
            const d = MDialogController.selectExeFileDialog
            d.isNewApp = true
            d.appType = "game"
            d.file = Context.urlFromLocalFile(path)
            d.accepted()
            compare(spy.count, 0)
            const hint = MDialogController.getDialog(MDialogController.TypeHintMessageDialog)
            tryVerify(() => hint.isOpened)
            compare(hint.item.titleText, "")
            // Entries keep their executables in lower case (the test's folder may have
            // capitals).
            Context.deleteAppSetting(path.toLowerCase(), "KX251X+")
        }

        function test_reconnect() {
            const path = TestSupport.writeFile(TestSupport.tempFolder("old") + "/Old.exe", "MZ")
            Context.addNewAppSetting({modelName: "KX251X+", colorMode: "FPS2", appType: "tool",
                                      displayName: "Old Tool", executable: path})
            const entry = Context.toolAppSettings[Context.toolAppSettings.length - 1]
            const d = open(MDialogController.TypeReconnectAppDialog, {oldAppSetting: entry})
            verify(d.text.indexOf("[Old Tool]") >= 0)
            mouseClick(d.leftButton)
            const exe = MDialogController.selectExeFileDialog
            compare(exe.isNewApp, false)
            compare(exe.oldAppSetting, entry)
            MDialogController.closeDialog(MDialogController.TypeSelectExeFileDialog)
            // The new file takes the old one's place in the entry.
            const moved = TestSupport.writeFile(TestSupport.tempFolder("new") + "/new.exe", "MZ")
            exe.file = Context.urlFromLocalFile(moved)
            exe.accepted()
            const edited = Context.toolAppSettings[Context.toolAppSettings.length - 1]
            compare(edited.executable, moved.toLowerCase())
            compare(edited.colorMode, entry.colorMode)
            Context.deleteAppSetting(edited.executable, "KX251X+")
        }

        function test_otaRetryLater() {
            // Asked for, the check starts 100 ms later on the program's clock, with a message.
            MDialogController.tryCheckOTAUpdate()
            compare(checker.calls, [])
            TestSupport.advance(100)
            tryCompare(checker, "calls", ["check world,china"])
            compare(MDialogController.updatedMessage, qsTranslate("MDialogController", "Checking..."))
        }

        function test_otaAtStart_data() {
            return [{tag: "on", auto: true, calls: ["check world,china"]}, {tag: "off", auto: false, calls: []}]
        }

        function test_otaAtStart(data) {
            Context.setSetting("ota/autoUpdate", data.auto)
            MDialogController.checkOTAUpdate()
            compare(checker.calls, data.calls)
            compare(MDialogController.updatedMessage, "")
        }

        function test_updateStatus_data() {
            return [
                {tag: "up to date", status: XAppUpdate.StatusUpToDate,
                    message: "Your application is up to date."},
                {tag: "new version", status: XAppUpdate.StatusNewVersionAvailable,
                    dialog: MDialogController.TypeUpdateAvailable, message: "", stored: "9.1.0"},
                {tag: "network", status: XAppUpdate.StatusNetworkError,
                    dialog: MDialogController.TypeNoNetwork, message: ""},
                {tag: "unknown network", status: XAppUpdate.StatusUnknownNetworkError,
                    dialog: MDialogController.TypeNoNetwork, message: ""},
                {tag: "signature", status: XAppUpdate.StatusSignatureInvalid, message: "before"},
                {tag: "other", status: XAppUpdate.StatusOtherError, message: "before"},
            ]
        }

        function test_updateStatus(data) {
            MDialogController.updatedMessage = "before"
            checker.status = data.status
            compare(MDialogController.updatedMessage, data.message === "before" || data.message === ""
                    ? data.message : qsTranslate("MDialogController", data.message))
            for (const type of [MDialogController.TypeUpdateAvailable, MDialogController.TypeNoNetwork])
                compare(MDialogController.getDialog(type).isOpened, type === data.dialog, "dialog " + type)
            compare(Context.setting("ota/newUpdateAvailable", ""), data.stored || "")
        }

        // The update-failure text names the support site's host, where the options name one.
        function test_updateFailedText_data() {
            return [
                {tag: "support site", support: "https://support.example.invalid/prismlane",
                    host: "support.example.invalid"},
                {tag: "none", support: "", host: ""},
            ]
        }

        function test_updateFailedText(data) {
            Context.setEnv("support.url", data.support)
            MDialogController.getDialog(MDialogController.TypeUpdateFailed).errorCode = -908
            const d = open(MDialogController.TypeUpdateFailed)
            const code = qsTranslate("MDialogController", "Error code: %1").arg(-908)
            compare(d.text, data.host === "" ? code
                    : code + "\n" + qsTranslate("MDialogController", "Please contact us at ") + data.host)
        }

        // "Contact Us" opens the support site; without one the dialog does not offer it.
        function test_contactUs() {
            Context.setEnv("support.url", "https://support.example.invalid/prismlane")
            const d = open(MDialogController.TypeExportLogDialog)
            mouseClick(d.rightButton)
            compare(TestSupport.openedUrls(), ["https://support.example.invalid/prismlane"])
        }

        function test_updateDownload() {
            checker.status = XAppUpdate.StatusNewVersionAvailable
            const offer = open(MDialogController.TypeUpdateAvailable)
            mouseClick(offer.leftButton)
            compare(checker.calls, ["start"])
            const progress = open(MDialogController.TypeDownload)
            checker.downloadProgress(25, 100)
            compare(progress.progressValue, 0.25)
            checker.downloadCompleted()
            tryVerify(() => !MDialogController.getDialog(MDialogController.TypeDownload).isOpened)
            compare(checker.calls, ["start", "copy"])
            // The hand-over runs behind the wait dialog; a refused file ends the wait, and the
            // failure it comes with is shown.
            const wait = MDialogController.getDialog(MDialogController.TypeGeneralWait)
            tryVerify(() => wait.isOpened)
            checker.status = XAppUpdate.StatusSignatureInvalid
            checker.downloadFailed(-908, "signature does not match")
            tryVerify(() => !wait.isOpened)
            const failed = open(MDialogController.TypeUpdateFailed)
            verify(failed.text.indexOf("-908") >= 0, failed.text)
            // Its "Quit" leads to "Software Update", where the user checks again.
            mouseClick(failed.leftButton)
            const settings = MDialogController.getDialog(MDialogController.TypeUpdate)
            tryVerify(() => settings.isOpened && settings.item.page)
            compare(settings.item.tabIndex, MDialogController.TabUpdate)
            mouseClick(findChild(settings.item.page, "checkUpdateButton"))
            TestSupport.advance(100)
            compare(checker.calls, ["start", "copy", "check world,china"])
            compare(MDialogController.updatedMessage, qsTranslate("MDialogController", "Checking..."))
        }

        // No update server: "Software Update" says so and offers no check; a check asked for
        // anyway shows no "Checking...".
        function test_updatesNotSetUp() {
            checker.serverSetUp = false
            MDialogController.openSettings(MDialogController.TabUpdate)
            const settings = MDialogController.getDialog(MDialogController.TypeUpdate)
            tryVerify(() => settings.isOpened && settings.item.page)
            const page = settings.item.page
            const note = findChild(page, "notSetUpText")
            verify(note.visible)
            compare(note.text, qsTranslate("MSettingSoftwareUpdatePage", "Updates are not set up for this installation."))
            const button = findChild(page, "checkUpdateButton")
            verify(!button.enabled)
            mouseClick(button)
            TestSupport.advance(1000)
            compare(checker.calls, [])
            MDialogController.tryCheckOTAUpdate()
            TestSupport.advance(100)
            compare(MDialogController.updatedMessage, "")
            verify(!findChild(page, "checkingText").visible)
        }

        function test_updateNotNow() {
            listen("newUpdateAvailable")
            checker.status = XAppUpdate.StatusNewVersionAvailable
            mouseClick(open(MDialogController.TypeUpdateAvailable).rightButton)
            compare(spy.count, 1)
            compare(checker.calls, [])
        }

        function test_downloadCancelled() {
            listen("newUpdateAvailable")
            MDialogController.updatedMessage = "old"
            MDialogController.startUpdateDownload()
            mouseClick(open(MDialogController.TypeDownload).leftButton)
            compare(checker.calls, ["start", "stop"])
            compare(spy.count, 1)
            compare(MDialogController.updatedMessage, "")
            tryVerify(() => !MDialogController.getDialog(MDialogController.TypeDownload).isOpened)
        }

        function test_downloadFailed_data() {
            return [
                {tag: "cancelled", code: -901},
                {tag: "time-out", code: -907, dialog: MDialogController.TypeNetworkTimeout},
                {tag: "other", code: -5, dialog: MDialogController.TypeUpdateFailed},
            ]
        }

        function test_downloadFailed(data) {
            MDialogController.startUpdateDownload()
            const progress = open(MDialogController.TypeDownload)
            checker.downloadProgress(50, 100)
            checker.downloadFailed(data.code, "reason")
            compare(progress.progressValue, 0)
            const downloadLoader = MDialogController.getDialog(MDialogController.TypeDownload)
            if (!data.dialog) {
                // Nothing more is said; the progress stays for the user to cancel.
                verify(downloadLoader.isOpened)
                verify(!MDialogController.getDialog(MDialogController.TypeNetworkTimeout).isOpened)
                verify(!MDialogController.getDialog(MDialogController.TypeUpdateFailed).isOpened)
                return
            }
            const shown = open(data.dialog)
            tryVerify(() => !downloadLoader.isOpened)
            if (data.dialog === MDialogController.TypeUpdateFailed)
                verify(shown.text.indexOf("-5") >= 0, shown.text)
        }
    }
}
