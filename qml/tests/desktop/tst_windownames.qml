import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest

// What a task bar shows of each window, as the X server has it: its own title ("Prismlane", or
// the window's heading in the interface's language), never the application's name "Arcwell"
// that Qt gives windows without one, and the program's icon (its 64 x 60 picture).
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "WindowNames"

        // The window's title and icon as the X server has them.
        function named(w, title: string) {
            verify(title !== "" && title !== "Arcwell", title)
            compare(w.title, title)
            tryVerify(() => TestSupport.x11Window(w).title === title, 5000, "titled " + title)
            const x = TestSupport.x11Window(w)
            verify(x.iconSizes.some((size) => size[0] === 64 && size[1] === 60), JSON.stringify(x.iconSizes))
        }

        // A first start: the splash, then the licence.
        function test_startWindows() {
            Context.setSetting("eulaVersion", 0)
            const component = Qt.createComponent("qrc:/qml/Mccs/main.qml")
            compare(component.status, Component.Ready, component.errorString())
            testCase.window = component.createObject(null)
            testCase.window.show()
            testCase.named(testCase.window, qsTranslate("main", "Prismlane"))
            const splash = MDialogController.getDialog(MDialogController.TypeWelcomeDialog)
            tryVerify(() => splash.isOpened && splash.item.visible, 5000, "the splash shows")
            testCase.named(splash.item, qsTranslate("main", "Prismlane"))
            TestSupport.advance(3000)
            const licence = testCase.dialogWindow(MDialogController.TypeEULADialog)
            testCase.named(licence, qsTranslate("MEULADialog",
                                                "End-User License Agreement (EULA) Software license terms"))
            testCase.shoot("windownames-licence", licence)
        }

        // The windows the main window opens: the settings, the auto-game-mode settings and the
        // list of applications to add, and the question of the first close.
        function test_windowsOfTheMainWindow() {
            const w = testCase.startProgram()
            testCase.named(w, qsTranslate("main", "Prismlane"))

            mouseClick(findChild(testCase.part("titleBar"), "infoButton"))
            const settings = testCase.dialogWindow(MDialogController.TypeUpdate)
            testCase.named(settings, qsTranslate("MSettingsWindow", "Settings"))
            testCase.shoot("windownames-settings", settings)
            mouseClick(findChild(settings.contentItem, "closeButton"))
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeUpdate))

            const syncButton = testCase.part("applicationSyncButton")
            testCase.scrollTo(syncButton)
            mouseClick(syncButton)
            const gameMode = testCase.dialogWindow(MDialogController.TypeGameModeSettingsDialog)
            testCase.named(gameMode, qsTranslate("MGameModeSettingsDialog", "Auto Game Mode Settings"))
            mouseClick(findChild(findChild(gameMode.settingsList, "toolSection"), "addTile"))
            const apps = testCase.dialogWindow(MDialogController.TypeGameModeInstalledAppsDialog)
            testCase.named(apps, qsTranslate("MGameModeInstalledAppsDialog", "Add Application Sync"))
            mouseClick(findChild(apps.contentItem, "closeButton"))
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeGameModeInstalledAppsDialog))
            mouseClick(findChild(gameMode.contentItem, "closeButton"))
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeGameModeSettingsDialog))

            w.requestActivate()
            tryVerify(() => w.active)
            mouseClick(findChild(testCase.part("titleBar"), "closeButton"))
            const question = testCase.dialogWindow(MDialogController.TypeCloseActionCheckDialog)
            testCase.named(question, qsTranslate("MCloseActionCheckDialog", "When the PC starts up"))
        }
    }
}
