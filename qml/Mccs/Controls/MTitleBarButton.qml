import QtQuick

// An image button of a title bar: the hover image while the pointer is over it, and the image
// nudged by 0.4 pixels while pressed. Reachable by keyboard (Space, Enter and Return click it).
Item {
    id: button

    property url imageURL
    property url imageHoverURL
    property int imageWidth: 16
    property int imageHeight: 16
    readonly property bool containsMouse: area.containsMouse
    readonly property bool pressed: area.pressed

    signal clicked()

    implicitWidth: imageWidth
    implicitHeight: imageHeight
    activeFocusOnTab: true

    Keys.onSpacePressed: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    Image {
        x: (button.width - width) / 2 + (button.pressed ? 0.4 : 0)
        y: (button.height - height) / 2 + (button.pressed ? 0.4 : 0)
        width: button.imageWidth
        height: button.imageHeight
        sourceSize.width: button.imageWidth
        sourceSize.height: button.imageHeight
        source: button.containsMouse && String(button.imageHoverURL) !== "" ? button.imageHoverURL : button.imageURL
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }

    MFocusRing {
        shown: button.activeFocus
        ringRadius: 3
    }
}
