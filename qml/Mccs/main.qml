import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Mccs
import Mccs.Controls
import Velmar.Common.Gdpr

// The program's root window: frameless, it holds the main screen, the notification-area icon
// and the consent context, and it runs the start-up dialogs (splash, licence, data-collection
// consent, then monitor detection and the update check). Closing hides it (minimises it where
// the desktop has no notification area), whether by its own close button or the window
// manager's, and minimising minimises it; the program ends through the tray menu's "Exit" or by
// disagreeing with the licence.
//
// The monitor flows the main screen asks for (detection, selection, preview into a gamer
// slot, adding and exporting setting files, auto game mode's reactions) are MMonitorFlows';
// the window wires them to the screen. Newly announced setting files show as toasts. The
// auto-game-mode panel lengthens the window while the selected monitor supports auto game mode
// and both its switches are on. The window keeps within the screen's free area (the screen
// without the desktop's panels): where its designed height does not fit there, it is cut to
// that area and its content scrolls.
//
// The window completes with what the splash needs; the main screen and the panel (MMainContent)
// are made behind the splash once it has shown, and the window shows only once they are made.
ApplicationWindow {
    id: root

    // Number of monitors of the last detection.
    property alias display_number: flows.displayNumber
    // From the start of a monitor detection until its result.
    property alias isMonitorScanning: flows.isMonitorScanning
    // The application version for which the close-action question was last asked.
    property string appAbandonVersion: Context.setting("appAbandonVersion", "")
    // Whether the auto-game-mode panel shows below the main screen.
    readonly property bool gameModePanelVisible: root.mainScreen !== null && root.mainScreen.visible
                                                 && Monidesk.isSupportAutoGameMode
                                                 && Monidesk.showGameModeWindow && Monidesk.autoGameModeEnabled
    readonly property int mainScreenHeight: MccsStyle.mainScreenHeight
    // The size the window is designed for, and the size it has on its screen.
    readonly property int designedWidth: MccsStyle.mainWindowWidth
    property int designedHeight
    readonly property int fittedWidth: root.fitted(root.designedWidth, root.availableArea.width)
    readonly property int fittedHeight: root.fitted(root.designedHeight, root.availableArea.height)
    // The free area of the window's screen.
    property rect availableArea
    // The designed height and the free area, which decide the window's size and place, are held
    // while it is minimised: a window manager shows a minimised window again when it is moved or
    // resized (openbox does; xfwm4 does so also while it takes a minimised window that the
    // program hides out of its hands, and keeps it on the screen). They catch up once it is
    // back on the screen. Minimised: shown, yet not on the screen (Qt's visibility follows the
    // window manager's reports, which can lag behind), and after that until it is on the screen
    // again, hidden or not.
    property bool minimised: false
    // Minimised where it would have been hidden, for want of a notification area: hidden once
    // one comes.
    property bool minimisedForNoTray: false
    readonly property rect referenceRect: Qt.rect(root.x, root.y, root.width, root.height)
    readonly property bool isDialogShowing: MDialogController.isDialogShowing
    readonly property alias gdprContext: gdpr
    readonly property alias trayIcon: tray
    // The update checker (its dialogs are the dialog controller's) and the announcements of
    // new setting files; the monitor flows start the announcement check (mccsNotify.checkNotify
    // with the server preference) after each monitor initialisation.
    readonly property alias updateChecker: appUpdate
    readonly property alias mccsNotify: notify
    // The main window's content (MMainContent) and its main screen, once made.
    readonly property var content: contentLoader.item
    readonly property var mainScreen: root.content ? root.content.mainScreen : null
    readonly property bool contentMade: root.content !== null
    // What waits for the content: a show asked for before it was made.
    property var pendingShow: null

    title: qsTr("Prismlane")
    width: root.fittedWidth
    height: root.fittedHeight
    x: root.screenArea().x + Math.round((root.screenArea().width - root.width) / 2)
    y: root.screenArea().y + Math.round((root.screenArea().height - root.height) / 2)
    color: "transparent"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint

    onAppAbandonVersionChanged: Context.setSetting("appAbandonVersion", root.appAbandonVersion)

    // The window manager's close (Alt+F4, its title-bar button or menu, a task bar's close) does
    // what the title bar's close button does, notification area or not: the window never goes
    // but with the program. (A quit closes no window of a QApplication's.)
    onClosing: (close) => {
        close.accepted = false
        // (Not shown before its main screen is made.)
        if (root.mainScreen)
            root.mainScreen.aboutToClose()
    }

    // A designed length in room pixels of the free area (none known: as designed).
    function fitted(designed: int, room: int): int {
        return room > 0 ? Math.min(designed, room) : designed
    }

    // The screen's free area, or the whole screen where none is known.
    function screenArea(): rect {
        const area = root.availableArea
        return area.width > 0 && area.height > 0 ? area : Qt.rect(0, 0, Screen.width, Screen.height)
    }

    // Moves the window as little as brings it whole into the free area (when it grew, or the
    // area shrank).
    function keepOnScreen() {
        const area = root.screenArea()
        const y = Math.max(area.y, Math.min(root.y, area.y + area.height - root.height))
        const x = Math.max(area.x, Math.min(root.x, area.x + area.width - root.width))
        if (y !== root.y)
            root.y = y
        if (x !== root.x)
            root.x = x
    }

    onVisibleChanged: {
        if (root.visible && !exposure.exposed)
            root.minimised = true
    }

    onHeightChanged: root.keepOnScreen()
    onAvailableAreaChanged: root.keepOnScreen()

    Binding on designedHeight {
        when: !root.minimised
        value: root.gameModePanelVisible
               ? root.mainScreenHeight + MccsStyle.gameModePanelGap + MccsStyle.gameModePanelHeight
               : root.mainScreenHeight
        restoreMode: Binding.RestoreNone
    }

    Binding on availableArea {
        when: !root.minimised
        value: screenArea.available
        restoreMode: Binding.RestoreNone
    }

    // A later start of the program hands over to this one.
    function triggeredFromOtherInstance() {
        console.info("[GUI] triggered from other instance")
        root.showFromTray()
    }

    // Brings the window back, hidden or minimised (also hidden once it was minimised).
    function showFromTray() {
        root.minimisedForNoTray = false
        root.whenMade(() => {
            root.showNormal()
            root.raise()
            root.requestActivate()
        })
    }

    // The start-up's show (a start that is no hidden one): once the content is made.
    function showWhenMade() {
        root.whenMade(() => root.show())
    }

    // Runs a show of the window now, or once its content is made: shown before, the window
    // would show empty, and move when the main screen places it. The last one asked for
    // counts.
    function whenMade(show) {
        if (root.contentMade) {
            show()
            return
        }
        root.pendingShow = show
    }

    // The splash has shown: the content is made behind it.
    function makeContent() {
        if (contentLoader.status === Loader.Null)
            contentLoader.setSource("qrc:/qml/Mccs/Controls/MMainContent.qml", {window: root, flows: flows})
    }

    function onContentMade() {
        MDialogController.interfaceMade = true
        const show = root.pendingShow
        root.pendingShow = null
        if (show)
            show()
    }

    // The main screen centred in the screen's free area (at its top where that is lower), the
    // window kept whole in that area.
    function placeMainScreen() {
        const area = root.screenArea()
        const centred = area.height < root.mainScreenHeight ? 0 : Math.round((area.height - root.mainScreenHeight) / 2)
        root.y = area.y + Math.max(0, Math.min(centred, area.height - root.height))
    }

    // Minimises the window. Qt keeps the window's state as the window manager last reported it,
    // and a report that comes late can still say minimised once the window is back on the screen;
    // Qt then takes the request for done and drops it. A shown window is made normal first, so
    // the request always reaches the window manager.
    function minimise() {
        if (root.visible)
            root.showNormal()
        root.showMinimized()
    }

    // The close button's work, and a start at log-on that keeps the window out of sight: the
    // window is hidden, the program stays in the notification area. Where the desktop has none
    // (asked each time) the window is minimised instead, as a hidden one could be brought back
    // only by a second start.
    function toBackground() {
        if (tray.isAvailable()) {
            root.hide()
            return
        }
        root.whenMade(() => root.minimise())
        root.minimisedForNoTray = true
    }

    // A notification area came: a window minimised for want of one goes there.
    function onNotificationAreaAppeared() {
        if (root.minimisedForNoTray && root.minimised)
            root.hide()
        root.minimisedForNoTray = false
    }

    // The tray menu's "Exit": auto game mode stops switching, the program quits a second
    // later (the end a signal or a later start's "--quit" asks for comes at once).
    function exitApplication() {
        console.info("[GUI] exit from the tray menu")
        Context.endProgram(1000)
    }

    // Closing and minimising: the first time for each application version the user is asked
    // what the program does when the PC starts ("When the PC starts up"); the action follows
    // once that question is answered.
    function requestCloseAction(action) {
        if (root.appAbandonVersion === Context.version) {
            action()
            return
        }
        root.appAbandonVersion = Context.version
        // The action runs once the question is closed, whichever way.
        MDialogController.closeCallback = action
        MDialogController.openDialog(MDialogController.TypeCloseActionCheckDialog, {})
    }

    // The servers of the online checks in order of preference: the decided family first.
    function serverPreference() {
        return MDialogController.serverPreference
    }

    function onGdprChecked(agreed) {
        MCCSServerLocation.queryWithIpEnabled = agreed
        const unknown = Context.membership === Context.MemberUnknown
        if (!agreed && unknown) {
            MDialogController.openDialog(MDialogController.TypeAnnouncement, {})
        } else {
            // The update check of the start-up (when "ota/autoUpdate" is on).
            MDialogController.checkOTAUpdate()
            flows.initMonitor()
        }
        if (unknown)
            Context.membership = Context.MemberGuest
    }

    function onAnnouncementAnswered(agree) {
        if (agree)
            gdpr.agreeGdpr()
        else
            gdpr.disagreeGdpr()
        // The detection without the launch events of initMonitor.
        flows.detectMonitors()
        if (Monidesk.autoUpdate())
            MDialogController.tryCheckOTAUpdate()
    }

    // --- the monitor flows (MMonitorFlows) --------------------------------------------------
    // The window's functions of those flows hand over to it.

    function initMonitor() { flows.initMonitor() }
    function refreshMonitorList() { flows.refreshMonitorList() }
    function clearGamerSettings() { flows.clearGamerSettings() }
    function getSupportedMonitorCount(): int { return flows.getSupportedMonitorCount() }
    function getSupportedMonitorIndex(): int { return flows.getSupportedMonitorIndex() }
    function getFolderPath(folderUrl: url): string { return flows.getFolderPath(folderUrl) }
    function checkMonitorIsIdle(action: var) { flows.checkMonitorIsIdle(action) }
    function onMonitorInitialized() { flows.onMonitorInitialized() }
    function checkNewMCCSUpdated() { flows.checkNewMCCSUpdated() }
    function checkOrbdial() { flows.checkOrbdial() }
    function checkAutoGameMode() { flows.checkAutoGameMode() }
    function startPreview(fileName: string) {
        flows.startPreview(fileName, MCCSMonitorManager.getModelNameFromMCCS(fileName))
    }

    Component.onCompleted: {
        MDialogController.vmGdprContext = gdpr
        MDialogController.referenceRect = Qt.binding(() => root.referenceRect)
        MDialogController.mainWindow = root
        MDialogController.appUpdate = appUpdate
        MCCSDataCollection.isActive = Qt.binding(() => Context.dataCollectionAgreed)
        // Until the main screen is made, the licence check after the splash waits for it.
        MDialogController.interfaceMade = root.contentMade
        MDialogController.openDialog(MDialogController.TypeWelcomeDialog, {})
        // (A window made after the first one finds the splash shown before.)
        if (MDialogController.splashShown)
            root.makeContent()
    }

    // A window that goes before its content was made leaves the controller as it found it.
    Component.onDestruction: {
        if (MDialogController.vmGdprContext === gdpr)
            MDialogController.vmGdprContext = null
        MDialogController.interfaceMade = true
    }

    onScreenChanged: Context.postUniqueLater(root, "restretch", 500, () => {
        root.width = Qt.binding(() => root.fittedWidth)
        root.height = Qt.binding(() => root.fittedHeight)
    })

    MCCSScreenArea {
        id: screenArea
        window: root
    }

    // Back on the screen (from the task bar, say), the window is no longer kept for a
    // notification area.
    MCCSWindowExposure {
        id: exposure
        window: root
        onExposedChanged: {
            if (exposure.exposed)
                root.minimisedForNoTray = false
            root.minimised = !exposure.exposed && (root.visible || root.minimised)
        }
    }

    VmGdprContext {
        id: gdpr
        coreContext: Context
        checkEulaOnInited: false
        checkGdprOnInited: false
        doBeforeAgreeGdpr: () => {
            MCCSServerLocation.queryWithIpEnabled = true
            Context.dataCollectionAgreed = true
            MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_SETTINGS_PRIVACY, "agree")
        }
        doBeforeDisagreeGdpr: () => {
            MCCSServerLocation.queryWithIpEnabled = false
            // Sent while collection is still on, so the choice itself is counted.
            MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_SETTINGS_PRIVACY,
                                               "disagree")
            Context.dataCollectionAgreed = false
        }
        checkEulaAction: (agreed) => {
            if (agreed) {
                // Past the licence: only now may the program start at log-on.
                Context.applyAutoLaunch()
                gdpr.checkGdpr()
            } else {
                console.info("[GUI] licence agreement asked")
                MDialogController.openDialog(MDialogController.TypeEULADialog, {})
            }
        }
        checkGdprAction: (agreed) => root.onGdprChecked(agreed)
    }

    XAppUpdate {
        id: appUpdate
    }

    MCCSNotify {
        id: notify
        onNewMCCSFileReleased: (game, link) => Context.showToast(
            qsTr("[%1] mode is now available on Prismlane for the [%2].\nCheck out the [%3] mode on Torvik's official website")
                .arg(game).arg("KX-K").arg(game),
            qsTr("Check now"), link)
    }

    Connections {
        target: MDialogController

        function onConfirmEULA(agree) {
            if (!agree)
                return
            gdpr.agreeEula()
            Context.applyAutoLaunch()
            gdpr.checkGdpr()
        }

        function onConfirmAnnouncement(agree) {
            root.onAnnouncementAnswered(agree)
        }

        function onSplashShownChanged() {
            if (MDialogController.splashShown)
                root.makeContent()
        }
    }

    // Detection, selection, the controller, auto game mode, preview, import and export: the
    // main screen shows their state and asks for them.
    MMonitorFlows {
        id: flows
        window: root
        notify: notify
        // (The screen is there before any flow runs: they start after the splash.)
        currentGamerMode: root.mainScreen ? root.mainScreen.currentGamerMode : 0
        exportFileName: root.mainScreen ? root.mainScreen.exportFileName : ""
        onGamerSettingsCleared: root.mainScreen.clearGamerSettings()
        onSlotMemoryChanged: (memory) => root.mainScreen.importMCCSFileMap = memory
        onSlotShown: (monitorIndex, gamerMode) => root.mainScreen.showSlot(monitorIndex, gamerMode)
        onSlotFileStored: (monitorIndex, slotValue, fileName) => root.mainScreen.keepSlotFile(monitorIndex, slotValue, fileName)
        onExportNameCleared: root.mainScreen.exportFileName = ""
    }

    // The main screen and the panel below it (MMainContent), made behind the splash once it has
    // shown (makeContent): the window completes, and the splash opens and draws, without waiting
    // for them. The window shows once they are made (showWhenMade); the licence check after the
    // splash waits for them.
    Loader {
        id: contentLoader
        anchors.fill: parent
        asynchronous: true
        onStatusChanged: {
            if (contentLoader.status === Loader.Ready)
                root.onContentMade()
            else if (contentLoader.status === Loader.Error)
                console.warn("[GUI] the main screen cannot be made")
        }
    }

    // Always shown; its menu: "Open", a separator, "Exit".
    MCCSTrayIcon {
        id: tray
        iconSource: "qrc:/image/tittlebar_torviklogo.png"
        tooltip: qsTr("Prismlane")
        title: qsTr("Prismlane")
        menuItems: [qsTr("Open"), "", qsTr("Exit")]
        onActivated: (reason) => {
            if (reason === MCCSTrayIcon.Trigger)
                root.showFromTray()
        }
        onMenuTriggered: (index) => {
            if (index === 0)
                root.showFromTray()
            else if (index === 2)
                root.exitApplication()
        }
        onNotificationAreaAppeared: root.onNotificationAreaAppeared()
    }
}
