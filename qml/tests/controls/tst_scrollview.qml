import QtQuick
import QtTest
import Mccs
import Mccs.Controls

// The scroll view's reading rule, its bar and its keys.
Item {
    id: root
    width: 300
    height: 300
    // As every window of the program does.
    LayoutMirroring.enabled: Context.isRTLLayout
    LayoutMirroring.childrenInherit: true

    Component {
        id: viewComponent
        MScrollView {
            id: v
            property real contentSize: 1000
            width: 200
            height: 100
            Rectangle { implicitWidth: v.availableWidth; implicitHeight: v.contentSize; color: "grey" }
        }
    }

    Component {
        id: textView
        MScrollView {
            width: 200
            height: 100
            MText {
                width: parent.width
                font.pixelSize: 12
                text: "A wrapped text that is much taller than the view once it wraps. ".repeat(10)
            }
        }
    }

    Component {
        id: columnView
        Column {
            width: 300
            property alias view: cv
            MScrollView {
                id: cv
                width: parent.width
                height: 100
                MText {
                    width: parent.width
                    font.pixelSize: 12
                    text: "A wrapped text that is much taller than the view once it wraps. ".repeat(10)
                }
            }
        }
    }

    TestCase {
        name: "ScrollView"
        when: windowShown

        function make(size) {
            const v = createTemporaryObject(viewComponent, root, {contentSize: size})
            waitForItemPolished(v)
            return v
        }

        function test_wrappedText() {
            const v = createTemporaryObject(textView, root)
            waitForItemPolished(v)
            const text = v.contentChildren[0]
            compare(text.width, v.availableWidth)
            verify(v.scrollable)
            verify(v.scrollBar.visible)
        }

        // A view that starts without width (its window not laid out yet) and grows.
        function test_wrappedTextInColumn() {
            const c = createTemporaryObject(columnView, root, {width: 0})
            waitForItemPolished(c)
            c.width = 300
            waitForItemPolished(c)
            const v = c.view
            // Wrapped at its final width, it scrolls.
            compare(v.contentHeight, v.contentChildren[0].implicitHeight)
            compare(v.contentItem.contentHeight, v.contentHeight)
            verify(v.scrollable)
            verify(v.scrollBar.size < 1)
        }

        function test_fitsIsReadAtOnce() {
            const v = make(80)
            verify(!v.scrollable)
            tryVerify(() => v.hasRead)
            verify(!v.scrollBar.visible)
        }

        function test_readOnlyAtTheEnd() {
            const v = make(1000)
            verify(v.scrollable)
            verify(v.scrollBar.visible)
            // The view shows its height less the paddings.
            compare(v.scrollBar.size, v.availableHeight / 1000)
            wait(0)
            verify(!v.hasRead)
            v.scrollBar.position = 0.5
            tryCompare(v.contentItem, "contentY", 500)
            verify(!v.scrollAtEnd)
            verify(!v.hasRead)
            v.scrollBar.position = 1 - v.scrollBar.size
            verify(v.scrollAtEnd)
            verify(v.hasRead)
            // It stays read: back at the top, and when the content grows.
            v.scrollBar.position = 0
            verify(v.hasRead)
            v.contentSize = 3000
            verify(v.hasRead)
        }

        function test_roundedEnd() {
            const v = make(1000)
            // Within two decimals of the end counts as the end.
            v.scrollBar.position = 1 - v.scrollBar.size - 0.004
            verify(v.scrollAtEnd)
            verify(v.hasRead)
        }

        function test_judgedOnlyWhenShown() {
            const v = createTemporaryObject(viewComponent, root, {contentSize: 50, visible: false})
            wait(0)
            verify(!v.hasRead)
            v.visible = true
            tryVerify(() => v.hasRead)
        }

        // Positions as (fixed part, multiple of the visible size), since the view shows 1000
        // pixels minus its paddings.
        function test_keys_data() {
            return [
                {tag: "down", key: Qt.Key_Down, from: [0, 0], to: [0.04, 0]},
                {tag: "up", key: Qt.Key_Up, from: [0.5, 0], to: [0.46, 0]},
                {tag: "page down", key: Qt.Key_PageDown, from: [0.2, 0], to: [0.2, 1]},
                {tag: "page up", key: Qt.Key_PageUp, from: [0.05, 0], to: [0, 0]},
                {tag: "end", key: Qt.Key_End, from: [0.2, 0], to: [1, -1]},
                {tag: "home", key: Qt.Key_Home, from: [0.5, 0], to: [0, 0]},
            ]
        }

        function test_keys(data) {
            const v = make(1000)
            const size = v.scrollBar.size
            v.scrollBar.position = data.from[0] + data.from[1] * size
            v.forceActiveFocus(Qt.TabFocusReason)
            verify(v.visualFocus)
            keyClick(data.key)
            fuzzyCompare(v.scrollBar.position, data.to[0] + data.to[1] * size, 0.0001)
        }

        function test_barBesideTheContent() {
            const v = make(1000)
            const content = v.contentChildren[0]
            // The bar at the far side, clear of the content.
            if (Context.isRTLLayout) {
                compare(v.scrollBar.x, 4)
                verify(v.leftPadding > v.scrollBar.x + v.scrollBar.width)
            } else {
                compare(v.scrollBar.x, v.width - v.scrollBar.width - 4)
                verify(v.width - v.rightPadding < v.scrollBar.x)
            }
            compare(content.width, v.availableWidth)
            // The content lies within the paddings, away from the bar.
            const left = content.mapToItem(v, 0, 0).x
            compare(left, v.leftPadding)
            compare(left + content.width, v.width - v.rightPadding)
            compare(v.scrollBar.width, 4)
        }
    }
}
