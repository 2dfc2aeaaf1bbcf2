import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Window
import Mccs

// The base of every popup window: frameless, transparent, application-modal, sized to its
// content, and kept centred on referenceRect once that is set. It stays within the screen's free
// area (the screen without the desktop's panels): a window taller or wider than that area is cut
// to it and its content scrolls, under its title bar (titleBarItem), which stays at the top.
// Layouts inside mirror for right-to-left languages.
//
// Keys: the focus starts on initialFocusItem, shown as Tab shows it. Return and Enter press
// defaultButton where the item with the focus does not take them itself (a button takes them
// for itself). Escape does what the window's close button does (closeWindow), unless
// escapeCancels is off.
ApplicationWindow {
    id: root

    property rect referenceRect
    property int radius: 10
    // Gets the keyboard focus when the window opens.
    property Item initialFocusItem: null
    // The button Return presses; none: Return presses nothing.
    property T.AbstractButton defaultButton: null
    property bool escapeCancels: true
    // Opened and not yet active: the initial focus is still to be shown.
    property bool focusPending: false
    // The size the window is designed for: the content's extent, not childrenRect (content that
    // fills the window would otherwise make a binding loop). Derived windows with a size of
    // their own set it instead. The window has it where the screen's free area has room.
    property real designedWidth: root.extent(true)
    property real designedHeight: root.extent(false)
    // The free area of the window's screen.
    readonly property rect availableArea: screenArea.available
    // The title bar, at the top of the content, and how far it is moved down to stay at the top
    // of a window cut short (MWindowScroller's header and pinned).
    property Item titleBarItem: null
    readonly property real titleBarPinned: body.pinned
    default property alias content: body.flickableData

    // Its name on the desktop (a task bar's); windows with a heading of their own take that.
    title: qsTranslate("main", "Prismlane")
    width: root.fitted(root.designedWidth, root.availableArea.width)
    height: root.fitted(root.designedHeight, root.availableArea.height)
    color: "transparent"
    modality: Qt.ApplicationModal
    transientParent: null
    flags: Qt.Tool | Qt.FramelessWindowHint

    function extent(horizontal: bool): real {
        let size = 0
        const children = body.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            size = Math.max(size, horizontal ? child.x + child.width : child.y + child.height)
        }
        return size
    }

    // A designed length in room pixels of the free area (none known: as designed).
    function fitted(designed: real, room: real): real {
        return room > 0 ? Math.min(designed, room) : designed
    }

    // A position along one axis moved as little as keeps length pixels from start within room.
    function keptWithin(position: real, length: real, start: real, room: real): real {
        if (room <= 0)
            return position
        return Math.max(start, Math.min(position, start + room - length))
    }

    // Assigns each key of props that names a property of the window, then shows, raises and
    // activates it. Nothing happens while the window is visible.
    function openFor(props: var) {
        if (root.visible)
            return
        if (props) {
            for (const key in props) {
                if ((key in root) && typeof root[key] !== "function")
                    root[key] = props[key]
            }
        }
        root.focusPending = true
        root.show()
        root.raise()
        root.requestActivate()
        if (root.initialFocusItem)
            root.initialFocusItem.forceActiveFocus(Qt.TabFocusReason)
        if (root.active)
            root.showInitialFocus()
    }

    // What the close button does; windows whose closing means more say so.
    function closeWindow() {
        root.close()
    }

    // The opened window's first activation hands the focus back to the item that has it for a
    // reason that hides its ring: the item is given it again as by Tab, unless the focus has
    // moved on meanwhile.
    function showInitialFocus() {
        root.focusPending = false
        const item = root.initialFocusItem
        if (!item || !item.visible || !root.active)
            return
        const current = root.activeFocusItem
        if (current && current !== item && current !== root.contentItem)
            return
        Monidesk.focusAsByTab(item)
    }

    onActiveChanged: {
        if (root.active && root.focusPending)
            showFocus.restart()
    }

    // Once the activation has handed the focus back.
    Timer {
        id: showFocus
        interval: 0
        onTriggered: root.showInitialFocus()
    }

    // Whether the button is there to be pressed.
    function usable(button: Item): bool {
        return button !== null && button.visible && button.enabled
    }

    function pressDefault(event: KeyEvent) {
        const button = root.defaultButton
        if (!root.usable(button))
            return
        event.accepted = true
        button.clicked()
    }

    function centre() {
        if (root.referenceRect.width <= 0 && root.referenceRect.height <= 0)
            return
        root.x = Qt.binding(() => root.keptWithin(
            Math.round(root.referenceRect.x + (root.referenceRect.width - root.width) / 2),
            root.width, root.availableArea.x, root.availableArea.width))
        root.y = Qt.binding(() => root.keptWithin(
            Math.round(root.referenceRect.y + (root.referenceRect.height - root.height) / 2),
            root.height, root.availableArea.y, root.availableArea.height))
    }

    Component.onCompleted: root.centre()
    onReferenceRectChanged: root.centre()

    Shortcut {
        sequence: "Escape"
        enabled: root.escapeCancels
        onActivated: root.closeWindow()
    }

    MCCSScreenArea {
        id: screenArea
        window: root
    }

    MWindowScroller {
        id: body
        objectName: "windowBody"
        anchors.fill: parent
        designedWidth: root.designedWidth
        designedHeight: root.designedHeight
        header: root.titleBarItem
        LayoutMirroring.enabled: Context.isRTLLayout
        LayoutMirroring.childrenInherit: true
        Keys.onReturnPressed: (event) => root.pressDefault(event)
        Keys.onEnterPressed: (event) => root.pressDefault(event)
    }
}
