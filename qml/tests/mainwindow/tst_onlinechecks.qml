import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest

// The start-up's update check and the announcement of new setting files, on simulated
// monitors, with the test server as the update server.
Item {
    id: root

    MainWindowCase {
        name: "OnlineChecks"

        // The package the window's server preference asks for first.
        function packageName(window, base) {
            return window.serverPreference()[0] === "world" ? base : base + ".cn"
        }

        function test_laterStartChecksForUpdates() {
            Context.setSetting("eulaVersion", 1)
            Context.setSetting("gdprVersion", 1)
            Context.membership = Context.MemberGuest
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            compare(TestSupport.requestCount(checkPath), 0)
            passSplash()
            // The check runs beside the detection; the server has no update.
            tryCompare(w.updateChecker, "status", XAppUpdate.StatusUpToDate)
            compare(updateChecks(), 1)
            compare(TestSupport.requestQueryItem(checkPath, 0, "packageName"), packageName(w, "mccs"))
            compare(TestSupport.requestQueryItem(checkPath, 0, "versionCode"), "100390000")
            waitForDetection()
            compare(w.display_number, 1)
            // Up to date: nothing else is fetched and no dialog stays.
            compare(TestSupport.requestCount(""), TestSupport.requestCount(checkPath))
            verify(!w.isDialogShowing)
        }

        function test_firstStartChecksAfterTheConsent() {
            TestSupport.addMonitor("KX251X+", "5801")
            const w = start()
            passSplash()
            agreeToLicence()
            dialog("announcementLoader")
            compare(updateChecks(), 0)
            answerConsent(false)
            // 100 ms after the answer.
            TestSupport.advance(99)
            verify(TestSupport.settle())
            compare(updateChecks(), 0)
            TestSupport.advance(1)
            tryCompare(w.updateChecker, "status", XAppUpdate.StatusUpToDate)
            compare(updateChecks(), 1)
            waitForDetection()
        }

        function test_autoUpdateOff_data() {
            return [{tag: "later start", first: false}, {tag: "first start", first: true}]
        }

        function test_autoUpdateOff(data) {
            Context.setSetting("ota/autoUpdate", false)
            if (!data.first) {
                Context.setSetting("eulaVersion", 1)
                Context.membership = Context.MemberGuest
            }
            const w = start()
            passSplash()
            if (data.first) {
                agreeToLicence()
                answerConsent(true)
            }
            waitForDetection()
            TestSupport.advance(1000)
            verify(TestSupport.settle())
            compare(updateChecks(), 0)
            compare(w.updateChecker.status, XAppUpdate.StatusUnknown)
        }

        // Offers version 1.0.40.0 of the file under /downloads, unsigned.
        function offerUpdate(file) {
            TestSupport.route("/downloads/prismlane-setup.bin", 200, file)
            TestSupport.route(checkPath, 200, JSON.stringify({
                result_code: 9906,
                getUpdateList: {
                    versionName: "1.0.40.0",
                    downloadLink: TestSupport.serverUrl("/downloads/prismlane-setup.bin"),
                    fileMd5: Qt.md5(file)
                }
            }))
        }

        function test_offerNotNow() {
            // The start-up check finds an offer: it is remembered and put to the user, and
            // "Not Now" fetches nothing; the settings window opens on "Software Update" and
            // the title bar marks the new version.
            Context.setSetting("eulaVersion", 1)
            Context.membership = Context.MemberGuest
            offerUpdate("#!/bin/sh\n")
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            passSplash()
            const d = dialog("updateAvailableLoader")
            compare(w.updateChecker.status, XAppUpdate.StatusNewVersionAvailable)
            compare(Context.setting("ota/newUpdateAvailable", ""), "1.0.40.0")
            compare(d.titleText, qsTranslate("MDialogController", "Update Available"))
            compare(d.leftButton.text, qsTranslate("MDialogController", "Update"))
            compare(d.rightButton.text, qsTranslate("MDialogController", "Not Now"))
            waitForDetection()
            // It has the keyboard once the detection dialog has gone.
            tryVerify(() => d.active)
            tryVerify(() => d.leftButton.activeFocus || d.rightButton.activeFocus)
            if (d.leftButton.activeFocus)
                keyClick(Qt.Key_Tab)
            tryVerify(() => d.rightButton.activeFocus)
            keyClick(Qt.Key_Space)
            tryVerify(() => !loader("updateAvailableLoader").isOpened)
            verify(!loader("downloadLoader").isOpened)
            compare(TestSupport.requestCount("/downloads/prismlane-setup.bin"), 0)
            const settings = dialog("settingsLoader")
            compare(settings.tabIndex, MDialogController.TabUpdate)
            verify(findChild(w.contentItem, "mainScreen").isNewUpdateAvail)
            settings.close()
            tryVerify(() => !loader("settingsLoader").isOpened)
            verify(!w.isDialogShowing)
        }

        // The download runs to its end and its file is refused: the failure dialog says so.
        function refusedUpdate(w) {
            const progress = dialog("downloadLoader")
            compare(progress.text, qsTranslate("MDialogController", "The application will restart automatically after the update."))
            tryVerify(() => {
                TestSupport.advance(100)
                return loader("updateFailedLoader").isOpened
            }, 5000, "the refusal is shown")
            compare(w.updateChecker.status, XAppUpdate.StatusSignatureInvalid)
            const failed = dialog("updateFailedLoader")
            compare(failed.titleText, qsTranslate("MDialogController", "Update Failed"))
            compare(failed.text, qsTranslate("MDialogController", "Error code: %1").arg(-908))
            verify(!loader("downloadLoader").isOpened)
            verify(!loader("generalWaitLoader").isOpened)
            return failed
        }

        function test_unsignedUpdateIsRefused() {
            // "Update" on an offer whose file carries no signature: downloaded with the
            // progress dialog up, refused and said so; the program is neither replaced nor
            // restarted. Trying again ("Quit", "Check Update", "Update") fetches the file
            // again, which is refused again.
            Context.setSetting("eulaVersion", 1)
            Context.membership = Context.MemberGuest
            offerUpdate("#!/bin/sh\necho unsigned\n")
            const program = TestSupport.useApplicationFolderCopy()
            TestSupport.addMonitor("KX271K", "4b11")
            verify(program.length > 0)
            const w = start()
            passSplash()
            waitForDetection()
            mouseClick(dialog("updateAvailableLoader").leftButton)
            mouseClick(refusedUpdate(w).leftButton)
            compare(TestSupport.requestCount("/downloads/prismlane-setup.bin"), 1)

            const settings = dialog("settingsLoader")
            compare(settings.tabIndex, MDialogController.TabUpdate)
            tryVerify(() => settings.page instanceof MSettingSoftwareUpdatePage)
            mouseClick(findChild(settings.page, "checkUpdateButton"))
            TestSupport.advance(100)
            mouseClick(dialog("updateAvailableLoader").leftButton)
            mouseClick(refusedUpdate(w).leftButton)
            compare(TestSupport.requestCount("/downloads/prismlane-setup.bin"), 2)
            compare(updateChecks(), 2)
            compare(TestSupport.processStarts(), 0)
            compare(Context.urlFileContent(Context.urlFromLocalFile(program)), "#!/bin/sh\n")
            tryVerify(() => loader("settingsLoader").isOpened)
            loader("settingsLoader").close()
            tryVerify(() => !w.isDialogShowing)
        }

        function test_noServersSetUp() {
            // A build whose options name no servers (as built in): at start nothing is asked of
            // anybody and no error opens; "Software Update" says so and offers no check.
            Context.setEnv("ota.api", "")
            Context.setEnv("location.api", "")
            Context.setSetting("eulaVersion", 1)
            Context.setSetting("gdprVersion", 1)
            Context.membership = Context.MemberGuest
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            w.show()
            passSplash()
            waitForDetection()
            // Well past the time a failed check would have shown its dialog.
            for (let i = 0; i < 30; ++i)
                TestSupport.advance(1000)
            verify(TestSupport.settle())
            compare(TestSupport.requestCount(""), 0)
            compare(w.updateChecker.status, XAppUpdate.StatusUnknown)
            verify(!loader("noNetworkLoader").isOpened)
            verify(!w.isDialogShowing)

            mouseClick(findChild(findChild(w.contentItem, "titleBar"), "infoButton"))
            const settings = dialog("settingsLoader")
            mouseClick(findChild(settings.contentItem, "tab" + MDialogController.TabUpdate))
            tryVerify(() => settings.page instanceof MSettingSoftwareUpdatePage)
            const note = findChild(settings.page, "notSetUpText")
            verify(note.visible)
            compare(note.text, qsTranslate("MSettingSoftwareUpdatePage", "Updates are not set up for this installation."))
            const button = findChild(settings.page, "checkUpdateButton")
            verify(!button.enabled)
            mouseClick(button)
            TestSupport.advance(1000)
            verify(TestSupport.settle())
            compare(TestSupport.requestCount(""), 0)
            verify(!findChild(settings.page, "checkingText").visible)
            // No help link without an address either.
            verify(!findChild(settings.contentItem, "tab" + MDialogController.TabUserManual))
            settings.close()
            tryVerify(() => !w.isDialogShowing)
        }

        function test_cancelDownload() {
            // "Cancel" in the progress dialog stops the download; nothing is installed, and the
            // settings window opens on "Software Update".
            Context.setSetting("eulaVersion", 1)
            Context.membership = Context.MemberGuest
            offerUpdate("#!/bin/sh\necho cancelled\n")
            const program = TestSupport.useApplicationFolderCopy()
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            passSplash()
            waitForDetection()
            mouseClick(dialog("updateAvailableLoader").leftButton)
            mouseClick(dialog("downloadLoader").leftButton)
            tryVerify(() => !loader("downloadLoader").isOpened)
            compare(dialog("settingsLoader").tabIndex, MDialogController.TabUpdate)
            TestSupport.advance(1000)
            verify(TestSupport.settle())
            compare(w.updateChecker.status, XAppUpdate.StatusNewVersionAvailable)
            compare(TestSupport.processStarts(), 0)
            compare(Context.urlFileContent(Context.urlFromLocalFile(program)), "#!/bin/sh\n")
        }

        function test_announcementShowsAToast() {
            Context.setSetting("ota/autoUpdate", false)
            Context.setSetting("eulaVersion", 1)
            Context.membership = Context.MemberGuest
            TestSupport.route(checkPath, 200, JSON.stringify({
                result_code: 9906,
                getUpdateList: {
                    versionName: "1.0.2.0",
                    downloadLink: TestSupport.serverUrl("/notices/kx-notice.json")
                }
            }))
            TestSupport.route("/notices/kx-notice.json", 200, JSON.stringify({
                game: "Skyfall Arena",
                link: "https://www.example.invalid/skyfall"
            }))
            // Without auto game mode the monitor is ready once selected; the check is asked
            // for 3000 ms later.
            Monidesk.autoGameModeEnabled = false
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            passSplash()
            waitForDetection()
            compare(TestSupport.requestCount(checkPath), 0)
            tryVerify(() => {
                TestSupport.advance(100)
                return TestSupport.requestCount(checkPath) === 1
            }, 5000, "the announcement check goes out")
            compare(TestSupport.requestQueryItem(checkPath, 0, "packageName"), packageName(w, "mccs.notify.k"))
            // The announcement is fetched a moment after the answer.
            tryVerify(() => {
                TestSupport.advance(20)
                return TestSupport.toasts().length === 1
            }, 5000, "the toast is shown")
            const toast = TestSupport.toasts()[0]
            compare(toast.text, qsTranslate("main", "[%1] mode is now available on Prismlane for the [%2].\nCheck out the [%3] mode on Torvik's official website")
                    .arg("Skyfall Arena").arg("KX-K").arg("Skyfall Arena"))
            compare(toast.buttonText, qsTranslate("main", "Check now"))
            compare(toast.link, "https://www.example.invalid/skyfall")
            compare(Context.setting("mccs.notify.k", ""), "1.0.2.0")
            // The window asks again: 3000 ms later, not before.
            TestSupport.advance(10000)
            verify(TestSupport.settle())
            const asked = TestSupport.requestCount(checkPath)
            w.checkNewMCCSUpdated()
            TestSupport.advance(2999)
            verify(TestSupport.settle())
            compare(TestSupport.requestCount(checkPath), asked)
            TestSupport.advance(1)
            tryVerify(() => TestSupport.requestCount(checkPath) === asked + 1, 5000,
                      "the announcement check goes out again")
        }
    }
}
