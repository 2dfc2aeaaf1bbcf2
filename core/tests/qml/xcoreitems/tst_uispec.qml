import QtQuick
import QtQuick.Controls
import QtTest
import XCore

Item {
    id: root
    width: 1920
    height: 1080

    // A layout following its parent item.
    Component {
        id: parentLayout
        Item {
            id: frame
            property alias layout: layout
            property alias child: child
            width: 960
            height: 540
            XUISpecLayout {
                id: layout
                spec.policy: XUISpec.FollowParent | XUISpec.AlignCenter | XUISpec.FollowContentSize
                Rectangle {
                    id: child
                    width: 400
                    height: 300
                    property real imageScale: XUISpec.imageScale
                    property var spec: XUISpec.spec
                    property real dp: XUISpec.unit ? XUISpec.unit.dp : -1
                }
            }
        }
    }
    // A layout owning a window: the window is placed on the screen.
    Component {
        id: windowLayout
        Window {
            property alias layout: layout
            width: 100
            height: 100
            visible: true
            XUISpecLayout {
                id: layout
                Rectangle {
                    width: 960
                    height: 540
                }
            }
        }
    }
    // A layout inside a popup: the popup is placed in the window.
    Component {
        id: popupWindow
        Window {
            property alias popup: popup
            property alias layout: layout
            width: 960
            height: 540
            visible: true
            Popup {
                id: popup
                padding: 10
                property real attachedScale: XUISpec.popupScale
                XUISpecLayout {
                    id: layout
                    Rectangle {
                        width: 400
                        height: 300
                    }
                }
            }
        }
    }

    TestCase {
        name: "UISpec"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
        }

        function test_followParent() {
            const f = createTemporaryObject(parentLayout, root)
            const layout = f.layout
            // The frame is the parent, 960 by 540: half the design size.
            compare(layout.unit.dp, 2)
            compare(layout.unit.px, 2)
            compare(layout.unit.percentWidth, 19.2)
            compare(f.child.spec, layout.spec)
            compare(f.child.dp, 2)
            compare(f.child.imageScale, 0.5)
            verify(waitForItemPolished(layout))
            compare(layout.width, 200)
            compare(layout.height, 150)
            compare(layout.x, 380)
            compare(layout.y, 195)
            compare(layout.contentItem.scale, 0.5)
            compare(f.child.parent, layout.contentItem)

            f.width = 1920
            f.height = 1080
            compare(layout.unit.dp, 1)
            compare(f.child.imageScale, 1)
            verify(waitForItemPolished(layout))
            compare(layout.width, 400)
        }

        function test_inactive() {
            const f = createTemporaryObject(parentLayout, root)
            const layout = f.layout
            verify(waitForItemPolished(layout))
            layout.spec.active = false
            compare(layout.unit.dp, 1)
            f.child.width = 800
            wait(0)
            compare(layout.width, 200)
            layout.spec.active = true
            compare(layout.unit.dp, 2)
            verify(waitForItemPolished(layout))
            compare(layout.width, 400)
        }

        function test_fillWidth() {
            const f = createTemporaryObject(parentLayout, root, { width: 1920, height: 1080 })
            const spec = f.layout.spec
            spec.policy = XUISpec.FollowParent | XUISpec.FillWidth | XUISpec.AlignVCenter
            spec.margins = 100
            verify(waitForItemPolished(f.layout))
            compare(f.layout.contentItem.width, 1720)
            compare(f.layout.x, 100)
        }

        function test_margins() {
            const f = createTemporaryObject(parentLayout, root)
            const spec = f.layout.spec
            spec.leftMargin = 20
            const names = ["margins", "leftMargin", "topMargin", "rightMargin", "bottomMargin"]
            const counts = {}
            names.forEach(function(name) {
                counts[name] = 0
                spec[name + "Changed"].connect(function() { counts[name]++ })
            })
            spec.margins = 10
            compare(counts, { margins: 1, leftMargin: 0, topMargin: 1, rightMargin: 1,
                              bottomMargin: 1 })
            compare(spec.leftMargin, 20)
            compare(spec.rightMargin, 10)
            spec.leftMargin = undefined
            compare(spec.leftMargin, 10)
            compare(counts.leftMargin, 1)
            spec.margins = undefined
            compare(spec.margins, 0)
        }

        function test_unsetValues() {
            const spec = createTemporaryObject(parentLayout, root).layout.spec
            compare(spec.minimumWidth, -1)
            compare(spec.maximumHeight, -1)
            compare(spec.width, 0)
            let changes = 0
            spec.minimumWidthChanged.connect(function() { changes++ })
            spec.minimumWidth = 100
            spec.minimumWidth = 100
            compare(spec.minimumWidth, 100)
            spec.minimumWidth = undefined
            compare(spec.minimumWidth, -1)
            spec.minimumWidth = undefined
            compare(changes, 2)
            compare(spec.virtualWidth, 1920)
            compare(spec.policy, XUISpec.FollowParent | XUISpec.AlignCenter
                    | XUISpec.FollowContentSize)
        }

        function test_movable() {
            const f = createTemporaryObject(parentLayout, root)
            const layout = f.layout
            layout.spec.policy = XUISpec.FollowParent | XUISpec.AlignLeft | XUISpec.AlignTop
                    | XUISpec.Movable | XUISpec.FollowContentSize
            layout.spec.margins = 40
            verify(waitForItemPolished(layout))
            compare(layout.x, 20)
            // Dragged by the user: later passes keep the place.
            layout.x = 300
            layout.spec.margins = 60
            verify(waitForItemPolished(layout))
            compare(layout.x, 300)

            layout.spec.policy = XUISpec.FollowParent | XUISpec.AlignLeft | XUISpec.AlignTop
            verify(waitForItemPolished(layout))
            compare(layout.x, 30)
        }

        function test_windowLayout() {
            const w = createTemporaryObject(windowLayout, root)
            verify(waitForRendering(w.contentItem))
            tryCompare(w, "width", 960)
            compare(w.height, 540)
            compare(w.x, 480)
            compare(w.y, 270)
            compare(w.layout.x, 0)
            compare(w.layout.unit.dp, 1)
        }

        function test_popupLayout() {
            const w = createTemporaryObject(popupWindow, root)
            const popup = w.popup
            popup.open()
            tryCompare(popup, "opened", true)
            // The frame is the window, 960 by 540.
            tryCompare(w.layout.unit, "dp", 2)
            verify(waitForItemPolished(w.layout))
            compare(w.layout.width, 200)
            compare(popup.width, 220)
            compare(popup.height, 170)
            compare(popup.x, 370)
            compare(popup.y, 185)
            compare(popup.attachedScale, 1)
            popup.scale = 2
            compare(popup.attachedScale, 0.5)

            w.layout.spec.policy = XUISpec.AlignCenter | XUISpec.FollowContentSize
                    | XUISpec.ClearPadding
            verify(waitForItemPolished(w.layout))
            compare(popup.leftPadding, 0)
            compare(popup.width, 200)
            compare(popup.x, 380)
        }
    }
}
