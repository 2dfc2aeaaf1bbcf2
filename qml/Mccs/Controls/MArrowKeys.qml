import QtQuick
import Mccs

// The arrow keys within a group of choices, laid out in rows of columns items (0: all in one
// row). Left and Right go to the item before or after in the reading direction (mirrored is
// right to left); Up and Down go a row up or down, or, where the group is one row or one
// column, to the item before or after. At the group's edge nothing moves.
QtObject {
    property int columns: 0
    property bool mirrored: false

    // The index key moves to from index, among count items; -1: the key moves nothing.
    function target(key: int, index: int, count: int): int {
        const across = key === Qt.Key_Left || key === Qt.Key_Right
        if (!across && key !== Qt.Key_Up && key !== Qt.Key_Down)
            return -1
        const forward = key === Qt.Key_Down || key === (mirrored ? Qt.Key_Left : Qt.Key_Right)
        const grid = columns > 1 && columns < count
        const step = (grid && !across ? columns : 1) * (forward ? 1 : -1)
        const next = index + step
        return next >= 0 && next < count ? next : -1
    }

    // An arrow key pressed on the item at index of the repeater's items: the index of the item
    // it reaches, which gets the focus (the key is taken); -1 where it reaches none.
    function move(event: KeyEvent, index: int, repeater: Repeater): int {
        const next = target(event.key, index, repeater.count)
        if (next >= 0) {
            event.accepted = true
            Monidesk.focusAsByTab(repeater.itemAt(next))
        }
        return next
    }
}
