pragma Singleton
import QtQuick
import QtQuick.Window
import Qt.labs.platform as Platform
import Mccs

// Every dialog of the interface, by type number: screens open and close them here and listen
// to the signals; the main window carries out what the signals ask for. A dialog window is
// made when it opens and goes when it closes; each is centred on referenceRect. The file
// dialogs live as long as the controller: the desktop's own where Qt has them through the
// platform theme, else Qt's widget dialog in a window of its own; either opens over the window
// that opened it, modal to that window.
//
// The dialog windows, all but the splash (MDialogWindows), are made behind the splash once it
// has shown, so that its first frame waits for none of their types; a dialog asked for before
// they are made has them made at once. The loaders, the file dialogs and what they keep are
// there from the start.
//
// Besides the screens' dialogs it holds the settings window, the auto-game-mode windows, the
// close-action dialog and the four file dialogs. Given an update checker (appUpdate) it shows
// the update's dialogs: the offer ("Update Available", its version kept as
// Monidesk.newUpdateAvailable), the download under a progress dialog whose "Cancel" stops it,
// and the wait while the download is handed over.
Item {
    id: controller

    enum DialogType {
        TypeMonitorNotFound = 0,
        TypeGeneralWait,
        TypeFileDamaged,
        TypePreviewNotice,
        TypeExportMccsfile,
        TypeImportMccsConfirm,
        TypeAddMccsFile,
        TypeUpdate,
        TypeUpdateAvailable,
        TypeUpdateFailed,
        TypeDownload,
        TypeConnectMonitor,
        TypeAnnouncement,
        TypeNoNetwork,
        TypeNetworkTimeout,
        TypeGameModeColorModeDialog,
        TypeGameModeInstalledAppsDialog,
        TypeGameModeSettingsDialog,
        TypeSelectExeFileDialog,
        TypeDeleteAppSettingConfirmDialog,
        TypeSaveLogDialog,
        TypeReconnectAppDialog,
        TypeHintMessageDialog,
        TypeCloseActionCheckDialog,
        TypeEULADialog,
        TypeWelcomeDialog,
        TypeLanguageHintDialog,
        TypeExportLogDialog
    }

    enum TabType {
        TabSettings = 0,
        TabUpdate,
        TabAnnouncements,
        TabSupportList,
        TabUserManual
    }

    // The main window's rectangle: every dialog centres on it.
    property rect referenceRect
    // The main window (any QWindow): a file dialog opens over it when its opener names no
    // window of its own.
    property var mainWindow: null
    // The window's consent context (VmGdprContext).
    property var vmGdprContext: null
    // Run once when the close-action dialog closes, then cleared.
    property var closeCallback: null
    // Whether what the user reaches past the splash is made: the main window makes its content
    // behind the splash, and says so here. The licence check after the splash waits for it, and
    // for the dialog windows (dialogWindowsMade).
    property bool interfaceMade: true
    // The dialog windows (MDialogWindows) are made.
    readonly property bool dialogWindowsMade: windowsLoader.status === Loader.Ready
    // The splash has closed and the licence check waits for interfaceMade and
    // dialogWindowsMade.
    property bool eulaCheckWaiting: false
    // The dialog windows' components, once made (null before).
    readonly property var windows: windowsLoader.item
    // The splash has shown (drawn its first frame) or closed: what is made behind it is made
    // from then on. Made at the same time, it would take from that first frame: the making
    // shares Qt's type registry with it.
    property bool splashShown: false
    // The application's update checker, an object with XAppUpdate's face (status,
    // checkAppUpdate, isServerSetUp, startDownload, stopDownload, copyDownloadedFile,
    // getVersionName and the download signals); the program gives it. Without one no update
    // is checked.
    property var appUpdate: null
    // What the Software Update page shows of the last check.
    property string updatedMessage
    // The update servers in the order they are asked.
    readonly property var serverPreference: MCCSServerLocation.serverPreference

    // The dialogs whose activity dims the main screen, in the order of their types: those
    // whose loader or file dialog says so (dimsMainScreen).
    readonly property list<QtObject> dialogs: {
        const byType = dialogIndex.byType
        const dimming = []
        for (const type of Object.keys(byType).map(Number).sort((a, b) => a - b)) {
            if (byType[type].dimsMainScreen === true)
                dimming.push(byType[type])
        }
        return dimming
    }
    // Whether one of them is open (the file dialogs among them have no state of their own to
    // tell).
    readonly property bool isDialogShowing: {
        for (let i = 0; i < controller.dialogs.length; ++i) {
            const loader = controller.dialogs[i] as MPopupLoader
            if (loader && loader.isOpened)
                return true
        }
        return false
    }

    readonly property alias exportMccsfileDialog: exportMccsfileDialog
    readonly property alias importMCCSConfirmDialog: importConfirmLoader
    readonly property alias addMccsFileDialog: addMccsFileDialog
    readonly property alias selectExeFileDialog: selectExeFileDialog
    readonly property alias saveLogDialog: saveLogDialog
    // The loaders whose values the dialog windows show.
    readonly property alias updateFailedDialog: updateFailedLoader
    readonly property alias downloadDialog: downloadLoader

    signal startConnectMonitor()
    signal addExeFileByUser()
    signal addMccsFile()
    signal confirmPreview(string fileName)
    signal cancelPreview()
    signal confirmExport()
    signal cancelExport()
    signal confirmImport(bool syncOrbdial)
    signal cancelImport()
    signal newUpdateAvailable()
    signal tryCheckOTAUpdate()
    signal confirmAnnouncement(bool agree)
    signal confirmEULA(bool agree)
    signal deleteAppSetting(string executable, string modelName)
    signal cancelAppEditMode()

    // Every dialog by its type, gathered once the controller is complete: each loader and file
    // dialog below names its type (dialogType), so a new dialog takes its value in DialogType
    // and its loader, nothing else.
    QtObject {
        id: dialogIndex
        property var byType: ({})
    }

    Component.onCompleted: {
        const byType = {}
        for (let i = 0; i < controller.data.length; ++i) {
            const type = controller.data[i].dialogType
            if (type !== undefined && type >= 0)
                byType[type] = controller.data[i]
        }
        dialogIndex.byType = byType
    }

    // Makes the dialog windows now where they are not made yet: a dialog is asked for.
    function makeDialogWindows() {
        if (controller.dialogWindowsMade)
            return
        windowsLoader.asynchronous = false
        windowsLoader.active = true
    }

    // The splash has shown, or closed without: the dialog windows are made behind it.
    function onSplashShown() {
        if (controller.splashShown)
            return
        controller.splashShown = true
        windowsLoader.active = true
    }

    // The loader or file dialog of a dialog type; null for an unknown type.
    function getDialog(type: int): QtObject {
        return dialogIndex.byType[type] ?? null
    }

    function loaderOf(type: int): MPopupLoader {
        return controller.getDialog(type) as MPopupLoader
    }

    function fileDialogOf(type: int): Platform.FileDialog {
        return controller.getDialog(type) as Platform.FileDialog
    }

    // Opens the dialog of the type: a dialog window with the properties it has among props (an
    // open one stays as it is); a file dialog over the window props.parentWindow names (the
    // window whose control opens it), else over the main window, and of props only that.
    function openDialog(type: int, props: var) {
        const loader = controller.loaderOf(type)
        if (loader) {
            // (The splash's window is there from the start.)
            if (!loader.sourceComponent)
                controller.makeDialogWindows()
            loader.openFor(props || {})
            return
        }
        const fileDialog = controller.fileDialogOf(type)
        if (!fileDialog)
            return
        // The dialog windows are application-modal: a file dialog over any window but the one
        // in front would be blocked by it.
        fileDialog.parentWindow = props && props.parentWindow ? props.parentWindow : controller.mainWindow
        // The folder URL it opens in and the file proposed there.
        let folder = ""
        let name = ""
        if (type === MDialogController.TypeExportMccsfile) {
            folder = String(Monidesk.lastExportPath())
            if (exportMccsfileDialog.proposedName !== "")
                name = exportMccsfileDialog.proposedName + ".mccs"
        } else if (type === MDialogController.TypeAddMccsFile) {
            folder = String(Monidesk.lastImportPath())
        } else if (type === MDialogController.TypeSaveLogDialog) {
            folder = String(saveLogDialog.lastFolder)
            if (folder === "")
                folder = String(controller.downloadsFolder())
            name = controller.logFileName(new Date())
        }
        // The desktop's dialog (GTK's) takes both as it opens, and only then; an open one tells
        // its folder late, so neither is read back from the dialog.
        const proposed = name !== "" ? String(Context.urlFolderResolved(folder, name)) : ""
        if (folder !== "")
            fileDialog.folder = folder
        if (proposed !== "")
            fileDialog.currentFile = proposed
        fileDialog.open()
        // Qt's widget dialog drops the file given before its first opening: it gets it again.
        if (proposed !== "")
            fileDialog.currentFile = proposed
    }

    // The window a dialog of the loader opened over: the loader's window while it is open,
    // else the main window.
    function windowOf(loader: MPopupLoader): var {
        return loader.isOpened && loader.window ? loader.window : controller.mainWindow
    }

    function closeDialog(type: int) {
        const loader = controller.loaderOf(type)
        if (loader) {
            loader.close()
            return
        }
        const fileDialog = controller.fileDialogOf(type)
        if (fileDialog)
            fileDialog.close()
    }

    function isDialogVisible(type: int): bool {
        const loader = controller.loaderOf(type)
        return loader !== null && loader.active && loader.window !== null && loader.window.visible
    }

    // The user's downloads folder, or the home folder where there is none.
    function downloadsFolder(): url {
        const downloads = Context.urlFromLocalFile(String(Context.getDownloadPath()))
        return Context.urlFileExists(downloads)
            ? downloads : Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
    }

    // The folder URL of a file URL.
    function folderOf(fileUrl: url): url {
        const text = String(fileUrl)
        return text.substring(0, text.lastIndexOf("/"))
    }

    // The help links' addresses, from the options; empty where a deployment names none, and
    // then the link is not offered. The support site serves "Contact Us", the user manual and
    // the update-failure text; the help page (its own for a language where one is named) the
    // Import tab.
    function supportUrl(): string {
        return String(Context.env("support.url", "") ?? "")
    }

    function supportHost(): string {
        return controller.hostOf(controller.supportUrl())
    }

    function helpUrl(): string {
        const own = String(Context.env("help.url." + Context.displayLanguage, "") ?? "")
        return own !== "" ? own : String(Context.env("help.url", "") ?? "")
    }

    function hostOf(address: string): string {
        const match = address.match(/^[a-z]+:\/\/([^/:]+)/i)
        return match ? match[1] : address
    }

    // The log file proposed for saving at time: the machine's digest and the minutes and
    // seconds, "<MD5 in upper case>_<mmss>.zip".
    function logFileName(time: date): string {
        return "%1_%2.zip".arg(Qt.md5(Context.deviceIdentifier).toUpperCase())
                          .arg(Qt.formatTime(time, "mmss"))
    }

    // The splash has closed: the licence check, once the interface is made (a slow machine or
    // build may take longer than the splash).
    function afterSplash() {
        controller.onSplashShown()
        if (!controller.interfaceMade || !controller.dialogWindowsMade) {
            console.info("[GUI] the splash closed before the main screen was made: the licence check waits for it")
            controller.eulaCheckWaiting = true
            return
        }
        controller.checkEula()
    }

    function checkEula() {
        if (controller.vmGdprContext)
            controller.vmGdprContext.checkEula()
    }

    function afterMade() {
        if (!controller.interfaceMade || !controller.dialogWindowsMade || !controller.eulaCheckWaiting)
            return
        controller.eulaCheckWaiting = false
        console.info("[GUI] the main screen is made: the licence check follows")
        controller.checkEula()
    }

    onInterfaceMadeChanged: controller.afterMade()
    onDialogWindowsMadeChanged: controller.afterMade()

    // The settings window on a tab; an open one turns to that tab.
    function openSettings(tab: int) {
        const open = settingsLoader.isOpened ? settingsLoader.item : null
        if (open) {
            // (An MSettingsWindow: its type is made behind the splash.)
            // qmllint disable type
            open.chooseTab(tab)
            // qmllint enable type
        } else {
            controller.makeDialogWindows()
            settingsLoader.openFor({tabIndex: tab})
        }
    }

    // The close-action dialog has closed, by whatever way: what closing was asked for runs
    // now, once.
    function runCloseCallback() {
        const callback = controller.closeCallback
        controller.closeCallback = null
        if (callback)
            callback()
    }

    // The executable chosen in the file dialog: refused when it is no program (neither ".exe"
    // nor a file with the execute bit) or already linked; a new link or the repair of an old
    // one otherwise.
    function onExecutableChosen() {
        const fileUrl = String(selectExeFileDialog.file)
        if (!Context.isExecutableFile(selectExeFileDialog.file)) {
            controller.openDialog(MDialogController.TypeHintMessageDialog, {
                titleText: qsTr("Invalid file format"),
                text: qsTr("The selected application file is not executable.\nPlease choose a file with an EXE extension (.exe).")
            })
            return
        }
        const path = Context.urlToLocalFile(fileUrl)
        const old = selectExeFileDialog.oldAppSetting
        // A repaired link keeps its type: its own entry's, not the last list's.
        const appType = selectExeFileDialog.isNewApp || !old ? selectExeFileDialog.appType : old.appType
        if (Context.isDuplicateExe(path, appType)) {
            controller.openDialog(MDialogController.TypeHintMessageDialog, {
                titleText: "",
                text: qsTr("The application is in your Application Sync list already.\nPlease check the list to make adjustments.")
            })
            return
        }
        if (selectExeFileDialog.isNewApp) {
            controller.addExeFileByUser()
            return
        }
        if (!old)
            return
        Context.editAppSetting({
            modelName: old.monitorModel,
            colorMode: MCCSMonitorManager.colorModeNameMapping(old.colorMode),
            appType: old.appType,
            displayName: old.displayName,
            oldExecutable: old.executable,
            executable: path
        })
    }

    onTryCheckOTAUpdate: Context.postLater(controller, 100, () => {
        if (!controller.appUpdate)
            return
        // Without an update server the checker asks nothing (and says so in the log).
        if (controller.isUpdateSetUp())
            controller.updatedMessage = qsTr("Checking...")
        controller.appUpdate.checkAppUpdate(controller.serverPreference)
    })

    // Whether this installation has an update server to ask (the Software Update page says
    // so when not).
    function isUpdateSetUp(): bool {
        return controller.appUpdate !== null && controller.appUpdate.isServerSetUp()
    }

    // The check at start-up, when automatic updates are on; it shows no message.
    function checkOTAUpdate() {
        if (Monidesk.autoUpdate() && controller.appUpdate)
            controller.appUpdate.checkAppUpdate(controller.serverPreference)
    }

    // --- the dialogs ---------------------------------------------------------------------------
    // Each loader's window is MDialogWindows' component of the loader's name.

    MPopupLoader {
        id: monitorNotFoundLoader
        objectName: "monitorNotFoundLoader"
        dialogType: MDialogController.TypeMonitorNotFound
        sourceComponent: controller.windows?.monitorNotFound ?? null
    }

    MPopupLoader {
        id: settingsLoader
        objectName: "settingsLoader"
        dialogType: MDialogController.TypeUpdate
        sourceComponent: controller.windows?.settings ?? null
    }

    MPopupLoader {
        id: colorModeLoader
        objectName: "colorModeLoader"
        dialogType: MDialogController.TypeGameModeColorModeDialog
        dimsMainScreen: false
        sourceComponent: controller.windows?.colorMode ?? null
    }

    MPopupLoader {
        id: installedAppsLoader
        objectName: "installedAppsLoader"
        dialogType: MDialogController.TypeGameModeInstalledAppsDialog
        dimsMainScreen: false
        sourceComponent: controller.windows?.installedApps ?? null
    }

    MPopupLoader {
        id: gameModeSettingsLoader
        objectName: "gameModeSettingsLoader"
        dialogType: MDialogController.TypeGameModeSettingsDialog
        dimsMainScreen: false
        sourceComponent: controller.windows?.gameModeSettings ?? null
    }

    MPopupLoader {
        id: closeActionLoader
        objectName: "closeActionLoader"
        dialogType: MDialogController.TypeCloseActionCheckDialog
        sourceComponent: controller.windows?.closeAction ?? null
        onClosed: controller.runCloseCallback()
    }

    MPopupLoader {
        id: generalWaitLoader
        objectName: "generalWaitLoader"
        dialogType: MDialogController.TypeGeneralWait
        sourceComponent: controller.windows?.generalWait ?? null
    }

    // Shown in English in every language.
    MPopupLoader {
        id: fileDamagedLoader
        objectName: "fileDamagedLoader"
        dialogType: MDialogController.TypeFileDamaged
        dimsMainScreen: false
        sourceComponent: controller.windows?.fileDamaged ?? null
    }

    MPopupLoader {
        id: previewNoticeLoader
        objectName: "previewNoticeLoader"
        dialogType: MDialogController.TypePreviewNotice
        sourceComponent: controller.windows?.previewNotice ?? null
    }

    MPopupLoader {
        id: importConfirmLoader
        objectName: "importConfirmLoader"
        dialogType: MDialogController.TypeImportMccsConfirm

        property int choosedMode: 0
        property string fileName
        property string currentMonitorModel
        property string importMonitorModel

        sourceComponent: controller.windows?.importConfirm ?? null
    }

    MPopupLoader {
        id: updateAvailableLoader
        objectName: "updateAvailableLoader"
        dialogType: MDialogController.TypeUpdateAvailable
        sourceComponent: controller.windows?.updateAvailable ?? null
    }

    MPopupLoader {
        id: updateFailedLoader
        objectName: "updateFailedLoader"
        dialogType: MDialogController.TypeUpdateFailed

        property int errorCode: 0

        sourceComponent: controller.windows?.updateFailed ?? null
    }

    MPopupLoader {
        id: downloadLoader
        objectName: "downloadLoader"
        dialogType: MDialogController.TypeDownload

        property real progressValue: 0

        sourceComponent: controller.windows?.download ?? null
    }

    MPopupLoader {
        id: connectMonitorLoader
        objectName: "connectMonitorLoader"
        dialogType: MDialogController.TypeConnectMonitor
        sourceComponent: controller.windows?.connectMonitor ?? null
    }

    MPopupLoader {
        id: announcementLoader
        objectName: "announcementLoader"
        dialogType: MDialogController.TypeAnnouncement
        sourceComponent: controller.windows?.announcement ?? null
    }

    MPopupLoader {
        id: noNetworkLoader
        objectName: "noNetworkLoader"
        dialogType: MDialogController.TypeNoNetwork
        sourceComponent: controller.windows?.noNetwork ?? null
    }

    MPopupLoader {
        id: networkTimeoutLoader
        objectName: "networkTimeoutLoader"
        dialogType: MDialogController.TypeNetworkTimeout
        sourceComponent: controller.windows?.networkTimeout ?? null
    }

    MPopupLoader {
        id: deleteAppSettingLoader
        objectName: "deleteAppSettingLoader"
        dialogType: MDialogController.TypeDeleteAppSettingConfirmDialog
        sourceComponent: controller.windows?.deleteAppSetting ?? null
    }

    MPopupLoader {
        id: reconnectAppLoader
        objectName: "reconnectAppLoader"
        dialogType: MDialogController.TypeReconnectAppDialog
        sourceComponent: controller.windows?.reconnectApp ?? null
    }

    MPopupLoader {
        id: hintMessageLoader
        objectName: "hintMessageLoader"
        dialogType: MDialogController.TypeHintMessageDialog
        sourceComponent: controller.windows?.hintMessage ?? null
    }

    MPopupLoader {
        id: eulaLoader
        objectName: "eulaLoader"
        dialogType: MDialogController.TypeEULADialog
        sourceComponent: controller.windows?.eula ?? null
    }

    // qmllint disable unqualified
    // (Qt 6.4's qmllint does not see the ids of the file from inside a loader's component.)
    MPopupLoader {
        id: welcomeLoader
        objectName: "welcomeLoader"
        dialogType: MDialogController.TypeWelcomeDialog
        sourceComponent: MWelcomeScreen {
            referenceRect: controller.referenceRect
            onFrameSwapped: controller.onSplashShown()
        }
        onClosed: controller.afterSplash()
    }
    // qmllint enable unqualified

    MPopupLoader {
        id: languageHintLoader
        objectName: "languageHintLoader"
        dialogType: MDialogController.TypeLanguageHintDialog
        sourceComponent: controller.windows?.languageHint ?? null
    }

    MPopupLoader {
        id: exportLogLoader
        objectName: "exportLogLoader"
        dialogType: MDialogController.TypeExportLogDialog
        sourceComponent: controller.windows?.exportLog ?? null
    }

    // The dialog windows, made behind the splash (an asynchronous Loader) unless one is asked
    // for before.
    Loader {
        id: windowsLoader
        active: false
        asynchronous: true
        source: "qrc:/qml/Mccs/Controls/MDialogWindows.qml"
        onStatusChanged: {
            if (windowsLoader.status === Loader.Error)
                console.warn("[GUI] the dialog windows cannot be made")
        }
    }

    // --- the file dialogs ----------------------------------------------------------------------
    // Each is modal to the window it opens over (openDialog sets parentWindow).

    Platform.FileDialog {
        id: exportMccsfileDialog
        objectName: "exportMccsfileDialog"
        readonly property int dialogType: MDialogController.TypeExportMccsfile

        // The file name proposed (without extension) in the folder of the last export.
        property string proposedName

        modality: Qt.WindowModal
        title: qsTr("Please save mccs file")
        fileMode: Platform.FileDialog.SaveFile
        acceptLabel: qsTr("Save")
        nameFilters: [qsTr("MCCS files (*.mccs)")]
        defaultSuffix: "mccs"
        onAccepted: controller.confirmExport()
        onRejected: controller.cancelExport()
    }

    Platform.FileDialog {
        id: addMccsFileDialog
        objectName: "addMccsFileDialog"
        readonly property int dialogType: MDialogController.TypeAddMccsFile
        modality: Qt.WindowModal
        title: qsTr("Please choose mccs file")
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: [qsTr("MCCS files (*.mccs)")]
        onAccepted: controller.addMccsFile()
    }

    Platform.FileDialog {
        id: selectExeFileDialog
        objectName: "selectExeFileDialog"
        readonly property int dialogType: MDialogController.TypeSelectExeFileDialog
        // Listed among the dialogs that shade the main screen, though a file dialog has no
        // state to tell that it is open.
        readonly property bool dimsMainScreen: true

        // A new link (true) or the repair of oldAppSetting's; the list it is for ("game" or
        // "tool").
        property bool isNewApp: true
        property var oldAppSetting: null
        property string appType

        modality: Qt.WindowModal
        title: qsTr("Please choose exe file")
        fileMode: Platform.FileDialog.OpenFile
        // Every file first: a program of this platform has no suffix (the choice is checked
        // once made).
        nameFilters: [qsTr("All files (*)"), qsTr("Exe files (*.exe)")]
        // qmllint disable type property
        // (Qt 6.4's type description of FileDialog lacks the type of options.)
        options: Platform.FileDialog.DontResolveSymlinks
        // qmllint enable type property
        onAccepted: controller.onExecutableChosen()
    }

    Platform.FileDialog {
        id: saveLogDialog
        objectName: "saveLogDialog"
        readonly property int dialogType: MDialogController.TypeSaveLogDialog
        // Listed among the dialogs that shade the main screen, though a file dialog has no
        // state to tell that it is open.
        readonly property bool dimsMainScreen: true

        // The folder of the last log saved, where the next one is proposed; before any, the
        // downloads folder.
        property url lastFolder

        modality: Qt.WindowModal
        title: qsTr("Please select path to save log file")
        fileMode: Platform.FileDialog.SaveFile
        acceptLabel: qsTr("Save")
        nameFilters: [qsTr("Zip files (*.zip)")]
        defaultSuffix: "zip"
        onAccepted: {
            saveLogDialog.lastFolder = controller.folderOf(saveLogDialog.file)
            // Not every desktop's dialog adds the default suffix itself: a name typed without
            // one is a zip all the same.
            let path = Context.urlToLocalFile(saveLogDialog.file)
            if (Context.urlFileName(saveLogDialog.file, true).indexOf(".") < 0)
                path += ".zip"
            Context.exportLog(path)
        }
    }

    // --- the update checker --------------------------------------------------------------------

    function startUpdateDownload() {
        // Up before the download starts: a start that fails at once (too little room) takes
        // it down again with its failure.
        downloadLoader.progressValue = 0
        controller.openDialog(MDialogController.TypeDownload, {})
        if (controller.appUpdate)
            controller.appUpdate.startDownload()
    }

    function cancelUpdateDownload() {
        console.info("[Action] Cancel download")
        controller.newUpdateAvailable()
        controller.updatedMessage = ""
        if (controller.appUpdate)
            controller.appUpdate.stopDownload()
        controller.openSettings(MDialogController.TabUpdate)
    }

    function onUpdateStatusChanged(status: int) {
        console.debug("[OTA] onStatusChanged: ", status)
        switch (status) {
        case XAppUpdate.StatusUpToDate:
            console.info("[OTA] OTA is update to date")
            controller.updatedMessage = qsTr("Your application is up to date.")
            // The next server, asked after a failed download, may end the cycle here.
            controller.closeDialog(MDialogController.TypeDownload)
            break
        case XAppUpdate.StatusNewVersionAvailable:
            console.debug("[MCCS][AppUpdate] new version available")
            controller.updatedMessage = ""
            controller.openDialog(MDialogController.TypeUpdateAvailable, {})
            Monidesk.setNewUpdateAvailable(controller.appUpdate.getVersionName())
            break
        case XAppUpdate.StatusNetworkError:
        case XAppUpdate.StatusUnknownNetworkError:
            console.debug("[MCCS][AppUpdate] Network is not connected.")
            controller.updatedMessage = ""
            controller.openDialog(MDialogController.TypeNoNetwork, {})
            controller.closeDialog(MDialogController.TypeDownload)
            break
        case XAppUpdate.StatusOtherError:
            // Likewise with an error; as after any check, nothing more is shown.
            controller.closeDialog(MDialogController.TypeDownload)
            break
        case XAppUpdate.StatusSignatureInvalid:
            console.info("[OTA] update file refused")
            controller.closeDialog(MDialogController.TypeGeneralWait)
            break
        default:
            break
        }
    }

    function onUpdateDownloadFailed(code: int, reason: string) {
        console.debug("[OTA] download fail error:", code, reason)
        if (downloadLoader.isOpened)
            downloadLoader.progressValue = 0
        // Cancelled by the user: nothing more to say.
        if (code === XDownloadError.Aborted)
            return
        if (code === XDownloadError.Timeout) {
            controller.openDialog(MDialogController.TypeNetworkTimeout, {})
        } else {
            updateFailedLoader.errorCode = code
            controller.openDialog(MDialogController.TypeUpdateFailed, {})
        }
        controller.closeDialog(MDialogController.TypeDownload)
        controller.closeDialog(MDialogController.TypeUpdate)
    }

    Connections {
        target: controller.appUpdate
        ignoreUnknownSignals: true

        function onStatusChanged() {
            controller.onUpdateStatusChanged(Number(controller.appUpdate.status))
        }

        function onDownloadProgress(bytesReceived: real, bytesTotal: real) {
            downloadLoader.progressValue = bytesTotal > 0 ? bytesReceived / bytesTotal : 0
        }

        function onDownloadCompleted() {
            console.debug("[MCCS][AppUpdate]update image download complete")
            controller.closeDialog(MDialogController.TypeDownload)
            // Copying and checking the download takes a while; the restart or the refusal
            // ends the wait.
            if (controller.appUpdate.copyDownloadedFile())
                controller.openDialog(MDialogController.TypeGeneralWait, {})
        }

        function onDownloadFailed(err: int, reason: string) {
            controller.onUpdateDownloadFailed(err, reason)
        }
    }
}
