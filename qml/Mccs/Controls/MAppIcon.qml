import QtQuick
import Mccs

// A program's icon from the "app" image provider, loaded in the background. While there is
// none (still loading, or the program has no icon to give) a rounded square with the first
// letter of the program's name stands in, so every application can be told apart.
Item {
    id: icon

    property url source
    property string name

    Image {
        id: image
        objectName: "image"
        anchors.fill: parent
        sourceSize.width: icon.width
        sourceSize.height: icon.height
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        source: icon.source
    }

    Rectangle {
        objectName: "placeholder"
        anchors.fill: parent
        // A program without an icon gives an empty picture, which loads "ready" all the same.
        visible: image.status !== Image.Ready || image.implicitWidth <= 0
        radius: Math.round(icon.width / 5)
        color: MccsStyle.iconPlaceholderColor

        Text {
            anchors.centerIn: parent
            text: icon.name.length > 0 ? icon.name.charAt(0).toUpperCase() : "?"
            font.pixelSize: Math.round(icon.height / 2)
            font.bold: true
            color: MccsStyle.settingsTextColor
        }
    }
}
