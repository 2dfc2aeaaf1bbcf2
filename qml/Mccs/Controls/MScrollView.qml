import QtQuick
import QtQuick.Templates as T
import QtQuick.Window

// A clipped scroll view with only a vertical MScrollBar, shown while the content is taller
// than the view; the content keeps clear of the bar. Reachable by keyboard: the arrow keys,
// Page Up and Page Down, Home and End scroll.
//
// Reading rule: hasRead is true from the start when the content fits, and otherwise becomes
// true the first time the end is reached by scrolling (the bar's end, position + size rounded
// to two decimals, equals 1 while the position is above 0); it never returns to false. The
// bar's position and size are used, not its visual values: Qt 6.4 does not update bindings on
// those.
T.ScrollView {
    id: control

    readonly property bool scrollable: control.contentHeight > bar.height
    readonly property bool scrollAtEnd: Math.round((bar.position + bar.size) * 100) / 100 === 1
    readonly property bool hasRead: control.read
    readonly property alias scrollBar: bar

    property bool read: false
    readonly property bool shown: control.visible && control.Window.window !== null
                                  && control.Window.window.visible

    clip: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    leftPadding: control.mirrored && control.scrollable ? bar.width + 8 : 0
    rightPadding: !control.mirrored && control.scrollable ? bar.width + 8 : 0

    T.ScrollBar.vertical: MScrollBar {
        id: bar
        parent: control
        x: control.mirrored ? 0 : control.width - width
        y: control.topPadding
        height: control.availableHeight
        visible: control.scrollable
        policy: T.ScrollBar.AlwaysOn
        stepSize: control.contentHeight > 0 ? Math.min(1, 40 / control.contentHeight) : 0.1
    }

    background: Item {
        MFocusRing {
            anchors.margins: 0
            shown: control.visualFocus
            ringRadius: 2
        }
    }

    Keys.onUpPressed: bar.decrease()
    Keys.onDownPressed: bar.increase()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_PageDown)
            bar.position = Math.min(1 - bar.size, bar.position + bar.size)
        else if (event.key === Qt.Key_PageUp)
            bar.position = Math.max(0, bar.position - bar.size)
        else if (event.key === Qt.Key_End)
            bar.position = 1 - bar.size
        else if (event.key === Qt.Key_Home)
            bar.position = 0
        else
            return
        event.accepted = true
    }

    // Judged only once the view is on screen: before that its size and the content's
    // layout are not final, and a content that merely looked short would count as read.
    function checkRead() {
        if (control.read || !control.shown || control.height <= 0 || control.contentHeight <= 0)
            return
        if (!control.scrollable || (control.scrollAtEnd && bar.position > 0))
            control.read = true
    }

    // Judges once the current changes have settled. Not a child: that would be content.
    readonly property Timer settle: Timer {
        interval: 0
        onTriggered: control.checkRead()
    }

    onShownChanged: control.settle.restart()
    onScrollableChanged: control.settle.restart()
    onScrollAtEndChanged: control.checkRead()
    Component.onCompleted: control.settle.restart()
}
