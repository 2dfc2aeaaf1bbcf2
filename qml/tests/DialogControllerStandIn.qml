pragma Singleton
import QtQuick
import Mccs.Controls

// Stands in for the dialog controller while the program has none: the same type numbers and
// signals, the three auto-game-mode windows made and destroyed by MPopupLoader as the
// controller does, and a record of every other dialog asked for (type and properties), so a
// test sees what the windows would open. The test main registers it only while the program
// has no MDialogController of its own. The windows are loaded by their files: they refer to
// the controller, which must not refer to them by type.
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

    property var vmGdprContext: null
    property string updatedMessage
    readonly property string supportUrl: "https://support.example.invalid/prismlane"
    // Every dialog asked for that the stand-in does not make: {type, props}, oldest first.
    property var requests: []
    // What the executable dialog is asked to do, and the file the user chose.
    readonly property QtObject selectExeFileDialog: QtObject {
        property bool isNewApp: true
        property var oldAppSetting: null
        property string appType
        property url selectedFile
    }

    signal addExeFileByUser()
    signal deleteAppSetting(string executable, string modelName)
    signal cancelAppEditMode()
    signal tryCheckOTAUpdate()

    // By number: the file does not import the module it is registered in.
    function loaderOf(type: int): MPopupLoader {
        switch (type) {
        case 15: return colorModeLoader
        case 16: return installedAppsLoader
        case 17: return settingsLoader
        default: return null
        }
    }

    function getDialog(type: int): MPopupLoader {
        return controller.loaderOf(type)
    }

    function openDialog(type: int, props: var) {
        const loader = controller.loaderOf(type)
        if (loader) {
            loader.openFor(props || {})
            return
        }
        controller.requests = controller.requests.concat([{type: type, props: props || {}}])
    }

    function closeDialog(type: int) {
        const loader = controller.loaderOf(type)
        if (loader)
            loader.close()
    }

    // The last request of that type, or null.
    function lastRequest(type: int): var {
        for (let i = controller.requests.length - 1; i >= 0; --i) {
            if (controller.requests[i].type === type)
                return controller.requests[i]
        }
        return null
    }

    function reset() {
        controller.requests = []
        controller.selectExeFileDialog.isNewApp = true
        controller.selectExeFileDialog.oldAppSetting = null
        controller.selectExeFileDialog.appType = ""
        controller.selectExeFileDialog.selectedFile = ""
        for (const loader of [colorModeLoader, installedAppsLoader, settingsLoader])
            loader.close()
    }

    MPopupLoader {
        id: colorModeLoader
        source: "qrc:/qml/Mccs/Controls/MGameModeColorModeDialog.qml"
    }

    MPopupLoader {
        id: installedAppsLoader
        source: "qrc:/qml/Mccs/Controls/MGameModeInstalledAppsDialog.qml"
    }

    MPopupLoader {
        id: settingsLoader
        source: "qrc:/qml/Mccs/Controls/MGameModeSettingsDialog.qml"
    }
}
