import QtQuick
import QtQuick.Window
import Mccs

// The main screen's title bar: the logo and "Prismlane", then the settings, minimise and close
// buttons at the far end. Dragging it moves win. In a window cut short it stays at the top while
// the content scrolls under it (pinned: MWindowScroller's), over a backdrop of its own.
Item {
    id: bar

    property Window win: null
    property bool hasLogo: true
    property bool hasTitleText: true
    property bool hasInfo: false
    property bool hasMinimise: true
    property bool hasClose: true
    property bool isNewUpdateAvail: false
    // How far it is moved down to stay at the top of the window.
    property real pinned: 0

    signal infoClicked()
    signal minClicked()
    signal closeClicked()

    implicitWidth: MccsStyle.mainWindowWidth
    implicitHeight: 45
    transform: Translate {
        y: bar.pinned
    }

    // The main screen's own black, opaque: what scrolls under the bar does not show through.
    Item {
        anchors.fill: parent
        clip: true
        visible: bar.pinned > 0

        Rectangle {
            width: parent.width
            height: parent.height + radius
            radius: 10
            color: "black"
        }
    }

    MWindowDragArea {
        objectName: "dragArea"
        anchors.fill: parent
        win: bar.win
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 14
            sourceSize.width: 30
            sourceSize.height: 28
            source: "qrc:/image/tittlebar_torviklogo.png"
            visible: bar.hasLogo
        }

        MText {
            objectName: "titleText"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Prismlane")
            font.pixelSize: bar.hasLogo ? 14 : 18
            font.bold: true
            wrapMode: Text.NoWrap
            visible: bar.hasTitleText
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        MTitleBarButton {
            objectName: "infoButton"
            visible: bar.hasInfo
            imageURL: bar.isNewUpdateAvail ? "qrc:/image/setting_info_new.svg" : "qrc:/image/setting_info_nor.svg"
            imageHoverURL: bar.isNewUpdateAvail ? "qrc:/image/setting_info_new.svg" : "qrc:/image/setting_info_hover.svg"
            onClicked: bar.infoClicked()
        }

        MTitleBarButton {
            objectName: "minimiseButton"
            visible: bar.hasMinimise
            imageURL: "qrc:/image/minimize_nor.svg"
            imageHoverURL: "qrc:/image/minimize_hover.svg"
            onClicked: bar.minClicked()
        }

        MTitleBarButton {
            objectName: "closeButton"
            visible: bar.hasClose
            imageURL: "qrc:/image/close_nor.svg"
            imageHoverURL: "qrc:/image/close_hover.svg"
            onClicked: bar.closeClicked()
        }
    }
}
