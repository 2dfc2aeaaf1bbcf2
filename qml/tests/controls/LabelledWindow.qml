import QtQuick
import Mccs.Controls

// A window base with a property to open it with, sized by its two rectangles (110 x 90).
MWindow {
    property string label: "initial"
    property int count: 0

    Rectangle { x: 10; y: 20; width: 100; height: 50 }
    Rectangle { x: 0; y: 0; width: 30; height: 90 }
}
