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
            compare(w.getSupportedMonitorCount(), 0)
            compare(w.getSupportedMonitorIndex(), -1)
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
            const w = start()
            waitForIdle()
            compare(w.getSupportedMonitorCount(), 1)
            compare(w.getSupportedMonitorIndex(), 0)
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
            const w = start()
            compare(screen.selectedDisplay, 0)
            // The window's own wait runs beside the flow's.
            let ran = 0
            w.checkMonitorIsIdle(() => ++ran)
            for (let i = 0; i < 10; ++i) {
                TestSupport.advance(500)
                wait(0)
            }
            verify(Context.monitorBusy)
            compare(ran, 0)
            // Still waiting for the idle monitor before the controller is asked.
            compare(String(part("controllerPicture").source), "qrc:/image/kx_controller_0.svg")
            TestSupport.setVcp(0, 0xDF, 0x0202)
            waitForIdle()
            verify(screen.orbdialConnected)
            compare(ran, 1)
            // Idle at once: the action runs at once.
            w.checkMonitorIsIdle(() => ++ran)
            compare(ran, 2)
        }

        function test_severalMonitors() {
            TestSupport.addMonitor("KX271K", "4b11")
            TestSupport.addMonitor("KX271K", "4b12")
            TestSupport.addMonitor("KX251X+", "5801")
            TestSupport.addMonitor("Other", "7777")
            const w = start()
            waitForIdle()
            compare(w.display_number, 4)
            compare(w.getSupportedMonitorCount(), 3)
            compare(w.getSupportedMonitorIndex(), 0)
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
            const w = start()
            waitForIdle()
            compare(screen.orbdialConnected, data.connected)
            compare(String(part("controllerPicture").source),
                    "qrc:/image/kx_controller_%1.svg".arg(data.connected ? 1 : 0))
            const reconnect = part("reconnectButton")
            compare(reconnect.visible, data.supported && !data.connected)
            // The window's controller check asks the monitor again: the same answer.
            Context.setMonitorBusy(true)
            w.checkOrbdial()
            waitForIdle()
            compare(screen.orbdialConnected, data.connected)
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
            const w = start()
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
            // The window clears the slot shown: the first, with no file.
            w.clearGamerSettings()
            compare(screen.currentGamerMode, 0)
            compare(screen.currentFileName, "")
            compare(screen.fileList.currentIndex, -1)
            // Shown again for the monitor's slot.
            screen.showSlot(1, 1)
            compare(screen.fileList.currentIndex, 1)
            // Deleted, it is not shown any more.
            Context.urlDeleteFile(Context.urlFromLocalFile(TestSupport.settingFilesFolder() + "/warm.mccs"))
            waitForFiles(1)
            tryCompare(screen, "currentFileName", "")
            compare(screen.fileList.currentIndex, -1)
        }

        function test_refresh_data() {
            return [{tag: "refresh button", byWindow: false}, {tag: "the window's function", byWindow: true}]
        }

        function test_refresh(data) {
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            waitForIdle()
            part("exportPage").fileName = "draft"
            TestSupport.addMonitor("KX241K", "4b01")
            if (data.byWindow)
                w.refreshMonitorList()
            else
                mouseClick(part("refreshButton"))
            waitForDetection()
            waitForIdle()
            compare(screen.selectedDisplay, -1)
            compare(screen.exportFileName, "")
            compare(part("monitorRow1").modelData, "KX241K")
        }

        // The start's detection again, from the window: the launch events go out once more and
        // the monitor found is selected.
        function test_initMonitor() {
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            waitForIdle()
            TestSupport.addMonitor("KX251X+", "5801")
            w.initMonitor()
            verify(w.isMonitorScanning)
            waitForDetection()
            waitForIdle()
            compare(w.display_number, 2)
            compare(w.getSupportedMonitorCount(), 2)
        }

        // The window hands the monitor it holds to auto game mode (its check frees it), or
        // frees it itself once the monitor is initialised.
        function test_monitorHandOver_data() {
            return [{tag: "auto game mode on", enabled: true}, {tag: "auto game mode off", enabled: false}]
        }

        function test_monitorHandOver(data) {
            TestSupport.addMonitor("KX271K", "4b11")
            const w = start()
            waitForIdle()
            Monidesk.autoGameModeEnabled = data.enabled
            Context.setMonitorBusy(true)
            w.checkAutoGameMode()
            verify(Monidesk.isSupportAutoGameMode)
            waitForIdle()
            Context.setMonitorBusy(true)
            w.onMonitorInitialized()
            waitForIdle()
            compare(screen.selectedDisplay, 0)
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
