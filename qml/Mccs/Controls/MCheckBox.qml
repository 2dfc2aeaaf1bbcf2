import QtQuick
import QtQuick.Templates as T
import Mccs

// The interface's check box: a 16 x 16 indicator holding the state's image, then the text
// (11 px; white, grey while disabled). Grows with its text; mirrors in right-to-left layouts.
T.CheckBox {
    id: control

    property int contentFontSize: 11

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

        Image {
            anchors.centerIn: parent
            width: 14
            height: 14
            sourceSize.width: 14
            sourceSize.height: 14
            source: control.enabled
                    ? (control.checked ? "qrc:/image/check_box_focus.svg" : "qrc:/image/check_box_nor.svg")
                    : (control.checked ? "qrc:/image/check_box_disable_focus.svg" : "qrc:/image/check_box_disable.svg")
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
