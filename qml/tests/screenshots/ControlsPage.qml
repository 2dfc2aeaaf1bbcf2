import QtQuick
import Mccs
import Mccs.Controls

// Every styled control in its states, on a dialog background, for the screenshots.
MWindow {
    id: page
    designedWidth: 460
    designedHeight: 560

    property alias focusedButton: focused
    property alias combo: combo
    property alias scrollView: scrollView

    Rectangle {
        anchors.fill: parent
        color: MccsStyle.popupBgColor
        radius: page.radius
        border.color: MccsStyle.popupBorderColor
    }

    MTitleBar {
        width: parent.width
        hasInfo: true
        isNewUpdateAvail: true
        win: page
    }

    Column {
        x: 16
        y: 56
        width: parent.width - 32
        spacing: 10

        Row {
            spacing: 10
            MButton { text: "Normal" }
            MButton { id: focused; text: "Focused" }
            MButton { text: "Disabled"; enabled: false }
            MImageButton { width: 24; height: 24; source: "qrc:/image/add_nor.svg" }
            MImageButton { width: 24; height: 24; source: "qrc:/image/export_hover.svg" }
        }

        Row {
            spacing: 4
            MCheckBox { text: "Off" }
            MCheckBox { text: "On"; checked: true }
            MCheckBox { text: "Disabled"; enabled: false }
            MCheckBox { text: "Disabled on"; enabled: false; checked: true }
        }

        Row {
            spacing: 4
            MRadioButton { text: "Radio off" }
            MRadioButton { text: "Radio on"; checked: true }
        }

        Row {
            spacing: 12
            MSwitch {}
            MSwitch { checked: true }
            MSwitch { width: 32; height: 16; enabled: false }
            MSwitch { text: "With a text"; checked: true }
        }

        Row {
            spacing: 12
            MComboBox {
                id: combo
                width: 140
                model: ["English", "Deutsch", "العربية", "日本語", "简体中文"]
                popupAlignment: Qt.AlignLeft
            }
            MComboBox { width: 140; model: ["Gamer 1", "Gamer 2"]; textAlignCenter: true }
        }

        MTextField { width: 260; placeholderText: "Type a file name" }
        MTextField { width: 260; text: "KX271K-evening" }

        Row {
            spacing: 12
            MProgressBar { anchors.verticalCenter: parent.verticalCenter; value: 0.4 }
            MBusyIndicator { count: 1 }
        }

        MScrollView {
            id: scrollView
            width: parent.width
            height: 110
            MText {
                width: parent.width
                font.pixelSize: 12
                text: "A scroll view with a text taller than the view, so its bar shows. "
                      + "The bar keeps beside the text and never covers it. ".repeat(8)
            }
        }

        MText {
            width: parent.width
            text: "MText 16 px, wrapped: " + Qt.locale().nativeLanguageName
        }
    }
}
