import QtQuick
import QtQuick.Templates as T
import Mccs

// The interface's radio button: the check-box images as indicator, then the text (11 px,
// white). image and content give access to the indicator image and the text.
T.RadioButton {
    id: control

    property int contentFontSize: 11
    // The indicator's image and the text.
    readonly property Image image: control.indicator ? control.indicator.children[0] as Image : null
    readonly property Text content: control.contentItem as Text

    spacing: 6
    padding: 6
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    indicator: Item {
        implicitWidth: 16
        implicitHeight: 16
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        opacity: control.enabled ? 1.0 : 0.5

        Image {
            anchors.centerIn: parent
            width: 14
            height: 14
            sourceSize.width: 14
            sourceSize.height: 14
            source: control.checked ? "qrc:/image/check_box_focus.svg" : "qrc:/image/check_box_nor.svg"
        }
    }

    contentItem: MText {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font.pixelSize: control.contentFontSize
        color: control.enabled ? "white" : MccsStyle.disabledTextColor
    }

    MFocusRing {
        shown: control.visualFocus
        anchors.margins: 1
        ringRadius: 3
    }
}
