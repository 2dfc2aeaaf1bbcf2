import QtQuick

// A root window that counts the hand-overs it gets.
Window {
    id: root

    property int triggered: 0

    width: 320
    height: 200

    function triggeredFromOtherInstance() {
        root.triggered += 1
        root.show()
    }
}
