import QtQuick
import Mccs

// The frame of the auto-game-mode windows: the dark panel with its border, a title bar that
// moves the window and a close button that emits closeClicked and closes it (so does Escape).
// Content goes below the title bar, and scrolls under it where the window is cut short.
MWindow {
    id: window

    property string titleText
    readonly property int titleBarHeight: MccsStyle.autoGameModeDialogTitleBarHeight
    default property alias windowContent: body.data

    signal closeClicked()

    title: window.titleText !== "" ? window.titleText : qsTranslate("main", "Prismlane")
    designedWidth: MccsStyle.autoGameModeDialogWidth
    designedHeight: MccsStyle.autoGameModeDialogHeight
    titleBarItem: titleBar

    // The close button's work; derived windows close what belongs to them first.
    function closeWindow() {
        window.closeClicked()
        window.close()
    }

    Rectangle {
        width: MccsStyle.autoGameModeDialogWidth
        height: MccsStyle.autoGameModeDialogHeight
        radius: window.radius
        color: MccsStyle.panelBgColor
        border.width: 1
        border.color: MccsStyle.popupBorderColor
    }

    Item {
        id: titleBar
        objectName: "titleBar"
        z: 1
        width: MccsStyle.autoGameModeDialogWidth
        height: window.titleBarHeight
        transform: Translate {
            y: window.titleBarPinned
        }

        // The frame's top over what scrolls under the bar.
        Item {
            anchors.fill: parent
            clip: true
            visible: window.titleBarPinned > 0

            Rectangle {
                width: parent.width
                height: parent.height + radius
                radius: window.radius
                color: MccsStyle.panelBgColor
                border.width: 1
                border.color: MccsStyle.popupBorderColor
            }
        }

        MWindowDragArea {
            objectName: "dragArea"
            anchors.fill: parent
            win: window
        }

        MText {
            objectName: "titleText"
            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.right: closeButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: window.titleText
            font.pixelSize: 14
            font.bold: true
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        MImageButton {
            id: closeButton
            objectName: "closeButton"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: hovered ? "qrc:/image/close_hover.svg" : "qrc:/image/close_nor.svg"
            onClicked: window.closeWindow()
        }
    }

    Item {
        id: body
        y: window.titleBarHeight
        width: MccsStyle.autoGameModeDialogWidth
        height: MccsStyle.autoGameModeDialogHeight - window.titleBarHeight
    }
}
