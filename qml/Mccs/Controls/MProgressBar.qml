import QtQuick
import QtQuick.Templates as T
import Mccs

// The interface's progress bar: a 200 x 5 track with a light fill of position x its width.
T.ProgressBar {
    id: control

    implicitWidth: 200
    implicitHeight: 5

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 5
        radius: 2
        color: MccsStyle.trackColor
    }

    contentItem: Item {
        Rectangle {
            width: control.position * parent.width
            height: parent.height
            // Mirrored layouts fill from the right.
            x: control.mirrored ? parent.width - width : 0
            radius: 2
            color: MccsStyle.progressColor
        }
    }
}
