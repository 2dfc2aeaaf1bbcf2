import QtQuick
import QtQuick.Window

// Dragging it moves win: the title bars' drag area. The drag begins once the pointer has
// moved past the platform's drag threshold with the button still held, never on the press: a
// window system asked to move a window after the button already went up (a quick click, a tap
// on a touchpad) keeps the window on the pointer until the next click. From there the window
// system moves the window by the pointer's movement (startSystemMove); where it cannot, the
// window follows the pointer.
MouseArea {
    id: area

    property Window win: null
    // Where the button went down, in this area.
    property point pressedAt
    // The drag has begun, and the window system has taken it over.
    property bool dragging: false
    property bool systemMove: false

    acceptedButtons: Qt.LeftButton

    // A press whose release never came (the window system kept it while it moved the window)
    // ends with the next press, or when the press is taken away.
    function reset() {
        area.dragging = false
        area.systemMove = false
    }

    function overThreshold(dx: real, dy: real): bool {
        // qmllint disable type
        // (Qt 6.4's type description of Qt.styleHints is a bare QObject.)
        const threshold = Qt.styleHints.startDragDistance
        // qmllint enable type
        return Math.abs(dx) > threshold || Math.abs(dy) > threshold
    }

    onPressed: (mouse) => {
        area.reset()
        area.pressedAt = Qt.point(mouse.x, mouse.y)
    }
    onPositionChanged: (mouse) => {
        if (!area.win || !area.pressed || area.systemMove)
            return
        const dx = mouse.x - area.pressedAt.x
        const dy = mouse.y - area.pressedAt.y
        if (!area.dragging) {
            if (!area.overThreshold(dx, dy))
                return
            area.dragging = true
            area.systemMove = area.win.startSystemMove()
            if (area.systemMove)
                return
        }
        // (The area moves with the window: the press point comes back under the pointer.)
        area.win.x += dx
        area.win.y += dy
    }
    onReleased: area.reset()
    onCanceled: area.reset()
}
