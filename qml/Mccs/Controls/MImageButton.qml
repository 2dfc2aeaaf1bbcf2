import QtQuick
import QtQuick.Templates as T

// A button that is only a centred image (no background). fillMode keeps the aspect ratio by
// default; Image.Stretch fills the button.
T.AbstractButton {
    id: control

    property url source
    property size sourceSize
    property int fillMode: Image.PreserveAspectFit

    implicitWidth: 16
    implicitHeight: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Image {
        source: control.source
        // Drawn at the size shown unless asked otherwise, so vector images stay sharp.
        sourceSize.width: control.sourceSize.width > 0 ? control.sourceSize.width : control.width
        sourceSize.height: control.sourceSize.height > 0 ? control.sourceSize.height : control.height
        fillMode: control.fillMode
    }

    MFocusRing {
        shown: control.visualFocus
        ringRadius: 3
    }
}
