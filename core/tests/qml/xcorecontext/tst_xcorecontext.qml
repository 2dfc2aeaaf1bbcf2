import QtQuick
import QtTest
import XCoreTest

Item {
    id: root
    width: 120
    height: 80

    Item {
        id: holder
        objectName: "holder"
        Item {
            objectName: "inner"
        }
    }

    Rectangle {
        id: picture
        width: 40
        height: 30
        color: "red"
    }

    SignalSpy {
        id: clipboardSpy
        target: Context
        signalName: "clipboardChanged"
    }

    SignalSpy {
        id: screenSpy
        target: Context
        signalName: "preferredScreenChanged"
    }

    TestCase {
        name: "XCoreContextFromQml"
        when: windowShown

        function test_urlHelpers() {
            compare(Context.urlFileName("file:///tmp/a/archive.tar.gz", false), "archive.tar")
            compare(Context.urlFileName("file:///tmp/a/archive.tar.gz"), "archive.tar.gz")
            compare(Context.urlFileSuffix("file:///tmp/a/README"), "README")
            compare(Context.urlParentName("file:///home/user/games/x.mccs"), "games")
            compare(Context.urlParentPath("file:///home/user/games/x.mccs"), "/home/user/games")
            compare(Context.urlFolderResolved("file:///opt/app", "SettingFiles").toString(),
                    "file:///opt/app/SettingFiles")
            compare(Context.urlResolved("file:///tmp/a/", "x#1.png").toString(),
                    "file:///tmp/a/x%231.png")
            compare(Context.urlToLocalFile("https://example.invalid/a"), "https://example.invalid/a")
            compare(Context.urlFileSize("https://example.invalid/a"), -1)
            verify(!Context.urlFileDelete("https://example.invalid/a"))

            var parts = Context.urlParse("https://u:p@example.invalid:8080/p?k=1&k=2#f")
            compare(parts.port, 8080)
            compare(parts.username, "u")
            compare(parts.query.k, "2")
            compare(parts.fragment, "f")
        }

        function test_files() {
            var folder = Context.urlFolderResolved(testDataFolder, "resources")
            var files = Context.listFiles(folder, ["*.env"])
            compare(files.length, 4)
            files.sort()
            compare(Context.urlFileName(files[0]), "XEnvironment.env")
            verify(Context.urlFileExists(Context.lastModifiedFile(folder, ["*.version"])))
            compare(Context.lastModifiedFile(folder, ["*.none"]).toString(), "")
            verify(Context.urlFileContent(files[0]).length > 0)
        }

        function test_conversions() {
            var p = Context.asPoint("10,20")
            compare(p.x, 10)
            compare(p.y, 20)
            compare(Context.asPoint("10"), undefined)
            compare(Context.asPoint(Qt.point(3, 4)).y, 4)
            var s = Context.asSize("640x480")
            compare(s.width, 640)
            compare(s.height, 480)
            var r = Context.asRect("1,2,30x40")
            compare(r.x, 1)
            compare(r.height, 40)
            compare(Context.asRect("1,2,30"), undefined)
            var c = Context.asColor("#80ff0000")
            compare(c.r, 1)
            compare(Math.round(c.a * 255), 128)
            compare(Context.colorHex(Qt.rgba(1, 0, 0, 1)), "#FF0000")
            compare(Context.colorBlackness("black"), 1)
            compare(Context.colorBlend("white", 0.5).a, 0.5)
            compare(Context.formatDuration(90000), "00:01:30")
            compare(Context.parseDuration("1:30"), 90000)
        }

        function test_languages() {
            compare(Context.uiLanguages("zh_HK"), ["zh_HK", "zh_TW"])
            compare(Context.uiLanguages("zh_TW"), ["zh_TW"])
            compare(Context.uiLanguages()[0], Context.uiLanguage)
        }

        function test_screens() {
            compare(Context.screens.length, 1)
            compare(Context.preferredScreen, Context.screens[0])
            screenSpy.clear()
            Context.preferredScreen = Context.screens[0]
            compare(screenSpy.count, 0)
            Context.preferredScreen = "Elsewhere"
            compare(screenSpy.count, 1)
            compare(Context.preferredScreen, Context.screens[0])
        }

        function test_objects() {
            compare(Context.findObject(holder, "holder"), holder)
            compare(Context.findObject(holder, "holder", false), null)
            compare(Context.findObject(holder, "inner", false).objectName, "inner")
            var component = Context.createComponent("Rectangle", root)
            verify(component)
            var made = component.createObject(root, {width: 7})
            compare(made.width, 7)
            verify(Context.setQmlProperty(made, "border.width", 2))
            compare(Context.qmlProperty(made, "border.width"), 2)
            verify(Context.hasQmlProperty(made, "border.color"))
            made.destroy()
        }

        function test_clipboardText() {
            clipboardSpy.clear()
            Context.setClipboardText("from QML")
            compare(clipboardSpy.count, 1)
            compare(Context.clipboardText(), "from QML")
            verify(Context.hasClipboardText)
            verify(Context.hasClipboardContent)
            verify(!Context.hasClipboardImages)
            Context.clearClipboard()
            compare(clipboardSpy.count, 2)
            verify(!Context.hasClipboardContent)
        }

        function test_clipboardImage() {
            // The grab result lives only as long as its callback.
            var put = undefined
            clipboardSpy.clear()
            verify(picture.grabToImage(function(result) {
                put = Context.setClipboardImage(result.image)
            }))
            tryVerify(function() { return put !== undefined })
            verify(put)
            compare(clipboardSpy.count, 1)
            verify(Context.hasClipboardImages)
            var images = Context.clipboardImages()
            compare(images.length, 1)
            compare(Context.urlParentName(images[0]), "clipboard")
            verify(Context.urlFileExists(images[0]))

            ignoreWarning(/can not set clipbaord image data to/)
            verify(!Context.setClipboardImage("https://example.invalid/a.png"))
            compare(Context.clipboardImages(), images)
        }
    }
}
