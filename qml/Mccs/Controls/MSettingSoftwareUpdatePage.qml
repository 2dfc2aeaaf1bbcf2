import QtQuick
import Mccs

// The settings window's "Software Update": the version (with "_staging" on the staging
// servers), the update checker's message, the check button and the product description. An
// installation without an update server says so instead of the message, and offers no check.
Item {
    id: page

    // The update checker's message; hidden while empty.
    property string checkingText
    // Whether an update server is set up for this installation.
    property bool updatesSetUp: true
    property string version: Context.getSWVersion()
    readonly property bool isStaging: String(Context.env("server.location", "")).endsWith("staging")

    signal tryCheckAppUpdate()

    Column {
        id: header
        anchors.top: parent.top
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        // Shown in English in every language.
        MText {
            objectName: "versionText"
            width: parent.width
            text: "Version: %1%2".arg(page.version).arg(page.isStaging ? "_staging" : "")
            font.pixelSize: 12
            color: MccsStyle.settingsTextColor
        }

        MText {
            objectName: "checkingText"
            width: parent.width
            visible: page.updatesSetUp && page.checkingText !== ""
            text: page.checkingText
            font.pixelSize: 10
            color: MccsStyle.colorRed
        }

        MText {
            objectName: "notSetUpText"
            width: parent.width
            visible: !page.updatesSetUp
            text: qsTr("Updates are not set up for this installation.")
            font.pixelSize: 10
            color: MccsStyle.settingsTextColor
        }

        MButton {
            objectName: "checkUpdateButton"
            width: Math.max(120, implicitContentWidth + 16)
            height: 27
            enabled: page.updatesSetUp
            text: qsTr("Check Update")
            onClicked: page.tryCheckAppUpdate()
        }
    }

    Rectangle {
        id: line
        anchors.top: header.bottom
        anchors.topMargin: 14
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: 1
        color: MccsStyle.lineColor
    }

    MScrollView {
        objectName: "descriptionView"
        anchors.top: line.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: 320 + leftPadding + rightPadding

        MText {
            objectName: "description"
            width: 320
            font.pixelSize: 12
            color: MccsStyle.settingsTextColor
            text: qsTr("Prismlane™: Share your KX monitor settings by sending them as a profile via our proprietary software. This software not only allows you to download KX monitor settings from others but also features the Auto Game Mode, which automatically switches color modes based on screen content. This saves you the hassle of manual setting adjustments. The software is free to download and does not require installation.")
                  + "\n\n" + qsTr("*Color consistency may vary due to native color variation between different models, and different units within the same model.")
                  + "\n\n" + qsTr("*The Auto Game Mode feature may not be compatible with some applications or third-party gaming platforms due to differences in their startup and execution mechanisms.")
                  + "\n\n" + qsTr("We want to share our profiles for different games with players. Torvik will continue to release display settings for new game titles. Stay tuned to our social media and official website!")
        }
    }
}
