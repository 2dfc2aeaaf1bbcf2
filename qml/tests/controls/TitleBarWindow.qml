import QtQuick
import QtQuick.Window
import Mccs.Controls

// A window with a title bar, for dragging.
Window {
    id: w
    width: 378
    height: 100
    property alias bar: titleBar
    MTitleBar { id: titleBar; width: parent.width; win: w }
}
