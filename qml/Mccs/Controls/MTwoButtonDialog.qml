import QtQuick
import Mccs

// The dialog base: a rounded panel with an optional title, the dialog's own content below it
// and a row of up to two buttons at the bottom (each shown only with a text, the row hidden
// without either). A button emits its signal and then closes the dialog. Closing it any
// other way (the close button, Escape, the window system) emits dismissed. The left button
// (the answer that goes on) is the default one, and has the focus first; without it, the
// right one.
MWindow {
    id: dialog

    property string titleText
    property int titlePixelSize: 14
    readonly property int titleLineCount: dialog.titleText === "" ? 0 : title.lineCount
    property string leftButtonText
    property string rightButtonText
    property bool buttonsEnable: true
    property bool rightButtonEnable: true
    property bool showCloseButton: false
    readonly property alias leftButton: left
    readonly property alias rightButton: right
    readonly property alias contentArea: contentArea
    // What the title, the gaps and the button row take of the height: derived dialogs that
    // grow with their content add it.
    readonly property real chromeHeight: (title.visible ? title.y + title.height + 12 : 27)
                                         + (buttonRow.visible ? 14 + 27 + 8 : 14)
    default property alias dialogContent: contentArea.data

    property bool answered: false

    signal leftButtonClicked()
    signal rightButtonClicked()
    signal closeButtonClicked()
    signal dismissed()

    title: dialog.titleText !== "" ? dialog.titleText : qsTranslate("main", "Prismlane")
    designedWidth: 360
    designedHeight: 160
    defaultButton: left.visible ? left : (right.visible ? right : null)
    // The default button where it can be pressed, else the first that can.
    initialFocusItem: dialog.usable(dialog.defaultButton) ? dialog.defaultButton
                                                          : (dialog.usable(left) ? left : (dialog.usable(right) ? right : null))

    // Qt may report one hiding twice: the dialog is dismissed once.
    onVisibleChanged: {
        if (dialog.visible) {
            dialog.answered = false
        } else if (!dialog.answered) {
            dialog.answered = true
            dialog.dismissed()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: MccsStyle.popupBgColor
        border.width: 1
        border.color: MccsStyle.popupBorderColor
        radius: dialog.radius
    }

    MImageButton {
        objectName: "closeButton"
        // First for Tab, as it is first to read (top), over the content.
        z: 1
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 8
        width: 16
        height: 16
        visible: dialog.showCloseButton
        source: hovered ? "qrc:/image/close_hover.svg" : "qrc:/image/close_nor.svg"
        onClicked: {
            dialog.closeButtonClicked()
            dialog.close()
        }
    }

    MText {
        id: title
        y: 19
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        visible: dialog.titleText !== ""
        text: dialog.titleText
        font.pixelSize: dialog.titlePixelSize
        horizontalAlignment: Text.AlignHCenter
    }

    Item {
        id: contentArea
        anchors.top: title.visible ? title.bottom : parent.top
        anchors.topMargin: title.visible ? 12 : 27
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttonRow.visible ? buttonRow.top : parent.bottom
        anchors.bottomMargin: buttonRow.visible ? 8 : 14
    }

    Row {
        id: buttonRow
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        anchors.horizontalCenter: parent.horizontalCenter
        height: 27
        spacing: 7
        // From the texts, not the buttons' visibility: a hidden row hides its buttons too.
        visible: dialog.leftButtonText !== "" || dialog.rightButtonText !== ""

        MButton {
            id: left
            objectName: "leftButton"
            width: 158
            height: 27
            text: dialog.leftButtonText
            visible: dialog.leftButtonText !== ""
            enabled: dialog.buttonsEnable
            onClicked: {
                dialog.answered = true
                dialog.leftButtonClicked()
                dialog.close()
            }
        }

        MButton {
            id: right
            objectName: "rightButton"
            width: 158
            height: 27
            text: dialog.rightButtonText
            visible: dialog.rightButtonText !== ""
            enabled: dialog.buttonsEnable && dialog.rightButtonEnable
            onClicked: {
                dialog.answered = true
                dialog.rightButtonClicked()
                dialog.close()
            }
        }
    }
}
