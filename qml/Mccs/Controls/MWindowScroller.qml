import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Mccs

// A window's content at its designed size, in a window the screen may have made smaller: where
// the screen's free area cuts the window short, the content scrolls, by the mouse wheel, by the
// scroll bar and to bring the keyboard's focus into view. The mouse's presses and drags stay the
// content's own (a title bar still moves the window), so the view itself is not flicked.
Flickable {
    id: scroller

    property real designedWidth
    property real designedHeight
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

    function holds(item: Item): bool {
        for (let p = item; p; p = p.parent) {
            if (p === scroller.contentItem)
                return true
        }
        return false
    }

    // Scrolls as little as shows the whole item of the content (as much of it as fits).
    function ensureVisible(item: Item) {
        if (!scroller.cut || !item || !scroller.holds(item))
            return
        const r = scroller.contentItem.mapFromItem(item, 0, 0, item.width, item.height)
        let dx = 0
        let dy = 0
        if (r.x + r.width > scroller.contentX + scroller.width)
            dx = r.x + r.width - scroller.contentX - scroller.width
        if (r.x < scroller.contentX + dx)
            dx = r.x - scroller.contentX
        if (r.y + r.height > scroller.contentY + scroller.height)
            dy = r.y + r.height - scroller.contentY - scroller.height
        if (r.y < scroller.contentY + dy)
            dy = r.y - scroller.contentY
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
        // At the left edge in a right-to-left language.
        LayoutMirroring.enabled: Context.isRTLLayout
        policy: T.ScrollBar.AlwaysOn
    }

    Connections {
        target: scroller.Window.window

        function onActiveFocusItemChanged() {
            scroller.ensureVisible(scroller.Window.window.activeFocusItem)
        }
    }
}
