import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// Pictures of every dialog, the controls and the main window, in the build folder's
// screenshots/<locale> (kept by CI, never committed). Each picture is also checked for what
// a person would notice: nothing cut off.
Item {
    id: root

    Component { id: controlsPage; ControlsPage {} }
    Component { id: eulaDialog; MEULADialog {} }
    Component { id: announcementDialog; MAnnouncementDialog {} }
    Component { id: splash; MWelcomeScreen {} }
    Component {
        id: textDialog
        MTextDialog {
            showCloseButton: true
            titleText: qsTranslate("MDialogController", "Monitor not found")
            text: qsTranslate("MDialogController", "Make sure a supported monitor is well-connected and powered on.")
            leftButtonText: qsTranslate("MDialogController", "Try again")
            rightButtonText: qsTranslate("MDialogController", "Info")
        }
    }
    Component {
        id: checkBoxDialog
        MTextCheckBoxDialog {
            titleText: "Import the monitor settings on [Gamer 2]"
            text: "The monitor might go black for a few seconds while loading, please wait..."
            checkBoxMessage: "Don't show this again"
            leftButtonText: "Cancel"
            rightButtonText: "OK"
        }
    }
    Component {
        id: waitingDialog
        MWaitingDialog {
            titleText: qsTranslate("MDialogController", "Detecting the Models")
            text: qsTranslate("MDialogController", "Please wait while detecting configuration.")
        }
    }
    Component {
        id: downloadDialog
        MDownloadDialog {
            titleText: qsTranslate("main", "Update Available")
            text: qsTranslate("main", "The application will restart automatically after the update.")
            leftButtonText: qsTranslate("main", "Cancel")
            progressValue: 0.6
        }
    }
    Component { id: legalContext; QtObject {} }

    TestCase {
        name: "Screenshots"
        when: windowShown

        property var gdpr: null

        function initTestCase() {
            TestSupport.clearSettings()
            const c = Qt.createComponent("qrc:/qml/Velmar/Common/Gdpr/VmGdprContext.qml")
            gdpr = c.createObject(root, {coreContext: Context, checkEulaOnInited: false, checkGdprOnInited: false})
        }

        function shoot(window, name) {
            tryVerify(() => window.visible)
            // Windows that take the focus show it.
            tryVerify(() => window.active || (window.flags & Qt.SplashScreen))
            waitForRendering(window.contentItem)
            const path = TestSupport.grab(window, name)
            verify(path !== "", "picture " + name)
            console.info("[Screenshot]", path)
        }

        function open(component, name, props) {
            const w = createTemporaryObject(component, null)
            w.openFor(Object.assign({referenceRect: Qt.rect(0, 0, 800, 600)}, props || {}))
            shoot(w, name)
            return w
        }

        // Nothing in the item tree is cut off: no elided or truncated text.
        function checkTexts(item, name) {
            if (item.truncated !== undefined && item.text !== undefined && item.visible)
                verify(!item.truncated, name + ": cut text \"" + item.text + "\"")
            const kids = item.children
            for (let i = 0; i < kids.length; ++i)
                checkTexts(kids[i], name)
        }

        function test_controls() {
            const w = open(controlsPage, "controls")
            const v = w.scrollView
            verify(v.scrollBar.visible)
            w.focusedButton.forceActiveFocus(Qt.TabFocusReason)
            shoot(w, "controls-focus")
            w.combo.popup.open()
            tryVerify(() => w.combo.popup.opened)
            shoot(w, "controls-combo-open")
        }

        function test_dialogs_data() {
            return [
                {tag: "text-dialog", component: textDialog},
                {tag: "check-box-dialog", component: checkBoxDialog},
                {tag: "waiting-dialog", component: waitingDialog},
                {tag: "download-dialog", component: downloadDialog},
                {tag: "splash", component: splash},
            ]
        }

        function test_dialogs(data) {
            const w = open(data.component, data.tag)
            checkTexts(w.contentItem, data.tag)
        }

        function test_licence() {
            const d = open(eulaDialog, "licence", {text: gdpr.eulaContents})
            checkTexts(d.contentItem, "licence")
            const view = findChild(d.contentItem, "documentView")
            keyClick(Qt.Key_End)
            tryVerify(() => d.hasRead)
            mouseClick(findChild(d.contentItem, "confirmation"))
            d.rightButton.forceActiveFocus(Qt.TabFocusReason)
            shoot(d, "licence-read")
        }

        function test_consent() {
            const d = open(announcementDialog, "consent", {text: gdpr.gdprContents})
            checkTexts(d.contentItem, "consent")
        }

        function test_mainWindow() {
            // A monitor, so that no "Monitor not found" stands over the window.
            TestSupport.addMonitor("KX271K", "4b11")
            Context.setSetting("eulaVersion", 1)
            Context.membership = Context.MemberGuest
            const c = Qt.createComponent("qrc:/qml/Mccs/main.qml")
            const w = c.createObject(null) as Window
            w.show()
            // With the splash over it (once its main screen is made), then alone.
            tryVerify(() => w.contentMade, 5000, "the main screen is made")
            tryVerify(() => w.isDialogShowing)
            shoot(w, "main-window-shaded")
            TestSupport.advance(3000)
            tryVerify(() => !w.isDialogShowing, 10000)
            shoot(w, "main-window")
            checkTexts(w.contentItem, "main window")
            // The start-up's update check is answered before the window goes.
            tryCompare(w.updateChecker, "status", XAppUpdate.StatusUpToDate)
            w.destroy()
        }

        // Dialogs of the dialog controller that name the support site, with one in the options
        // and without: a refused update file, and the help dialog with "Contact Us".
        function test_supportSiteDialogs_data() {
            const support = "https://support.example.invalid/prismlane"
            return [
                {tag: "update-refused", type: MDialogController.TypeUpdateFailed, support: support},
                {tag: "update-refused-no-support-site", type: MDialogController.TypeUpdateFailed, support: ""},
                {tag: "export-log", type: MDialogController.TypeExportLogDialog, support: support},
                {tag: "export-log-no-support-site", type: MDialogController.TypeExportLogDialog, support: ""},
            ]
        }

        function test_supportSiteDialogs(data) {
            Context.setEnv("support.url", data.support)
            MDialogController.referenceRect = Qt.rect(0, 0, 800, 600)
            const l = MDialogController.getDialog(data.type)
            if (data.type === MDialogController.TypeUpdateFailed)
                l.errorCode = -908
            MDialogController.openDialog(data.type, {})
            tryVerify(() => l.isOpened && l.item.active)
            shoot(l.item, data.tag)
            checkTexts(l.item.contentItem, data.tag)
            MDialogController.closeDialog(data.type)
            tryVerify(() => !l.isOpened)
            Context.setEnv("support.url", "")
        }

        // The start-up's update check finds an offer: the dialog controller puts it to the user.
        function test_updateAvailable() {
            Context.setSetting("eulaVersion", 1)
            Context.membership = Context.MemberGuest
            TestSupport.route("/tvservice_api/api/response.php", 200, JSON.stringify({
                result_code: 9906,
                getUpdateList: {
                    versionName: "1.0.40.0",
                    downloadLink: TestSupport.serverUrl("/downloads/prismlane-setup.bin"),
                    fileMd5: Qt.md5("")
                }
            }))
            const c = Qt.createComponent("qrc:/qml/Mccs/main.qml")
            const w = c.createObject(null) as Window
            w.show()
            TestSupport.advance(3000)
            const l = MDialogController.getDialog(MDialogController.TypeUpdateAvailable)
            tryVerify(() => l.isOpened, 10000)
            tryVerify(() => !MDialogController.getDialog(MDialogController.TypeConnectMonitor).isOpened, 10000)
            tryVerify(() => l.item.leftButton.activeFocus || l.item.rightButton.activeFocus)
            shoot(l.item, "update-available")
            checkTexts(l.item.contentItem, "update available")
            MDialogController.vmGdprContext = null
            for (let type = 0; type <= MDialogController.TypeExportLogDialog; ++type)
                MDialogController.closeDialog(type)
            tryVerify(() => !l.isOpened)
            MDialogController.appUpdate = null
            w.destroy()
            TestSupport.resetServer()
        }
    }
}
