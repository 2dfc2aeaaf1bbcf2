import QtQuick
import QtQuick.Window
import Mccs

// Three rounded segments of which one is lit; the lit one moves on every 400 ms while the
// indicator is shown (it stands still while hidden).
Row {
    id: indicator

    property int count: 0
    readonly property alias running: ticker.running

    width: 168
    height: 10
    spacing: 7

    Rectangle {
        width: 51
        height: 10
        radius: 5
        color: indicator.count === 0 ? MccsStyle.colorRed : "black"
    }

    Rectangle {
        width: 51
        height: 10
        radius: 5
        color: indicator.count === 1 ? MccsStyle.colorRed : "black"
    }

    Rectangle {
        width: 51
        height: 10
        radius: 5
        color: indicator.count === 2 ? MccsStyle.colorRed : "black"
    }

    Timer {
        id: ticker
        interval: 400
        repeat: true
        running: indicator.visible && indicator.Window.window !== null && indicator.Window.window.visible
        onTriggered: indicator.count = (indicator.count + 1) % 3
    }
}
