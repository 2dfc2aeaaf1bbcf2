import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest

// Monitor detection and selection on simulated monitors: none, one and several, the list's
// names, blinking on a change, the controller check, the slot shown for the monitor's picture
// mode and the file remembered for it.
Item {
    id: root

    MainScreenCase {
        name: "Detection"

        function test_noMonitor() {
            const w = start()
            compare(w.display_number, 0)
            verify(MDialogController.isDialogVisible(MDialogController.TypeMonitorNotFound))
            compare(Context.setting("autoGameModeEnable", true), false)
            compare(screen.selectedDisplay, -1)
            verify(!screen.fileList.enabled)
            verify(!part("slotBox").enabled)
            verify(!part("exportPage").canExport)
        }

        function test_tryAgainFindsTheMonitor() {
            start()
            const notFound = dialog(MDialogController.TypeMonitorNotFound)
            TestSupport.addMonitor("KX271K", "4b11")
            mouseClick(notFound.leftButton)
            waitForDetection()
            waitForIdle()
            compare(screen.selectedDisplay, 0)
            verify(!MDialogController.isDialogVisible(MDialogController.TypeMonitorNotFound))
        }

        function test_oneMonitor() {
            TestSupport.addMonitor("KX271K", "4b11")
            start()
            waitForIdle()
            compare(screen.selectedDisplay, 0)
            compare(screen.currentMonitorName, "KX271K")
            const row = part("monitorRow0")
            compare(row.modelData, "KX271K")
            verify(row.selected)
            tryVerify(() => screen.fileList.enabled)
            tryVerify(() => part("slotBox").enabled)
            compare(part("currentFileText").text, qsTranslate("MMainScreen", "Select a file"))
            // Its controller answers (0xED: slot 2 of the controller's own counting): the
            // picture lights slot 1 and no reconnect button shows.
            verify(screen.orbdialConnected)
            compare(String(part("controllerPicture").source), "qrc:/image/kx_controller_1.svg")
            verify(!part("reconnectButton").visible)
            verify(!MDialogController.isDialogShowing)
            compare(Context.setting("autoGameModeEnable", true), true)
        }

        // A monitor still busy with itself holds the flow: asked again every 500 ms, for as
        // long as it takes.
        function test_idlePolling() {
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.setVcp(0, 0xDF, 0x0100)
            start()
            compare(screen.selectedDisplay, 0)
            for (let i = 0; i < 10; ++i) {
                TestSupport.advance(500)
                wait(0)
            }
            verify(Context.monitorBusy)
            // Still waiting for the idle monitor before the controller is asked.
            compare(String(part("controllerPicture").source), "qrc:/image/kx_controller_0.svg")
            TestSupport.setVcp(0, 0xDF, 0x0202)
            waitForIdle()
            verify(screen.orbdialConnected)
        }

        function test_severalMonitors() {
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.addMonitor("KX271K", "4b12")
            TestSupport.addMonitor("KX251X+", "5801")
            TestSupport.addMonitor("Other", "7777")
            start()
            waitForIdle()
            // Nothing is chosen for the user: list and slot stay off until a pick.
            compare(screen.selectedDisplay, -1)
            verify(!screen.fileList.enabled)
            verify(!part("slotBox").enabled)
            const names = []
            for (let i = 0; i < 4; ++i)
                names.push(part("monitorRow" + i).modelData)
            compare(names, ["KX271K-1", "KX271K-2", "KX251X+", qsTranslate("MMainScreen", "Not Support")])

            // A pick blinks that monitor, and only that one, and gives its brightness back.
            TestSupport.clearCalls()
            mouseClick(part("monitorRow1"))
            waitForIdle()
            compare(screen.selectedDisplay, 1)
            verify(part("monitorRow1").selected)
            verify(!part("monitorRow0").selected)
            verify(TestSupport.writes(1, 0x10).indexOf(0) >= 0, "blinked dark")
            compare(TestSupport.writes(0, 0x10), [])
            compare(TestSupport.vcp(1, 0x10), 90)
            tryVerify(() => screen.fileList.enabled)

            // The selected one again: nothing.
            TestSupport.clearCalls()
            mouseClick(part("monitorRow1"))
            compare(TestSupport.writes(1, 0x10), [])

            // The unsupported one selects nothing: the settings window shows the supported
            // models.
            mouseClick(part("monitorRow3"))
            compare(screen.selectedDisplay, 1)
            verify(!screen.isMonitorSwitching)
            const settings = MDialogController.getDialog(MDialogController.TypeUpdate)
            tryVerify(() => settings.isOpened, 5000, "the settings window opens")
            compare(settings.item.tabIndex, MDialogController.TabSupportList)
            MDialogController.closeDialog(MDialogController.TypeUpdate)
            tryVerify(() => !MDialogController.isDialogShowing, 5000, "the settings window closes")

            // By keyboard: to the list, up, Return.
            activate()
            const list = part("monitorList")
            list.forceActiveFocus(Qt.TabFocusReason)
            list.currentIndex = 1
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Return)
            waitForIdle()
            compare(screen.selectedDisplay, 0)
            compare(screen.currentMonitorName, "KX271K")
        }

        function test_busyMonitorsKeepTheSelection() {
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.addMonitor("KX241K", "4b01")
            start()
            waitForIdle()
            Context.setMonitorBusy(true)
            verify(!part("monitorList").enabled)
            verify(!part("refreshButton").enabled)
            mouseClick(part("monitorRow1"))
            compare(screen.selectedDisplay, -1)
            verify(!screen.isMonitorSwitching)
            Context.setMonitorBusy(false)
            tryVerify(() => part("monitorList").enabled)
        }

        // A monitor that cannot be blinked is not selected; the monitors are detected again.
        function test_blinkFails() {
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.addMonitor("KX241K", "4b01")
            start()
            waitForIdle()
            TestSupport.failVcp(1, 0x10, -1, "write")
            mouseClick(part("monitorRow1"))
            waitForDetection()
            waitForIdle()
            compare(screen.selectedDisplay, -1)
            const hint = dialog(MDialogController.TypeHintMessageDialog)
            compare(hint.titleText, qsTranslate("MMonitorFlows", "Monitor not responding"))
        }

        function test_controller_data() {
            return [
                {tag: "connected", product: "4b11", ed: 0x0102, supported: true, connected: true},
                {tag: "not connected", product: "4b11", ed: 0x0100, supported: true, connected: false},
                {tag: "not supported", product: "4b21", supported: false, connected: false},
            ]
        }

        function test_controller(data) {
            TestSupport.addMonitor(data.product === "4b21" ? "KX272KE" : "KX271K", data.product)
            if (data.ed !== undefined)
                TestSupport.setVcp(0, 0xED, data.ed)
            start()
            waitForIdle()
            compare(screen.orbdialConnected, data.connected)
            compare(String(part("controllerPicture").source),
                    "qrc:/image/kx_controller_%1.svg".arg(data.connected ? 1 : 0))
            const reconnect = part("reconnectButton")
            compare(reconnect.visible, data.supported && !data.connected)
            if (!reconnect.visible)
                return
            // The controller is plugged in; the button asks again. A click while the monitor is
            // busy is ignored, as it is for a user, so the test clicks until the monitor answers.
            TestSupport.setVcp(0, 0xED, 0x0102)
            tryVerify(() => {
                if (!screen.orbdialConnected && reconnect.enabled)
                    mouseClick(reconnect)
                return screen.orbdialConnected
            }, 5000, "connected")
            verify(!reconnect.visible)
        }

        // The monitor's picture mode picks the slot shown, and the file remembered for that
        // monitor and slot shows (monitor 2, slot 2: key 50), as long as the file is there.
        function test_rememberedFile() {
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.addMonitor("KX241K", "4b01")
            shareFile("warm")
            shareFile("cold")
            TestSupport.setVcp(1, 0xDC, 25)
            start()
            waitForIdle()
            // What an earlier run remembered for the monitors found: read when they are
            // detected again.
            Context.saveImportSettings({"50": "warm.mccs", "25": "cold.mccs"})
            mouseClick(part("refreshButton"))
            waitForDetection()
            waitForIdle()
            mouseClick(part("monitorRow1"))
            waitForIdle()
            compare(screen.currentGamerMode, 1)
            compare(part("slotBox").currentIndex, 1)
            compare(screen.currentFileName, "warm")
            compare(part("currentFileText").text, (Context.isRTLLayout ? "\u200F" : "") + ": warm")
            waitForFiles(2)
            compare(screen.fileList.currentIndex, 1)
            // Deleted, it is not shown any more.
            Context.urlDeleteFile(Context.urlFromLocalFile(TestSupport.settingFilesFolder() + "/warm.mccs"))
            waitForFiles(1)
            tryCompare(screen, "currentFileName", "")
            compare(screen.fileList.currentIndex, -1)
        }

        function test_refresh() {
            TestSupport.addMonitor("KX271K", "4b11")
            start()
            waitForIdle()
            part("exportPage").fileName = "draft"
            TestSupport.addMonitor("KX241K", "4b01")
            mouseClick(part("refreshButton"))
            waitForDetection()
            waitForIdle()
            compare(screen.selectedDisplay, -1)
            compare(screen.exportFileName, "")
            compare(part("monitorRow1").modelData, "KX241K")
        }

        // The title bar's settings button shows a newer version once one is known.
        function test_newVersionShown() {
            Context.setSetting("ota/newUpdateAvailable", "99.0.0")
            TestSupport.addMonitor("KX271K", "4b11")
            start()
            const info = findChild(part("titleBar"), "infoButton")
            compare(String(info.imageURL), "qrc:/image/setting_info_new.svg")
        }

        function test_noNewVersion() {
            TestSupport.addMonitor("KX271K", "4b11")
            start()
            const info = findChild(part("titleBar"), "infoButton")
            compare(String(info.imageURL), "qrc:/image/setting_info_nor.svg")
            MDialogController.newUpdateAvailable()
            compare(String(info.imageURL), "qrc:/image/setting_info_new.svg")
        }
    }
}
