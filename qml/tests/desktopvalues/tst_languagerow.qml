import QtQuick
import Mccs
import Mccs.Controls
import PrismlaneTest
import "../desktop"

// The language row of "Basic Settings" as a user finds it before choosing one: the language of
// the system's locale, English where that is the C (POSIX) locale of a bare system, which names
// no language. The list opens on it.
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "LanguageRow"

        // What the row shows for the locale of this run.
        function expectedLanguage(): string {
            const name = Qt.locale().name
            const symbol = name === "C" ? "en" : name.split("_")[0]
            return {en: "English", ar: "العربية"}[symbol] ?? ""
        }

        function test_languageOfTheLocale() {
            const expected = testCase.expectedLanguage()
            verify(expected !== "", "a run in English, Arabic or the C locale: " + Qt.locale().name)
            verify(!Context.hasSetting("language"), "never chosen")
            testCase.startProgram()
            verify(TestSupport.clickThroughX(testCase.part("infoButton")))
            const settings = testCase.dialogWindow(MDialogController.TypeUpdate)
            const box = findChild(findChild(settings.page, "settingRow" + MSettingBasicPage.ItemLanguage),
                                  "languageBox")
            verify(box)
            compare(box.displayText, expected)
            compare(box.model[box.currentIndex].name, expected)
            testCase.shoot("languagerow", settings)

            verify(TestSupport.clickThroughX(box))
            tryVerify(() => box.popup.opened, 5000, "the list opens")
            compare(box.highlightedIndex, box.currentIndex)
            testCase.shoot("languagerow-list", settings)
            verify(TestSupport.pressThroughX("Escape"))
            tryVerify(() => !box.popup.visible, 5000, "the list closes")
            compare(box.displayText, expected)
            verify(!Context.hasSetting("language"), "nothing chosen")
        }
    }
}
