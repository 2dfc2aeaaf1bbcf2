import QtQuick
import QtTest
import XCore
import XTest

Item {
    id: root

    FontProbe {
        id: probe
    }
    Component {
        id: fontComponent
        XCoreFont {}
    }

    TestCase {
        name: "Font"

        readonly property string serif: probe.dataFolder + "xtestserif.ttf"
        readonly property string sansBold: probe.dataFolder + "map/xtestsans-bold.ttf"
        readonly property string webFont: "https://fonts.example.invalid/xtestserif.ttf"

        function make(properties) {
            return createTemporaryObject(fontComponent, root, properties || {})
        }
        // Destroys at once, as the end of a document does.
        function drop(font) {
            font.destroy()
            wait(0)
        }
        function fallsBack(family) {
            var subs = probe.substitutes(family)
            return subs.length > 0 && subs.join() === probe.substitutes("sans-serif").join()
        }

        function init() {
            wait(0) // the fonts of the previous test go first
            probe.clearLog()
        }

        function test_byUrl() {
            var font = fontComponent.createObject(root, { url: serif })
            compare(font.name, "Xtest Serif")
            compare(font.style, "Regular")
            compare(font.url.toString(), serif)
            verify(probe.hasFamily("Xtest Serif"))
            compare(probe.logCount("[FONT] add custom font:"), 1)

            verify(font.hasStyle("Regular"))
            verify(!font.hasStyle("Bold"))
            compare(font.familyUrls().length, 1)
            compare(font.familyUrls()[0].toString(), serif)
            compare(font.styleUrl("Regular").toString(), serif)
            compare(font.styleUrl("Bold").toString(), "")
            // Not part of the font map.
            verify(font.systemFamilies().indexOf("Xtest Serif") < 0)

            drop(font)
            compare(probe.logCount("[FONT] remove custom font:"), 1)
            verify(!probe.hasFamily("Xtest Serif"))
        }

        // Loading again takes the font before giving the old one back: it stays loaded.
        function test_reloadKeepsTheFont() {
            var font = fontComponent.createObject(root, { url: serif })
            probe.clearLog()
            verify(font.load())
            verify(font.load())
            compare(probe.logCount("[FONT] add custom font:"), 0)
            compare(probe.logCount("[FONT] remove custom font:"), 0)
            verify(probe.hasFamily("Xtest Serif"))
            drop(font)
            compare(probe.logCount("[FONT] remove custom font:"), 1)
        }

        function test_fontMapFamily() {
            var font = make({ name: "Xtest Sans" })
            verify(font.load())
            compare(font.name, "Xtest Sans")
            compare(font.style, "")
            compare(font.url.toString(), "")
            verify(probe.hasFamily("Xtest Sans"))
            compare(font.systemFamilies(), ["Xtest Sans"])

            var styles = font.styles("Xtest Sans")
            compare(styles.slice().sort(), ["Bold", "Regular"])
            // styles and familyUrls list the same entries, newest first.
            var urls = font.familyUrls()
            compare(urls.length, 2)
            for (var i = 0; i < styles.length; ++i)
                compare(font.styleUrl(styles[i]).toString(), urls[i].toString())
            compare(font.styles("Xtest Serif"), [])

            // A file of the font map by URL: found, not loaded a second time.
            var bold = make({ url: sansBold })
            compare(bold.name, "Xtest Sans")
            compare(bold.style, "Bold")
            compare(bold.url.toString(), sansBold)
            compare(probe.logCount("[FONT] add custom font:"), 0)
        }

        function test_unknownFamily() {
            var font = fontComponent.createObject(root, { name: "Nowhere Sans" })
            compare(font.name, "Nowhere Sans")
            compare(font.style, "")
            compare(font.url.toString(), "")
            verify(!font.load())
            verify(fallsBack("Nowhere Sans"))
            drop(font)
            compare(probe.substitutes("Nowhere Sans"), [])
        }

        function test_missingFile() {
            var missing = probe.dataFolder + "absent.ttf"
            var font = make({ name: "Absent Sans", url: missing })
            compare(probe.logCount("font is missing:"), 1)
            compare(font.name, "Absent Sans")
            compare(font.url.toString(), "")
            verify(fallsBack("Absent Sans"))
        }

        // An empty name with a web URL is turned away before the pool is asked: the font held
        // before stays.
        function test_webUrlWithoutName() {
            var font = make()
            verify(!font.load("", webFont))
            compare(font.name, "")
            compare(font.url.toString(), "")

            verify(font.load("", serif))
            probe.clearLog()
            verify(!font.load("", webFont))
            compare(font.name, "Xtest Serif")
            compare(font.url.toString(), serif)
            compare(probe.logCount("can't accept font:"), 0)
            compare(probe.logCount("[FONT] remove custom font:"), 0)
            verify(probe.hasFamily("Xtest Serif"))
        }

        function test_swapGivesTheOldFontBack() {
            var font = make({ url: serif })
            probe.clearLog()
            verify(font.load("Xtest Sans"))
            compare(font.name, "Xtest Sans")
            compare(font.url.toString(), "")
            compare(probe.logCount("[FONT] remove custom font:"), 1)
            verify(!probe.hasFamily("Xtest Serif"))
        }

        // What is given back at the end is what was taken, even when name was set since.
        function test_renamedAfterLoad_data() {
            return [
                { tag: "font map family renamed to a held font", name: "Xtest Sans", url: "",
                  rename: "Xtest Serif", otherHoldsSerif: true },
                { tag: "loaded font renamed", name: "", url: "serif", rename: "Other Serif",
                  otherHoldsSerif: false },
                { tag: "fallback renamed", name: "Nowhere Sans", url: "", rename: "Else Sans",
                  fallback: "Nowhere Sans" },
                { tag: "fallback of a missing file without name", name: "", url: "absent.ttf",
                  rename: "absent", fallback: "" }
            ]
        }
        function test_renamedAfterLoad(data) {
            var other = data.otherHoldsSerif ? make({ url: serif }) : null
            var url = data.url === "serif" ? serif
                    : data.url ? probe.dataFolder + data.url : ""
            var font = fontComponent.createObject(root, { name: data.name, url: url })
            if (data.fallback !== undefined)
                verify(fallsBack(data.fallback))
            font.name = data.rename
            probe.clearLog()
            drop(font)
            if (data.fallback !== undefined) {
                compare(probe.substitutes(data.fallback), [])
                compare(probe.logCount("[FONT] remove font substitution:"), 1)
            } else if (other) {
                compare(probe.logCount("[FONT] remove custom font:"), 0)
                verify(probe.hasFamily("Xtest Serif"))
                drop(other)
                compare(probe.logCount("[FONT] remove custom font:"), 1)
            } else {
                compare(probe.logCount("[FONT] remove custom font:"), 1)
                verify(!probe.hasFamily("Xtest Serif"))
            }
        }

        function test_loadForms_data() {
            return [
                { tag: "fallback", name: "Nowhere Mono", call: function (f) { return f.load(false) },
                  result: false, family: "Nowhere Mono", substituted: false },
                { tag: "no arguments", name: "Nowhere Mono", call: function (f) { return f.load() },
                  result: false, family: "Nowhere Mono", substituted: true },
                { tag: "name, url, fallback", name: "",
                  call: function (f) { return f.load("", serif, false) },
                  result: true, family: "Xtest Serif" },
                { tag: "name and url", name: "",
                  call: function (f) { return f.load("Some Name", serif) },
                  result: true, family: "Xtest Serif" },
                { tag: "name", name: "",
                  call: function (f) { return f.load("Xtest Sans") },
                  result: true, family: "Xtest Sans" }
            ]
        }
        function test_loadForms(data) {
            var font = make()
            font.name = data.name
            compare(data.call(font), data.result)
            compare(font.name, data.family)
            // (A loaded family falls back like "sans-serif" too, for its missing glyphs.)
            if (!data.result)
                compare(fallsBack(data.family), data.substituted)
        }
    }
}
