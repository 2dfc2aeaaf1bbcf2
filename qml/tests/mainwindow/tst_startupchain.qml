import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest

// The start-up dialogs in their order, on simulated monitors.
Item {
    id: root

    MainWindowCase {
        name: "StartupChain"

        function test_firstStart() {
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            w.show()
            // The splash first, alone; nothing is detected meanwhile.
            verify(loader("splashLoader").isOpened)
            verify(w.isDialogShowing)
            verify(findChild(w.contentItem, "dialogShade").visible)
            TestSupport.advance(2999)
            verify(loader("splashLoader").isOpened)
            verify(!loader("eulaLoader").isOpened)
            TestSupport.advance(1)
            agreeToLicence()
            compare(Context.setting("eulaVersion", 0), 1)
            // The consent question, once; the membership is decided with it.
            const consent = dialog("announcementLoader")
            compare(Context.membership, Context.MemberGuest)
            verify(!w.isMonitorScanning)
            verify(!consent.rightButton.enabled)
            answerConsent(true)
            compare(Context.setting("gdprVersion", 0), 1)
            verify(Context.dataCollectionAgreed)
            verify(MCCSServerLocation.queryWithIpEnabled)
            // Then the detection.
            verify(w.isMonitorScanning)
            verify(loader("connectMonitorLoader").isOpened)
            waitForDetection()
            compare(w.display_number, 1)
            verify(!w.isDialogShowing)
            compare(TestSupport.quitRequests, 0)
        }

        // The splash closes before the main screen is made behind it (a slow machine, a
        // sanitizer build): the licence question, or the detection where the licence is
        // agreed, waits for the main screen; their order stays.
        function test_splashBeforeTheMainScreen_data() {
            return [{tag: "first start", eula: 0}, {tag: "later start", eula: 1}]
        }

        function test_splashBeforeTheMainScreen(data) {
            Context.setSetting("eulaVersion", data.eula)
            Context.membership = Context.MemberGuest
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.holdIncubation()
            const w = create()
            verify(loader("splashLoader").isOpened)
            TestSupport.advance(3000)
            tryVerify(() => !loader("splashLoader").isOpened)
            // The splash has closed: the licence check waits.
            verify(!w.contentMade)
            verify(MDialogController.eulaCheckWaiting)
            verify(!loader("eulaLoader").isOpened)
            verify(!w.isMonitorScanning)
            TestSupport.releaseIncubation()
            waitForContent()
            verify(!MDialogController.eulaCheckWaiting)
            if (data.eula === 0) {
                agreeToLicence()
                verify(w.isMonitorScanning)
            } else {
                verify(!loader("eulaLoader").isOpened)
            }
            waitForDetection()
            compare(w.display_number, 1)
        }

        function test_firstStartDisagreeing() {
            TestSupport.addMonitor("KX251X+", "5801")
            start()
            passSplash()
            agreeToLicence()
            answerConsent(false)
            compare(Context.setting("gdprVersion", -1), 0)
            verify(!Context.dataCollectionAgreed)
            verify(!MCCSServerLocation.queryWithIpEnabled)
            compare(Context.membership, Context.MemberGuest)
            waitForDetection()
            compare(window.display_number, 1)
        }

        function test_laterStart_data() {
            return [
                {tag: "after disagreeing", gdpr: 0, agreed: false},
                {tag: "after agreeing", gdpr: 1, agreed: true},
            ]
        }

        function test_laterStart(data) {
            Context.setSetting("eulaVersion", 1)
            Context.setSetting("gdprVersion", data.gdpr)
            Context.membership = Context.MemberGuest
            MCCSServerLocation.queryWithIpEnabled = !data.agreed
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.addMonitor("KX240Q", "5101")
            const w = start()
            passSplash()
            // Neither question: straight to the detection.
            verify(!loader("eulaLoader").isOpened)
            verify(!loader("announcementLoader").isOpened)
            compare(MCCSServerLocation.queryWithIpEnabled, data.agreed)
            waitForDetection()
            compare(w.display_number, 2)
        }

        function test_newerLicenceOnly() {
            // A guest whose stored licence is older than the built-in one: the licence again,
            // but not the consent.
            Context.setSetting("eulaVersion", 0)
            Context.membership = Context.MemberGuest
            start()
            passSplash()
            agreeToLicence()
            verify(!loader("announcementLoader").isOpened)
            waitForDetection()
            compare(window.display_number, 0)
        }

        function test_licenceDisagreeQuits_data() {
            return [{tag: "button", close: false}, {tag: "closed by the window system", close: true}]
        }

        function test_licenceDisagreeQuits(data) {
            // Natively, with the log-on entry an earlier start left.
            const entry = TestSupport.useNativeAutoStart()
            Context.autoStartEnabled = true
            verify(TestSupport.exists(entry))
            start()
            passSplash()
            const d = dialog("eulaLoader")
            if (data.close)
                d.close()
            else
                mouseClick(d.leftButton)
            tryCompare(TestSupport, "quitRequests", 1)
            // Nothing is stored as agreed, and nothing else follows; the program no longer
            // starts at log-on to ask again.
            compare(Context.setting("eulaVersion", 0), 0)
            compare(Context.membership, Context.MemberUnknown)
            verify(!loader("announcementLoader").isOpened)
            verify(!window.isMonitorScanning)
            verify(!TestSupport.exists(entry), "the log-on entry goes")
            verify(!Context.autoStartEnabled)
        }

        function test_autoStartWaitsForTheLicence_data() {
            return [
                {tag: "first start", eula: 0, autoLaunch: true},
                {tag: "later start", eula: 1, autoLaunch: true},
                {tag: "later start, autorun off", eula: 1, autoLaunch: false},
            ]
        }

        // Natively: the start at log-on is the XDG autostart entry, written only once the
        // licence is accepted (at every start past it, while autorun is on).
        function test_autoStartWaitsForTheLicence(data) {
            const entry = TestSupport.useNativeAutoStart()
            Context.setSetting("eulaVersion", data.eula)
            Context.setSetting("autoLaunch", data.autoLaunch)
            Context.membership = Context.MemberGuest
            TestSupport.addMonitor("KX271K", "4b11")
            start()
            verify(!TestSupport.exists(entry))
            passSplash()
            if (data.eula === 0) {
                dialog("eulaLoader")
                verify(!TestSupport.exists(entry), "no log-on entry before the licence")
                verify(!Context.autoStartEnabled)
                agreeToLicence()
            }
            waitForDetection()
            compare(TestSupport.exists(entry), data.autoLaunch)
            compare(Context.autoStartEnabled, data.autoLaunch)
            if (!data.autoLaunch)
                return
            // An entry a desktop starts the program with, hidden; the session lists it as
            // the product, with its icon, under the file name of the application's.
            const text = String(Context.urlFileContent(Context.urlFromLocalFile(entry)))
            verify(text.indexOf("[Desktop Entry]") === 0, text)
            verify(/\nExec=\S+ --autostart\n/.test(text), text)
            verify(/\nName=Prismlane\n/.test(text), text)
            verify(/\nIcon=prismlane\n/.test(text), text)
            verify(/\/Arcwell\.desktop$/.test(entry), entry)
        }

        function test_consentClosedDisagrees() {
            Context.setSetting("gdprVersion", 1)
            Context.setSetting("eulaVersion", 1)
            // An earlier agreement to an older text, membership still unknown: asked again.
            Context.setSetting("gdprVersion", 0)
            start()
            passSplash()
            dialog("announcementLoader").close()
            tryVerify(() => !loader("announcementLoader").isOpened)
            compare(Context.setting("gdprVersion", -1), 0)
            verify(!Context.dataCollectionAgreed)
            waitForDetection()
            compare(TestSupport.quitRequests, 0)
        }

        function test_hiddenStart() {
            // Started hidden in the tray: the dialogs are windows of their own.
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            passSplash()
            agreeToLicence()
            answerConsent(true)
            waitForDetection()
            verify(!w.visible)
        }

        function test_dialogsCentredOnTheWindow() {
            const w = start({x: 100, y: 50})
            w.show()
            // The splash shows without taking the focus from the window.
            tryVerify(() => loader("splashLoader").isOpened)
            const splash = loader("splashLoader").item
            compare(splash.x, Math.round(w.x + (w.width - splash.width) / 2))
            compare(splash.y, Math.round(w.y + (w.height - splash.height) / 2))
            // And it stays there when the window moves.
            w.x += 40
            w.y += 20
            tryCompare(splash, "x", Math.round(w.x + (w.width - splash.width) / 2))
            tryCompare(splash, "y", Math.round(w.y + (w.height - splash.height) / 2))
        }
    }
}
