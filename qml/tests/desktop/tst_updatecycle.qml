import QtQuick
import Mccs.Controls
import PrismlaneTest

// The update cycle worked from "Software Update" as a user does: the offer is taken, its
// download from the first server times out and the next server is asked for it. However that
// server answers, the cycle ends with a dialog over the main window that takes the keyboard, or
// with no shade left on the window. A download without room for it says so, and no progress
// dialog stays over that.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "UpdateCycle"

        readonly property string checkPath: "/tvservice_api/api/response.php"
        readonly property string filePath: "/downloads/prismlane-setup.bin"
        readonly property var noUpdate: ({status: 200, body: JSON.stringify({result_code: 1})})

        function packageOf(server: string): string {
            return server === "world" ? "mccs" : "mccs.cn"
        }

        // The update checks the server has seen for a package.
        function checksOf(packageName: string): int {
            let n = 0
            for (let i = 0; i < TestSupport.requestCount(testCase.checkPath); ++i) {
                if (TestSupport.requestQueryItem(testCase.checkPath, i, "packageName") === packageName)
                    ++n
            }
            return n
        }

        // The first server of the window's preference offers 1.0.40.0, whose download never
        // sends a byte; the next one answers next. Every other check (the announcements') has
        // nothing new.
        function serve(next) {
            TestSupport.resetServer()
            TestSupport.stall(testCase.filePath)
            const servers = MDialogController.serverPreference
            const answers = {"": testCase.noUpdate}
            answers[testCase.packageOf(servers[0])] = {status: 200, body: JSON.stringify({
                result_code: 9906,
                getUpdateList: {
                    versionName: "1.0.40.0",
                    downloadLink: TestSupport.serverUrl(testCase.filePath),
                    fileMd5: Qt.md5("#!/bin/sh\n")
                }
            })}
            answers[testCase.packageOf(servers[1])] = next
            TestSupport.routeByQueryItem(testCase.checkPath, "packageName", answers)
        }

        function loader(type: int) {
            return MDialogController.getDialog(type)
        }

        // The dialog's window is the one the window manager has made active.
        function takesTheKeyboard(dialog): bool {
            return TestSupport.activeX11Window().id === TestSupport.x11Window(dialog).id
        }

        // The settings window opened with the title bar's button, on "Software Update", and
        // its "Check Update" clicked: the offer is put to the user, and "Update" clicked.
        function acceptTheOffer() {
            mouseClick(testCase.part("infoButton"))
            const settings = testCase.dialogWindow(MDialogController.TypeUpdate)
            mouseClick(findChild(settings.contentItem, "tab" + MDialogController.TabUpdate))
            tryVerify(() => settings.page instanceof MSettingSoftwareUpdatePage)
            mouseClick(findChild(settings.page, "checkUpdateButton"))
            TestSupport.advance(100)
            compare(MDialogController.updatedMessage, qsTranslate("MDialogController", "Checking..."))
            const offer = testCase.dialogWindow(MDialogController.TypeUpdateAvailable)
            compare(offer.titleText, qsTranslate("MDialogController", "Update Available"))
            compare(testCase.checksOf(testCase.packageOf(MDialogController.serverPreference[0])), 1)
            mouseClick(offer.leftButton)
        }

        function test_nextServerAnswers_data() {
            return [
                {tag: "up to date", next: testCase.noUpdate, ends: "settings",
                 message: "Your application is up to date."},
                {tag: "server error", next: {status: 200, body: JSON.stringify({ResultCode: "9999"})},
                 ends: "settings", message: ""},
                {tag: "unreadable", next: {status: 200, body: "<html>down for maintenance</html>"},
                 ends: "timeout"},
            ]
        }

        function test_nextServerAnswers(data) {
            testCase.serve(data.next)
            const w = testCase.startProgram()
            const shade = testCase.part("dialogShade")
            verify(!shade.visible)
            testCase.acceptTheOffer()

            const progress = testCase.dialogWindow(MDialogController.TypeDownload)
            compare(progress.text, qsTranslate("MDialogController", "The application will restart automatically after the update."))
            TestSupport.advance(100)
            tryVerify(() => TestSupport.requestCount(testCase.filePath) === 1, 5000,
                      "the download goes out")
            verify(shade.visible)
            testCase.shoot("updatecycle-downloading", progress)

            // Nothing comes for twice the download's time-out; a second later the next server
            // is asked, and answers.
            const next = testCase.packageOf(MDialogController.serverPreference[1])
            testCase.settle(() => testCase.checksOf(next) === 1, "the next server is asked")
            tryVerify(() => !testCase.loader(MDialogController.TypeDownload).isOpened, 5000,
                      "the progress dialog goes as the cycle ends")

            if (data.ends === "settings") {
                // Back where the check began, which says what the cycle came to.
                const settings = testCase.loader(MDialogController.TypeUpdate).item
                verify(testCase.loader(MDialogController.TypeUpdate).isOpened)
                tryVerify(() => testCase.takesTheKeyboard(settings), 5000,
                          "the settings window has the keyboard")
                const text = findChild(settings.page, "checkingText")
                compare(text.visible, data.message !== "")
                if (data.message !== "")
                    compare(text.text, qsTranslate("MDialogController", data.message))
                testCase.shoot("updatecycle-ended-" + data.tag.replace(/ /g, "-"), settings)
                mouseClick(findChild(settings.contentItem, "closeButton"))
            } else {
                // The download's own failure.
                const timeout = testCase.dialogWindow(MDialogController.TypeNetworkTimeout)
                compare(timeout.text, qsTranslate("MDialogController", "The connection has timed out.\nPlease check the network status and download it again."))
                verify(!testCase.loader(MDialogController.TypeUpdate).isOpened)
                tryVerify(() => testCase.takesTheKeyboard(timeout), 5000,
                          "the time-out dialog has the keyboard")
                testCase.shoot("updatecycle-" + data.tag.replace(/ /g, "-"), timeout)
                // "Quit" leads to the settings window, which is closed in turn.
                mouseClick(timeout.leftButton)
                const settings = testCase.dialogWindow(MDialogController.TypeUpdate)
                compare(settings.tabIndex, MDialogController.TabSettings)
                mouseClick(findChild(settings.contentItem, "closeButton"))
            }
            tryVerify(() => !MDialogController.isDialogShowing, 5000, "every dialog has gone")
            verify(!shade.visible)
            testCase.shoot("updatecycle-after-" + data.tag.replace(/ /g, "-"), w)
            // Nothing more is fetched or asked.
            TestSupport.advance(2000)
            verify(TestSupport.settle())
            compare(TestSupport.requestCount(testCase.filePath), 1)
            compare(testCase.checksOf(next), 1)
            verify(!MDialogController.isDialogShowing)
        }

        function test_noRoomForTheDownload() {
            testCase.serve(testCase.noUpdate)
            const w = testCase.startProgram()
            TestSupport.setFreeSpace(1000)
            testCase.acceptTheOffer()
            const failed = testCase.dialogWindow(MDialogController.TypeUpdateFailed)
            compare(failed.text.split("\n")[0], qsTranslate("MDialogController", "Error code: %1").arg(-904))
            tryVerify(() => testCase.takesTheKeyboard(failed), 5000,
                      "the failure dialog has the keyboard")
            verify(!testCase.loader(MDialogController.TypeDownload).isOpened)
            verify(!testCase.loader(MDialogController.TypeUpdate).isOpened)
            testCase.shoot("updatecycle-no-room", failed)
            TestSupport.advance(1000)
            verify(TestSupport.settle())
            compare(TestSupport.requestCount(testCase.filePath), 0)
            verify(!testCase.loader(MDialogController.TypeDownload).isOpened)
            mouseClick(failed.leftButton)
            const settings = testCase.dialogWindow(MDialogController.TypeUpdate)
            compare(settings.tabIndex, MDialogController.TabUpdate)
            mouseClick(findChild(settings.contentItem, "closeButton"))
            tryVerify(() => !MDialogController.isDialogShowing, 5000, "every dialog has gone")
            verify(!testCase.part("dialogShade").visible)
        }
    }
}
