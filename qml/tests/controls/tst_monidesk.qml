import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// Monidesk's helpers and stored switches; the splash window's time.
Item {
    id: root

    Component { id: splash; MWelcomeScreen {} }

    TestCase {
        name: "Monidesk"
        when: windowShown

        function test_resolveModelInfo_data() {
            return [
                {tag: "KX271K", name: "KX271K", prefix: "KX", middle: "271", series: Monidesk.MonitorSeries.K},
                {tag: "KX272KE", name: "KX272KE", prefix: "KX", middle: "272", series: Monidesk.MonitorSeries.K},
                {tag: "KX251X+", name: "KX251X+", prefix: "KX", middle: "251", series: Monidesk.MonitorSeries.X},
                {tag: "KX240Q", name: "KX240Q", prefix: "KX", middle: "240", series: Monidesk.MonitorSeries.X},
                {tag: "no digits", name: "KXK", prefix: null},
                {tag: "no suffix", name: "KX271", prefix: null},
                {tag: "empty", name: "", prefix: null},
            ]
        }

        function test_resolveModelInfo(data) {
            const info = Monidesk.resolveModelInfo(data.name)
            if (data.prefix === null) {
                compare(info, null)
                return
            }
            compare(info.prefix, data.prefix)
            compare(info.middle, data.middle)
            compare(info.series, data.series)
        }

        function test_printColorModeName_data() {
            return [
                {tag: "OFF", mode: "OFF", known: true},
                {tag: "FPS1", mode: "FPS1", known: true},
                {tag: "Gamer3", mode: "Gamer3", known: true},
                {tag: "Movie", mode: "Movie", known: true},
                {tag: "Standard", mode: "Standard", known: true},
                {tag: "RTS", mode: "RTS", known: false},
                {tag: "other", mode: "Cinema", known: false},
            ]
        }

        function test_printColorModeName(data) {
            compare(Monidesk.printColorModeName(data.mode),
                    data.known ? qsTranslate("Monidesk", data.mode) : "Unsupport")
        }

        function test_switchesAreStored_data() {
            return [
                {tag: "focusMode", property: "focusMode", key: "focusMode"},
                {tag: "autoGameModeEnabled", property: "autoGameModeEnabled", key: "autoGameModeEnable"},
                {tag: "showGameModeWindow", property: "showGameModeWindow", key: "showGameModeWindow"},
            ]
        }

        function test_switchesAreStored(data) {
            const before = Monidesk[data.property]
            Monidesk[data.property] = !before
            compare(Context.setting(data.key, before), !before)
            Monidesk[data.property] = before
            compare(Context.setting(data.key, !before), before)
        }

        // What the store gives already, its default included, is no change to write: so the
        // first reading at start-up writes nothing.
        function test_valueTheStoreGivesIsNotWritten() {
            const before = Monidesk.showGameModeWindow
            Monidesk.showGameModeWindow = false
            Context.removeSetting("showGameModeWindow")
            Monidesk.showGameModeWindow = true
            verify(!Context.hasSetting("showGameModeWindow"))
            Monidesk.showGameModeWindow = false
            compare(Context.setting("showGameModeWindow", true), false)
            Monidesk.showGameModeWindow = before
            compare(Context.setting("showGameModeWindow", !before), before)
        }

        function test_enums() {
            compare(Monidesk.Create, 0)
            compare(Monidesk.Edit, 1)
            compare(Monidesk.CreateByUser, 2)
            compare(Monidesk.K, 0)
            compare(Monidesk.X, 1)
        }

        function test_splashClosesAfter3000ms() {
            const s = createTemporaryObject(splash, null)
            s.openFor({})
            compare(s.width, 377)
            compare(s.height, 557)
            verify(s.flags & Qt.SplashScreen)
            verify(s.flags & Qt.WindowStaysOnTopHint)
            TestSupport.advance(2999)
            verify(s.visible)
            TestSupport.advance(1)
            tryCompare(s, "visible", false)
        }
    }
}
