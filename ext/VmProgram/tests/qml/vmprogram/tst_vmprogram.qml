import QtQuick
import QtTest
import VmProgram
import VmProgramTest

Item {
    id: root

    VmAppSetting {
        id: created
    }

    TestCase {
        name: "VmProgram"

        function cleanup() {
            compare(Probe.engineWarnings, 0, "the engine warned")
        }

        function test_catalogueIsOneObject() {
            verify(VmProgramContext !== null)
            verify(Probe.catalogueOfAnotherEngine() === VmProgramContext)
        }

        function test_programInfoIsNotCreatable() {
            let failed = ""
            try {
                Qt.createQmlObject("import VmProgram\nProgramInfo {}", root)
            } catch (e) {
                failed = e.qmlErrors[0].message
            }
            verify(failed.indexOf("Internal class") >= 0, failed)
        }

        function test_appSettingIsCreatable() {
            compare(created.colorMode, VmAppSetting.ModeOff)
            compare(created.platform, VmAppSetting.None)
            compare(created.appExist, true)
        }

        function test_scanPublishesToQml() {
            verify(Probe.scan())
            compare(VmProgramContext.isEmpty, false)
            compare(VmProgramContext.allApps.length, 2)
            compare(VmProgramContext.allApps[0].displayName, "Chrome")
            compare(VmProgramContext.allApps[1].type, ProgramInfo.TypeDesktop)
            verify(String(VmProgramContext.allApps[1].icon).startsWith("image://app/C:/Games/"))
            compare(VmProgramContext.toolApps.length, 1)
            compare(VmProgramContext.gameApps.length, 0)
            compare(VmProgramContext.toolApps[0].hasSelected, false)
            VmProgramContext.updateInstalledAppListByModel("KX271K", [], Probe.storedTools)
            compare(VmProgramContext.toolApps[0].hasSelected, true)
            VmProgramContext.updateInstalledAppListByModel("KX241K", [], Probe.storedTools)
            compare(VmProgramContext.toolApps[0].hasSelected, false)
            verify(VmProgramContext.addShortcut(VmProgramContext.allApps[1]))
            compare(VmProgramContext.shortcuts.length, 1)
            verify(VmProgramContext.removeShortcutAt(0))
            verify(!VmProgramContext.removeShortcut(VmProgramContext.allApps[1]))
        }
    }
}
