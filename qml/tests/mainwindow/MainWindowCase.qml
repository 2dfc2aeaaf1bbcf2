import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// What the main-window tests share: a fresh settings store and simulated computer, the root
// window made from the program's own file, and the ways a user answers the start-up dialogs.
TestCase {
    id: testCase
    when: windowShown

    property var window: null
    readonly property string checkPath: "/tvservice_api/api/response.php"
    // The start-up dialogs by the names these tests know them by.
    readonly property var loaderTypes: ({
        splashLoader: MDialogController.TypeWelcomeDialog,
        eulaLoader: MDialogController.TypeEULADialog,
        announcementLoader: MDialogController.TypeAnnouncement,
        connectMonitorLoader: MDialogController.TypeConnectMonitor,
        updateAvailableLoader: MDialogController.TypeUpdateAvailable,
        downloadLoader: MDialogController.TypeDownload,
        noNetworkLoader: MDialogController.TypeNoNetwork,
        settingsLoader: MDialogController.TypeUpdate,
        closeActionLoader: MDialogController.TypeCloseActionCheckDialog,
        updateFailedLoader: MDialogController.TypeUpdateFailed,
        generalWaitLoader: MDialogController.TypeGeneralWait
    })

    function init() {
        TestSupport.clearSettings()
        TestSupport.resetWorld()
        TestSupport.resetServer()
        TestSupport.resetQuitRequests()
        // The test server is the update server, as a deployment names its own; a test may
        // take it away.
        Context.setEnv("ota.api", TestSupport.serverUrl("/"))
        Context.setEnv("location.api", TestSupport.serverUrl("/json/"))
        Context.membership = Context.MemberUnknown
        Context.dataCollectionAgreed = false
        MCCSServerLocation.queryWithIpEnabled = false
        Monidesk.isSupportAutoGameMode = false
        Monidesk.autoGameModeEnabled = true
        Monidesk.showGameModeWindow = true
    }

    function cleanup() {
        TestSupport.releaseIncubation()
        // Every dialog of the controller goes, whatever the test left open.
        // Closing the splash would ask for the licence: the window's consent context goes
        // first.
        MDialogController.vmGdprContext = null
        MDialogController.closeCallback = null
        for (let type = 0; type <= MDialogController.TypeExportLogDialog; ++type)
            MDialogController.closeDialog(type)
        if (testCase.window) {
            // An update check that went out is answered before its window goes, so that
            // nothing of it is logged once the tests are over.
            if (testCase.updateChecks() > 0)
                tryVerify(() => testCase.window.updateChecker.status !== XAppUpdate.StatusUnknown,
                          5000, "the update check is answered")
            MDialogController.appUpdate = null
            testCase.window.destroy()
            testCase.window = null
        }
        tryVerify(() => !MDialogController.isDialogShowing)
        verify(TestSupport.stopTrayHost(), "the notification area goes")
        wait(0)
    }

    // The update checks the server has seen in this test (announcement checks not counted).
    function updateChecks() {
        let n = 0
        for (let i = 0; i < TestSupport.requestCount(testCase.checkPath); ++i) {
            if (!TestSupport.requestQueryItem(testCase.checkPath, i, "packageName").startsWith("mccs.notify"))
                ++n
        }
        return n
    }

    // The program's window as the start-up makes it: the splash open, the main screen still
    // to be made behind it.
    function create(props) {
        const component = Qt.createComponent("qrc:/qml/Mccs/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        testCase.window = component.createObject(null, props || {})
        verify(testCase.window)
        return testCase.window
    }

    // The program's window with its main screen made (the splash still open).
    function start(props) {
        testCase.create(props)
        testCase.waitForContent()
        return testCase.window
    }

    function waitForContent() {
        tryVerify(() => testCase.window.contentMade, 5000, "the main screen is made")
    }

    function loader(name) {
        const l = MDialogController.getDialog(testCase.loaderTypes[name])
        verify(l, "no " + name)
        return l
    }

    function dialog(name) {
        const l = testCase.loader(name)
        tryVerify(() => l.isOpened, 5000, name + " opens")
        tryVerify(() => l.item.active, 5000, name + " is active")
        return l.item
    }

    function readToTheEnd(d) {
        const view = findChild(d.contentItem, "documentView")
        tryVerify(() => view.scrollable)
        view.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_End)
        tryVerify(() => d.hasRead)
    }

    function agreeToLicence() {
        const d = testCase.dialog("eulaLoader")
        testCase.readToTheEnd(d)
        mouseClick(findChild(d.contentItem, "confirmation"))
        verify(d.rightButton.enabled)
        mouseClick(d.rightButton)
    }

    function answerConsent(agree) {
        const d = testCase.dialog("announcementLoader")
        if (agree) {
            testCase.readToTheEnd(d)
            mouseClick(d.rightButton)
        } else {
            mouseClick(d.leftButton)
        }
    }

    function passSplash() {
        verify(testCase.loader("splashLoader").isOpened)
        TestSupport.advance(3000)
        tryVerify(() => !testCase.loader("splashLoader").isOpened)
    }

    function waitForDetection() {
        tryVerify(() => !testCase.window.isMonitorScanning, 10000)
        tryVerify(() => !testCase.loader("connectMonitorLoader").isOpened)
    }
}
