import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Mccs

// A window's content at its designed size, in a window the screen may have made smaller: where
// the screen's free area cuts the window short, the content scrolls, by the mouse wheel, by the
// scroll bar and to bring the keyboard's focus into view when the focus moves (not when it comes
// back with the window). The mouse's presses and drags stay the content's own (a title bar still
// moves the window), so the view itself is not flicked.
//
// The window's title bar (header, at the top of the content) stays at the top of the view while
// the rest scrolls under it: the bar moves itself down by pinned and lies above the rest, over a
// backdrop of its own. What gets the focus below the bar is brought into view below it.
Flickable {
    id: scroller

    property real designedWidth
    property real designedHeight
    property Item header: null
    // How far the header is moved down to stay at the top of the view.
    readonly property real pinned: scroller.contentY
    // The last item of the content that had the focus: the window gives it back when it is
    // shown or activated again, which is no move of the focus.
    property Item lastFocusItem: null
    // The window is smaller than its content.
    readonly property bool cut: scroller.contentHeight > scroller.height + 0.5
                                || scroller.contentWidth > scroller.width + 0.5

    contentWidth: scroller.designedWidth
    contentHeight: scroller.designedHeight
    interactive: false
    boundsBehavior: Flickable.StopAtBounds
    clip: scroller.cut

    function scrollBy(dx: real, dy: real) {
        scroller.contentX = Math.max(0, Math.min(scroller.contentWidth - scroller.width, scroller.contentX + dx))
        scroller.contentY = Math.max(0, Math.min(scroller.contentHeight - scroller.height, scroller.contentY + dy))
    }

    // Whether item lies within ancestor.
    function within(item: Item, ancestor: Item): bool {
        for (let p = item; p; p = p.parent) {
            if (p === ancestor)
                return true
        }
        return false
    }

    // Scrolls as little as shows the whole item of the content (as much of it as fits) below
    // the header. The header's own items always show.
    function ensureVisible(item: Item) {
        if (!scroller.cut || !item || !scroller.within(item, scroller.contentItem))
            return
        if (scroller.header && scroller.within(item, scroller.header))
            return
        const top = scroller.header ? scroller.header.height : 0
        const r = scroller.contentItem.mapFromItem(item, 0, 0, item.width, item.height)
        let dx = 0
        let dy = 0
        if (r.x + r.width > scroller.contentX + scroller.width)
            dx = r.x + r.width - scroller.contentX - scroller.width
        if (r.x < scroller.contentX + dx)
            dx = r.x - scroller.contentX
        if (r.y + r.height > scroller.contentY + scroller.height)
            dy = r.y + r.height - scroller.contentY - scroller.height
        if (r.y < scroller.contentY + top + dy)
            dy = r.y - scroller.contentY - top
        scroller.scrollBy(dx, dy)
    }

    // The content back within the view when the view grows.
    onHeightChanged: scroller.scrollBy(0, 0)
    onWidthChanged: scroller.scrollBy(0, 0)

    WheelHandler {
        enabled: scroller.cut
        onWheel: (event) => {
            // 40 pixels a notch, as the scroll views of the interface step.
            const dx = event.pixelDelta.x !== 0 ? -event.pixelDelta.x : -event.angleDelta.x / 3
            const dy = event.pixelDelta.y !== 0 ? -event.pixelDelta.y : -event.angleDelta.y / 3
            scroller.scrollBy(dx, dy)
        }
    }

    T.ScrollBar.vertical: MScrollBar {
        objectName: "windowScrollBar"
        visible: scroller.contentHeight > scroller.height + 0.5
        // Below the title bar, beside what scrolls.
        topPadding: scroller.header ? scroller.header.height : 0
        // At the left edge in a right-to-left language.
        LayoutMirroring.enabled: Context.isRTLLayout
        policy: T.ScrollBar.AlwaysOn
    }

    Connections {
        target: scroller.Window.window

        function onActiveFocusItemChanged() {
            const item = scroller.Window.window.activeFocusItem
            if (!item || !scroller.within(item, scroller.contentItem) || item === scroller.lastFocusItem)
                return
            scroller.lastFocusItem = item
            scroller.ensureVisible(item)
        }
    }
}
