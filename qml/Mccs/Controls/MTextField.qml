import QtQuick
import QtQuick.Templates as T
import Mccs

// The interface's text field: white 12 px text in a transparent box with a rounded 2-pixel
// border (the focus colour while it has the keyboard focus), a grey placeholder; wraps.
T.TextField {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding, 120)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    padding: 8
    font.pixelSize: 12
    font.family: Context.displayLanguage === "ru" ? "Noto Sans" : "Microsoft JhengHei"
    color: "white"
    selectionColor: MccsStyle.colorRed
    selectedTextColor: "white"
    placeholderTextColor: MccsStyle.dimTextColor
    wrapMode: TextInput.Wrap
    verticalAlignment: TextInput.AlignVCenter
    horizontalAlignment: TextInput.AlignLeft

    MText {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        visible: !control.length && !control.preeditText
    }

    background: Rectangle {
        color: "transparent"
        radius: 10
        border.width: 2
        border.color: control.activeFocus ? MccsStyle.focusColor : MccsStyle.lineColor
    }
}
