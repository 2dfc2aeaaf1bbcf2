import QtQuick
import QtQuick.Templates as T
import Mccs

// The interface's combo box, without background: the current text (red while hovered) and a
// small arrow; the list opens below the box, aligned by popupAlignment (Qt.AlignLeft,
// Qt.AlignRight or Qt.AlignHCenter; left and right swap in right-to-left layouts). The text is
// right-aligned unless textAlignCenter (left-aligned in right-to-left layouts). Space, Return
// and Enter open the list.
T.ComboBox {
    id: control

    property int textSize: 12
    property bool textAlignCenter: false
    property int popupAlignment: Qt.AlignHCenter
    property int popupWidth: 180
    property int popupHeight: 160
    property int popupVMargin: 8
    property int popupSpacing: 2
    property int popupItemHeight: 24
    property color popupHighlightColor: MccsStyle.menuHighlightColor
    readonly property int effectivePopupAlignment: !control.mirrored ? control.popupAlignment
        : (control.popupAlignment === Qt.AlignLeft ? Qt.AlignRight
           : (control.popupAlignment === Qt.AlignRight ? Qt.AlignLeft : control.popupAlignment))

    implicitWidth: 102
    implicitHeight: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    spacing: 6
    leftPadding: control.mirrored ? 12 + spacing : 0
    rightPadding: control.mirrored ? 0 : 12 + spacing

    indicator: Image {
        width: 12
        height: 7
        sourceSize.width: 12
        sourceSize.height: 7
        x: control.mirrored ? 0 : control.width - width
        y: (control.height - height) / 2
        source: control.hovered || control.pressed ? "qrc:/image/arrow_down_hover.svg" : "qrc:/image/arrow_down_nor.svg"
    }

    contentItem: MText {
        text: control.displayText
        font.pixelSize: control.textSize
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        horizontalAlignment: control.textAlignCenter ? Text.AlignHCenter : Text.AlignRight
        color: control.hovered ? MccsStyle.colorRed : MccsStyle.settingsTextColor
        opacity: control.enabled ? 1.0 : 0.5
    }

    background: Item {
        MFocusRing {
            shown: control.visualFocus
            ringRadius: 3
        }
    }

    // Return and Enter open the closed list as Space does; the open list takes them itself
    // (they choose the highlighted item). The release of the key that opened it is not a choice.
    property bool openingByKey: false

    function openByKey(event: KeyEvent) {
        if (control.popup.visible) {
            event.accepted = false
            return
        }
        event.accepted = true
        control.openingByKey = true
        control.popup.open()
    }

    Keys.onReturnPressed: (event) => control.openByKey(event)
    Keys.onEnterPressed: (event) => control.openByKey(event)
    Keys.onReleased: (event) => {
        if (control.openingByKey && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
            event.accepted = true
            control.openingByKey = false
        }
    }

    // qmllint disable unqualified
    // (Qt 6.4's qmllint does not see the ids of the file from inside a delegate.)
    delegate: T.ItemDelegate {
        id: row
        required property int index
        required property var modelData

        objectName: "comboItem" + row.index
        width: control.popupWidth - 8
        height: control.popupItemHeight
        hoverEnabled: true
        highlighted: control.highlightedIndex === row.index
        leftPadding: 10
        rightPadding: 10

        contentItem: MText {
            text: control.textRole && row.modelData ? row.modelData[control.textRole] : row.modelData
            font.pixelSize: control.textSize
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            color: row.highlighted ? MccsStyle.colorRed : MccsStyle.settingsTextColor
        }

        background: Rectangle {
            color: row.highlighted ? control.popupHighlightColor : "transparent"
            radius: 3
        }
    }
    // qmllint enable unqualified

    popup: T.Popup {
        y: control.height + 4
        x: control.effectivePopupAlignment === Qt.AlignLeft ? 0
           : (control.effectivePopupAlignment === Qt.AlignRight ? control.width - width
                                                               : (control.width - width) / 2)
        width: control.popupWidth
        height: Math.min(control.popupHeight, implicitContentHeight + topPadding + bottomPadding)
        topPadding: control.popupVMargin
        bottomPadding: control.popupVMargin
        leftPadding: 4
        rightPadding: 4

        contentItem: ListView {
            // The list lives in the window's overlay, outside the box's mirroring.
            LayoutMirroring.enabled: control.mirrored
            LayoutMirroring.childrenInherit: true
            implicitHeight: contentHeight
            clip: true
            spacing: control.popupSpacing
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 0

            T.ScrollBar.vertical: MScrollBar {
                readonly property bool needed: control.popup.implicitContentHeight > control.popupHeight
                                               - control.popupVMargin * 2
                width: 4
                policy: needed ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
                handleColor: MccsStyle.popupScrollHandleColor
            }
        }

        background: Rectangle {
            color: MccsStyle.popupBgColor
            border.width: 1
            border.color: MccsStyle.popupBorderColor
            radius: control.popupVMargin
        }
    }
}
