import QtQuick
import QtTest
import QtQuick.Window
import Qt.labs.folderlistmodel
import Mccs
import Mccs.Controls
import PrismlaneTest

// What the main-screen tests share: the program's root window past the start-up questions,
// shown, on simulated monitors; the screen's parts by name; and the waits of the monitor
// flows on the program's manual clock.
TestCase {
    id: testCase
    when: windowShown

    property var window: null
    property var screen: null

    SignalSpy {
        id: detections
        target: MCCSMonitorManager
        signalName: "displayInfoCompleted"
    }

    function init() {
        TestSupport.clearSettings()
        TestSupport.resetWorld()
        TestSupport.resetQuitRequests()
        TestSupport.clearSettingFiles()
        Context.setSetting("eulaVersion", 1)
        Context.membership = Context.MemberGuest
        Context.setMonitorBusy(false)
        Monidesk.autoGameModeEnabled = true
        MCCSServerLocation.queryWithIpEnabled = false
    }

    function cleanup() {
        // Closing the splash would ask for the licence: the window's consent context goes
        // first.
        MDialogController.vmGdprContext = null
        for (let type = 0; type <= MDialogController.TypeExportLogDialog; ++type)
            MDialogController.closeDialog(type)
        if (testCase.window) {
            testCase.window.destroy()
            testCase.window = null
            testCase.screen = null
        }
        tryVerify(() => !MDialogController.isDialogShowing)
        Context.resetMonitorModel()
        Context.setMonitorBusy(false)
        wait(0)
    }

    // Starts the program's window with the monitors of the world, shown and active, and
    // waits for the detection to end.
    function start() {
        const component = Qt.createComponent("qrc:/qml/Mccs/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        testCase.window = component.createObject(null)
        verify(testCase.window)
        // The main screen is made behind the splash.
        tryVerify(() => testCase.window.contentMade, 5000, "the main screen is made")
        testCase.screen = findChild(testCase.window.contentItem, "mainScreen")
        detections.clear()
        testCase.window.show()
        testCase.window.requestActivate()
        tryVerify(() => testCase.window.active)
        TestSupport.advance(3000)
        tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeWelcomeDialog))
        waitForDetection()
        return testCase.window
    }

    // The window has the keyboard again (the window system gives it back when a dialog
    // closes; offscreen nobody does).
    function activate() {
        testCase.window.requestActivate()
        tryVerify(() => testCase.window.active)
    }

    function waitForDetection() {
        tryVerify(() => detections.count > 0, 10000, "a detection ran")
        detections.clear()
        tryVerify(() => !testCase.window.isMonitorScanning, 10000, "detection ends")
        tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeConnectMonitor))
    }

    // What the user's choice in an open file dialog comes to: the dialog closes with the file
    // (the dialog itself is worked by the desktop tests).
    function chooseFile(dialog, path) {
        tryVerify(() => dialog.visible, 5000, "the file dialog opens")
        compare(dialog.parentWindow, testCase.window)
        dialog.close()
        dialog.file = Context.urlFromLocalFile(path)
        dialog.accepted()
    }

    // The monitor flow has settled: the monitors are free and nothing is switching.
    function waitForIdle() {
        for (let i = 0; i < 20 && (Context.monitorBusy || testCase.screen.isMonitorSwitching); ++i) {
            TestSupport.advance(500)
            wait(0)
        }
        tryVerify(() => !Context.monitorBusy, 5000, "monitors free")
        tryVerify(() => !testCase.screen.isMonitorSwitching, 5000, "no switching")
        // A dialog that has just closed no longer shades the screen and takes its clicks.
        if (!MDialogController.isDialogVisible(MDialogController.TypeMonitorNotFound)
                && !MDialogController.isDialogVisible(MDialogController.TypeHintMessageDialog))
            tryVerify(() => !MDialogController.isDialogShowing, 5000, "no dialog shades the screen")
    }

    function part(name) {
        const item = findChild(testCase.screen, name)
        verify(item, "no " + name)
        return item
    }

    function dialog(type) {
        const loader = MDialogController.getDialog(type)
        tryVerify(() => loader.isOpened, 10000, "dialog " + type + " opens")
        tryVerify(() => loader.item.active, 10000, "dialog " + type + " is active")
        return loader.item
    }

    function waitForFiles(count) {
        const model = testCase.screen.folderList
        tryVerify(() => model.status === FolderListModel.Ready && model.count === count, 5000,
                  "the list shows " + count + " files, not " + model.count + " (status " + model.status + ")")
    }

    // The list row of a file name (without extension).
    function fileRow(name) {
        const list = testCase.screen.fileList
        for (let i = 0; i < list.count; ++i) {
            if (Context.urlFileName(testCase.screen.folderList.get(i, "fileUrl"), false) === name) {
                list.positionViewAtIndex(i, 0)
                const row = findChild(list, "fileRow" + i)
                if (row)
                    return row
            }
        }
        verify(false, "no row " + name)
        return null
    }

    // A setting file of the monitor's own values, as another user of the same model shares.
    function shareFile(name, model, brightness) {
        const values = "10:%1;12:40;14:5;16:100;18:100;1A:100".arg(brightness || 70)
        return TestSupport.writeSettingFile(name + ".mccs", model || "KX271K", values)
    }
}
