import QtQuick
import QtQuick.Templates as T
import Mccs

// The small menu of a setting file, opened at the pointer: "Delete".
T.Menu {
    id: menu

    property url fileUrl

    signal deleteClicked(url fileUrl)

    implicitWidth: 120
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    padding: 4

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: false
        currentIndex: menu.currentIndex
    }

    background: Rectangle {
        color: MccsStyle.popupBgColor
        border.width: 1
        border.color: MccsStyle.popupBorderColor
        radius: 6
    }

    T.MenuItem {
        id: deleteItem
        objectName: "deleteItem"
        implicitWidth: 112
        implicitHeight: 26
        hoverEnabled: true
        leftPadding: 10
        rightPadding: 10
        text: qsTr("Delete")
        onTriggered: menu.deleteClicked(menu.fileUrl)

        contentItem: MText {
            text: deleteItem.text
            font.pixelSize: 12
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            color: deleteItem.highlighted ? MccsStyle.colorRed : MccsStyle.settingsTextColor
        }

        background: Rectangle {
            radius: 3
            color: deleteItem.highlighted ? MccsStyle.menuHighlightColor : "transparent"
        }
    }
}
