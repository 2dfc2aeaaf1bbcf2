import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Qt.labs.platform as Platform
import Mccs
import Mccs.Controls
import Velmar.Common.Gdpr

// The program's root window: frameless, it holds the main screen, the notification-area icon
// and the consent context, and it runs the start-up dialogs (splash, licence, data-collection
// consent, then monitor detection and the update check). Closing and minimising only hide it;
// the program ends through the tray menu's "Exit" or by disagreeing with the licence.
ApplicationWindow {
    id: root

    // Number of monitors of the last detection.
    property int display_number: MCCSMonitorManager.getDisplayNumber()
    // From the start of a monitor detection until its result.
    property bool isMonitorScanning: false
    // The picture-mode value of gamer slot 1 (slot n is 23 + n).
    readonly property int vcpGamerStartIndex: 24
    // The application version for which the close-action question was last asked.
    property string appAbandonVersion: Context.setting("appAbandonVersion", "")
    // Whether the auto-game-mode panel shows below the main screen (with the panel itself).
    property bool gameModePanelVisible: false
    readonly property int mainScreenHeight: 558
    readonly property rect referenceRect: Qt.rect(root.x, root.y, root.width, root.height)
    readonly property bool isDialogShowing: splashLoader.isOpened || eulaLoader.isOpened
                                            || announcementLoader.isOpened || connectMonitorLoader.isOpened
                                            || updateAvailableLoader.isOpened || downloadLoader.isOpened
    readonly property alias gdprContext: gdpr
    readonly property alias trayIcon: tray
    // The update checker of the start-up and the announcements of new setting files; the
    // monitor flows start the announcement check (mccsNotify.checkNotify with the server
    // preference) after each monitor initialisation.
    readonly property alias updateChecker: appUpdate
    readonly property alias mccsNotify: notify

    title: qsTr("Prismlane")
    width: 378
    height: root.gameModePanelVisible ? 772 : root.mainScreenHeight
    x: Math.round((Screen.width - root.width) / 2)
    y: Math.round((Screen.height - root.height) / 2)
    color: "transparent"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint

    onAppAbandonVersionChanged: Context.setSetting("appAbandonVersion", root.appAbandonVersion)

    // A later start of the program hands over to this one.
    function triggeredFromOtherInstance() {
        console.info("[GUI] triggered from other instance")
        root.showFromTray()
    }

    function showFromTray() {
        root.show()
        root.raise()
        root.requestActivate()
    }

    // The tray menu's "Exit": the program quits a second later.
    function exitApplication() {
        console.info("[GUI] exit from the tray menu")
        // Auto game mode stops switching first.
        Context.resetMonitorModel()
        Context.postLater(root, 1000, () => Qt.quit())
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
        // The question is the settings pages' close-action dialog, which the dialog controller
        // opens with action as its close callback; until that dialog exists the action runs
        // at once.
        action()
    }

    // Opens a start-up dialog centred on this window, and keeps it there.
    function openDialog(loader, props) {
        loader.openFor(props || {})
        const dialog = loader.item as MWindow
        if (dialog)
            dialog.referenceRect = Qt.binding(() => root.referenceRect)
    }

    // The servers of the online checks in order of preference: the decided family first.
    function serverPreference() {
        return MCCSServerLocation.isWorldWide ? ["world", "china"] : ["china", "world"]
    }

    // The update check of the start-up, when the setting "ota/autoUpdate" (default true) is on.
    function checkOTAUpdate() {
        if (!Context.setting("ota/autoUpdate", true))
            return
        appUpdate.checkAppUpdate(root.serverPreference())
    }

    // Monitor detection: the detection dialog stays open until the result.
    function initMonitor() {
        root.isMonitorScanning = true
        root.openDialog(connectMonitorLoader)
        MCCSMonitorManager.requestDisplayInfo()
    }

    function onGdprChecked(agreed) {
        MCCSServerLocation.queryWithIpEnabled = agreed
        const unknown = Context.membership === Context.MemberUnknown
        if (!agreed && unknown) {
            root.openDialog(announcementLoader, {text: gdpr.gdprContents})
        } else {
            root.checkOTAUpdate()
            root.initMonitor()
        }
        if (unknown)
            Context.membership = Context.MemberGuest
    }

    function onAnnouncementAnswered(agree) {
        if (agree)
            gdpr.agreeGdpr()
        else
            gdpr.disagreeGdpr()
        root.isMonitorScanning = true
        root.openDialog(connectMonitorLoader)
        MCCSMonitorManager.requestDisplayInfo()
        if (Context.setting("ota/autoUpdate", true))
            root.tryCheckOTAUpdate()
    }

    // The update check asked for after the consent answer: it starts 100 ms later.
    function tryCheckOTAUpdate() {
        Context.postLater(root, 100, () => appUpdate.checkAppUpdate(root.serverPreference()))
    }

    Component.onCompleted: {
        MCCSDataCollection.isActive = Qt.binding(() => Context.dataCollectionAgreed)
        root.openDialog(splashLoader)
    }

    onScreenChanged: Context.postUniqueLater(root, "restretch", 500, () => {
        root.width = Qt.binding(() => 378)
        root.height = Qt.binding(() => root.gameModePanelVisible ? 772 : root.mainScreenHeight)
    })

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
            if (agreed)
                gdpr.checkGdpr()
            else
                root.openDialog(eulaLoader, {text: gdpr.eulaContents})
        }
        checkGdprAction: (agreed) => root.onGdprChecked(agreed)
    }

    XAppUpdate {
        id: appUpdate

        // An offer is remembered (the title bar's new-version mark) and put to the user.
        onStatusChanged: {
            console.debug("[OTA] onStatusChanged:", appUpdate.status)
            if (appUpdate.status === XAppUpdate.StatusNewVersionAvailable) {
                Context.setSetting("ota/newUpdateAvailable", appUpdate.getVersionName())
                root.openDialog(updateAvailableLoader)
            } else if (appUpdate.status === XAppUpdate.StatusNetworkError
                       || appUpdate.status === XAppUpdate.StatusUnknownNetworkError) {
                downloadLoader.close()
            }
        }
        onDownloadProgress: (received, total) => {
            const dialog = downloadLoader.item as MDownloadDialog
            if (dialog && total > 0)
                dialog.progressValue = received / total
        }
        // The hand-over restarts the program; a refused file leaves it as it is.
        onDownloadCompleted: {
            downloadLoader.close()
            appUpdate.copyDownloadedFile()
        }
        onDownloadFailed: (code, reason) => {
            console.debug("[OTA] download fail error:", code, reason)
            downloadLoader.close()
        }
    }

    MCCSNotify {
        id: notify
        onNewMCCSFileReleased: (game, link) => Context.showToast(
            qsTr("[%1] mode is now available on Prismlane for the [%2].\nCheck out the [%3] mode on Torvik's official website")
                .arg(game).arg("KX-K").arg(game),
            qsTr("Check now"), link)
    }

    Connections {
        target: MCCSMonitorManager

        function onDisplayInfoCompleted() {
            root.display_number = MCCSMonitorManager.getDisplayNumber()
            root.isMonitorScanning = false
            connectMonitorLoader.close()
        }
    }

    // The main screen (the monitor list, the setting files and the controller come with the
    // monitor flows): its frame and title bar.
    Item {
        id: mainScreen
        objectName: "mainScreen"
        width: 378
        height: root.mainScreenHeight
        LayoutMirroring.enabled: Context.isRTLLayout
        LayoutMirroring.childrenInherit: true

        function placeOnScreen() {
            const screenHeight = mainScreen.Screen.height
            root.y = screenHeight < root.mainScreenHeight ? 0 : Math.round((screenHeight - root.mainScreenHeight) / 2)
        }

        Component.onCompleted: mainScreen.placeOnScreen()
        onVisibleChanged: {
            if (mainScreen.visible)
                mainScreen.placeOnScreen()
        }

        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.85
            radius: 10
        }

        MTitleBar {
            id: titleBar
            objectName: "titleBar"
            width: parent.width
            win: root
            onCloseClicked: root.requestCloseAction(() => root.hide())
            onMinClicked: root.requestCloseAction(() => root.showMinimized())
        }

        // Covers the screen while a dialog is open, and takes its clicks.
        Rectangle {
            objectName: "dialogShade"
            anchors.fill: parent
            radius: 10
            color: "black"
            opacity: 0.5
            visible: root.isDialogShowing

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
            }
        }
    }

    Platform.SystemTrayIcon {
        id: tray
        // Always shown. (Where Qt's widget-based icon stands in for a native one, it warns "No
        // Icon set": it is shown before it loads the image.)
        visible: true
        icon.source: "qrc:/image/tittlebar_torviklogo.png"
        tooltip: qsTr("Prismlane")
        menu: trayMenu
        onActivated: (reason) => {
            if (reason === Platform.SystemTrayIcon.Trigger)
                root.showFromTray()
        }
    }

    Platform.Menu {
        id: trayMenu
        objectName: "trayMenu"

        Platform.MenuItem {
            objectName: "openItem"
            text: qsTr("Open")
            onTriggered: root.showFromTray()
        }

        Platform.MenuSeparator {}

        Platform.MenuItem {
            objectName: "exitItem"
            text: qsTr("Exit")
            onTriggered: root.exitApplication()
        }
    }

    MPopupLoader {
        id: splashLoader
        objectName: "splashLoader"
        sourceComponent: MWelcomeScreen {}
        onClosed: gdpr.checkEula()
    }

    MPopupLoader {
        id: eulaLoader
        objectName: "eulaLoader"
        sourceComponent: MEULADialog {}
    }

    Connections {
        target: eulaLoader.item as MEULADialog

        function onRightButtonClicked() {
            gdpr.agreeEula()
            gdpr.checkGdpr()
        }

        // Disagreeing (also by closing the dialog) ends the program at once; nothing is stored.
        function onLeftButtonClicked() {
            console.info("[GUI] licence agreement declined")
            Qt.quit()
        }
    }

    MPopupLoader {
        id: announcementLoader
        objectName: "announcementLoader"
        sourceComponent: MAnnouncementDialog {}
    }

    Connections {
        target: announcementLoader.item as MAnnouncementDialog

        function onRightButtonClicked() {
            root.onAnnouncementAnswered(true)
        }

        function onLeftButtonClicked() {
            root.onAnnouncementAnswered(false)
        }
    }

    MPopupLoader {
        id: connectMonitorLoader
        objectName: "connectMonitorLoader"
        sourceComponent: MWaitingDialog {
            titleText: qsTr("Detecting the Models")
            text: qsTr("Please wait while detecting configuration.")
        }
    }

    MPopupLoader {
        id: updateAvailableLoader
        objectName: "updateAvailableLoader"
        sourceComponent: MTextDialog {
            titleText: qsTr("Update Available")
            text: qsTr("A new version is available.\nWould you like to update now?")
            leftButtonText: qsTr("Not Now")
            rightButtonText: qsTr("Update")
        }
    }

    Connections {
        target: updateAvailableLoader.item as MTextDialog

        function onRightButtonClicked() {
            // Opened first: a download refused at once (no room) closes it again.
            root.openDialog(downloadLoader)
            appUpdate.startDownload()
        }
    }

    MPopupLoader {
        id: downloadLoader
        objectName: "downloadLoader"
        sourceComponent: MDownloadDialog {
            titleText: qsTr("Update Available")
            text: qsTr("The application will restart automatically after the update.")
            leftButtonText: qsTr("Cancel")
        }
    }

    Connections {
        target: downloadLoader.item as MDownloadDialog

        function onLeftButtonClicked() {
            console.info("[Action] Cancel download")
            appUpdate.stopDownload()
        }
    }
}
