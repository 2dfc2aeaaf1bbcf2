import QtQuick
import QtTest
import Mccs
import Mccs.Controls

// The scroll view's reading rule, its bar and its keys.
Item {
    id: root
    width: 300
    height: 300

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

    TestCase {
        name: "ScrollView"
        when: windowShown

        function make(size) {
            const v = createTemporaryObject(viewComponent, root, {contentSize: size})
            waitForRendering(v)
            return v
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
            compare(v.scrollBar.size, 0.1)
            wait(0)
            verify(!v.hasRead)
            v.scrollBar.position = 0.5
            tryCompare(v.contentItem, "contentY", 500)
            verify(!v.scrollAtEnd)
            verify(!v.hasRead)
            v.scrollBar.position = 0.9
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
            v.scrollBar.position = 0.896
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

        function test_keys_data() {
            return [
                {tag: "down", key: Qt.Key_Down, from: 0, to: 0.04},
                {tag: "up", key: Qt.Key_Up, from: 0.5, to: 0.46},
                {tag: "page down", key: Qt.Key_PageDown, from: 0.2, to: 0.3},
                {tag: "page up", key: Qt.Key_PageUp, from: 0.05, to: 0},
                {tag: "end", key: Qt.Key_End, from: 0.2, to: 0.9},
                {tag: "home", key: Qt.Key_Home, from: 0.5, to: 0},
            ]
        }

        function test_keys(data) {
            const v = make(1000)
            v.scrollBar.position = data.from
            v.forceActiveFocus(Qt.TabFocusReason)
            verify(v.visualFocus)
            keyClick(data.key)
            fuzzyCompare(v.scrollBar.position, data.to, 0.0001)
        }

        function test_barBesideTheContent() {
            const v = make(1000)
            const content = v.contentChildren[0]
            if (Context.isRTLLayout) {
                compare(v.scrollBar.x, 0)
                verify(v.leftPadding >= v.scrollBar.width)
            } else {
                compare(v.scrollBar.x, v.width - v.scrollBar.width)
                verify(v.rightPadding >= v.scrollBar.width)
            }
            compare(content.width, v.availableWidth)
            compare(v.scrollBar.width, 4)
        }
    }
}
