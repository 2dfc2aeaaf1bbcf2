pragma Singleton
import QtQuick
import QtQuick.Templates as T
import Mccs

// The auto-game-mode switches, the monitor-series enum and the colour-mode name helpers, the
// settings the interface reads in more than one place, each with its key and default here, and
// the focus given as by Tab.
QtObject {
    id: monidesk

    enum ColorModeDialogType {
        Create = 0,
        Edit = 1,
        CreateByUser = 2
    }

    enum MonitorSeries {
        K = 0,
        X = 1
    }

    // The setting "focusMode" (Context's, which auto game mode reads at every check).
    property bool focusMode: Context.focusMode()
    property bool autoGameModeEnabled: Context.setting("autoGameModeEnable", true)
    property bool showGameModeWindow: Context.setting("showGameModeWindow", true)
    // Not stored: whether the selected monitor supports auto game mode.
    property bool isSupportAutoGameMode: false

    // A change is written back; the first reading from the store, which also changes the
    // properties from their defaults, is none (each write syncs the store to the disk).
    onFocusModeChanged: {
        if (Context.focusMode() !== monidesk.focusMode)
            Context.setFocusMode(monidesk.focusMode)
    }
    onAutoGameModeEnabledChanged: monidesk.writeBack("autoGameModeEnable", true,
                                                     monidesk.autoGameModeEnabled)
    onShowGameModeWindowChanged: monidesk.writeBack("showGameModeWindow", true,
                                                    monidesk.showGameModeWindow)

    function writeBack(key: string, fallback: bool, value: bool) {
        if (Context.setting(key, fallback) !== value)
            Context.setSetting(key, value)
    }

    // Read from the settings store at each use: whether updates are checked by themselves.
    // The log-on settings, which the start-up reads too, are Context's (autoLaunch,
    // autoLaunchHide).
    function autoUpdate(): bool {
        return Context.setting("ota/autoUpdate", true)
    }
    function setAutoUpdate(on: bool) {
        Context.setSetting("ota/autoUpdate", on)
    }

    // Whether a preview starts without its notice ("Don't show this again").
    function notShowPreviewNotice(): bool {
        return Context.setting("ui/notShowPreviewNotice", false)
    }
    function setNotShowPreviewNotice(on: bool) {
        Context.setSetting("ui/notShowPreviewNotice", on)
    }

    // The folder (a URL) the last setting file was added from; before any, the downloads
    // folder.
    function lastImportPath(): url {
        const stored = String(Context.setting("ui/lastImportPath", ""))
        return stored !== "" ? stored : Context.urlFromLocalFile(String(Context.getDownloadPath()))
    }
    function setLastImportPath(folder: url) {
        Context.setSetting("ui/lastImportPath", String(folder))
    }

    // The folder (a URL) the last setting file was exported into; before any, the
    // setting-files folder.
    function lastExportPath(): url {
        const stored = String(Context.setting("ui/lastExportPath", ""))
        return stored !== "" ? stored : Context.getDefaultSettingFilesPath()
    }
    function setLastExportPath(folder: url) {
        Context.setSetting("ui/lastExportPath", String(folder))
    }

    // The version the last update check offered; empty before any offer.
    function newUpdateAvailable(): string {
        return String(Context.setting("ota/newUpdateAvailable", ""))
    }
    function setNewUpdateAvailable(version: string) {
        Context.setSetting("ota/newUpdateAvailable", version)
    }

    // { prefix, middle, series } of a model name such as "KX271K", or null when the name does
    // not have the letters-digits-letters shape. The suffix takes letters only, so a "+" after
    // it is not part of it.
    function resolveModelInfo(modelName: string): var {
        const match = String(modelName).match(/([a-zA-Z]+)(\d+)([a-zA-Z]+)/)
        if (!match || match.length !== 4)
            return null
        const suffix = match[3]
        return {
            prefix: match[1],
            middle: match[2],
            series: (suffix === "K" || suffix === "KE") ? Monidesk.MonitorSeries.K
                                                        : Monidesk.MonitorSeries.X
        }
    }

    // Gives item the focus as Tab would, so that its focus ring shows.
    function focusAsByTab(item: Item) {
        item.forceActiveFocus(Qt.TabFocusReason)
        const control = item as T.Control
        // (Written out: qmlcachegen 6.4 crashes on the shorter test.)
        if (control !== null && control.activeFocus)
            control.focusReason = Qt.TabFocusReason
    }

    // The translated display name of a colour-mode name; "Unsupport" for names without one.
    function printColorModeName(mode: string): string {
        switch (mode) {
        case "OFF": return qsTr("OFF")
        case "FPS1": return qsTr("FPS1")
        case "FPS2": return qsTr("FPS2")
        case "FPS3": return qsTr("FPS3")
        case "Gamer1": return qsTr("Gamer1")
        case "Gamer2": return qsTr("Gamer2")
        case "Gamer3": return qsTr("Gamer3")
        case "Movie": return qsTr("Movie")
        case "Standard": return qsTr("Standard")
        default: return "Unsupport"
        }
    }
}
