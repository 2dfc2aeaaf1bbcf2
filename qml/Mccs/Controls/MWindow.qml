import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Mccs

// The base of every popup window: frameless, transparent, application-modal, sized to its
// content, and kept centred on referenceRect once that is set. Layouts inside mirror for
// right-to-left languages. Escape closes it.
ApplicationWindow {
    id: root

    property rect referenceRect
    property int radius: 10
    // Gets the keyboard focus when the window opens.
    property Item initialFocusItem: null
    default property alias content: body.data

    // The content's extent, not childrenRect: content that fills the window would otherwise
    // make a binding loop. Derived windows with a size of their own set it instead.
    width: root.extent(true)
    height: root.extent(false)
    color: "transparent"
    modality: Qt.ApplicationModal
    transientParent: null
    flags: Qt.Tool | Qt.FramelessWindowHint

    function extent(horizontal: bool): real {
        let size = 0
        for (let i = 0; i < body.children.length; ++i) {
            const child = body.children[i]
            size = Math.max(size, horizontal ? child.x + child.width : child.y + child.height)
        }
        return size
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
        root.show()
        root.raise()
        root.requestActivate()
        if (root.initialFocusItem)
            root.initialFocusItem.forceActiveFocus(Qt.TabFocusReason)
    }

    function centre() {
        if (root.referenceRect.width <= 0 && root.referenceRect.height <= 0)
            return
        root.x = Qt.binding(() => Math.round(root.referenceRect.x + (root.referenceRect.width - root.width) / 2))
        root.y = Qt.binding(() => Math.round(root.referenceRect.y + (root.referenceRect.height - root.height) / 2))
    }

    Component.onCompleted: root.centre()
    onReferenceRectChanged: root.centre()

    Shortcut {
        sequence: "Escape"
        onActivated: root.close()
    }

    Item {
        id: body
        anchors.fill: parent
        LayoutMirroring.enabled: Context.isRTLLayout
        LayoutMirroring.childrenInherit: true
    }
}
