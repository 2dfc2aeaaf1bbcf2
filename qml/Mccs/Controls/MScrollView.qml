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
    // Vertical only: the content (one item) is as wide as the view, and as tall as it wants to
    // be. Said here and handed to the view's flickable (below): Qt 6.4 stops following the
    // item's height once the view has grown from no width, and wrapped text would then never
    // scroll.
    contentWidth: control.availableWidth
    contentHeight: control.contentChildren.length > 0 ? control.contentChildren[0].implicitHeight : 0
    focusPolicy: Qt.StrongFocus
    // Room for the focus ring around the content, and for the bar beside it. Kept also while
    // the bar is hidden: a width that followed the bar would change the wrapped content's
    // height, and with it whether the bar shows.
    padding: 4
    leftPadding: control.mirrored ? bar.width + 12 : 4
    rightPadding: control.mirrored ? 4 : bar.width + 12

    T.ScrollBar.vertical: MScrollBar {
        id: bar
        parent: control
        x: control.mirrored ? 4 : control.width - width - 4
        y: control.topPadding
        height: control.availableHeight
        visible: control.scrollable
        policy: T.ScrollBar.AlwaysOn
        stepSize: control.contentHeight > 0 ? Math.min(1, 40 / control.contentHeight) : 0.1
    }

    background: Item {
        // Only while the view itself has the focus, not something within it.
        MFocusRing {
            anchors.margins: 0
            shown: control.visualFocus && control.Window.activeFocusItem === control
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
    // The flickable's height follows the view's; the view's own hand-over may set it back
    // to a stale value, so it is checked whenever either changes.
    function syncContentHeight() {
        const flickable = control.contentItem as Flickable
        // (Written out: qmlcachegen 6.4 crashes on the shorter test.)
        if (flickable !== null && flickable.contentHeight !== control.contentHeight)
            flickable.contentHeight = control.contentHeight
    }

    onContentHeightChanged: control.syncContentHeight()
    Component.onCompleted: {
        const flickable = control.contentItem as Flickable
        if (flickable !== null)
            flickable.contentHeightChanged.connect(control.syncContentHeight)
        control.syncContentHeight()
        control.settle.restart()
    }
}
