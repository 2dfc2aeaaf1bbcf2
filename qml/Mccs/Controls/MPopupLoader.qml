import QtQuick
import QtQuick.Window

// Creates its window when opened and destroys it once the window is hidden again.
Loader {
    id: loader

    readonly property bool isOpened: loader.shown
    readonly property Window window: loader.item as Window
    // Follows the window's visibility. Qt 6.4 does not signal the first showing of a window a
    // Loader has just made, so openFor checks again after showing it.
    property bool shown: false
    // While open, the main window's screen is shaded (MDialogController.dialogs); most dialogs
    // do.
    property bool dimsMainScreen: true
    // The dialog's type number (MDialogController.DialogType); -1 for a loader of none.
    property int dialogType: -1

    signal opened()
    signal closed()

    active: false

    // Opens the window with props (see MWindow.openFor); nothing happens while it is open.
    function openFor(props: var) {
        // A window just closed may not have signalled its hiding yet.
        loader.windowVisibilityChanged()
        if (loader.isOpened)
            return
        // A window closed a moment ago goes first: a reopened dialog starts from its
        // defaults.
        if (loader.window && !loader.window.visible)
            loader.active = false
        loader.active = true
        const w = loader.window
        if (!w)
            return
        const popup = loader.item as MWindow
        if (popup) {
            popup.openFor(props || {})
        } else {
            w.show()
            w.raise()
            w.requestActivate()
        }
        loader.windowVisibilityChanged()
    }

    function close() {
        if (loader.window)
            loader.window.close()
    }

    function windowVisibilityChanged() {
        const visible = loader.window !== null && loader.window.visible
        if (visible === loader.shown)
            return
        loader.shown = visible
        if (visible) {
            loader.opened()
        } else {
            loader.closed()
            settle.restart()
        }
    }

    // Later, not inside the window's own signal; and only when it was not opened again
    // meanwhile.
    function release() {
        if (loader.window && !loader.window.visible)
            loader.active = false
    }

    Timer {
        id: settle
        interval: 0
        onTriggered: loader.release()
    }

    onItemChanged: {
        const w = loader.item as Window
        if (w)
            w.visibleChanged.connect(loader.windowVisibilityChanged)
        loader.windowVisibilityChanged()
    }
}
