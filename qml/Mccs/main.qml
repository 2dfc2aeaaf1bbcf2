import QtQuick

// The program's root window. Another start of the program hands over to this one, which
// then comes to the front.
Window {
    id: root

    width: 1280
    height: 800

    function triggeredFromOtherInstance() {
        root.show()
        root.raise()
        root.requestActivate()
    }
}
