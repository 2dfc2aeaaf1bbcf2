import QtQuick
import Mccs

// The splash window: the logo above the product name on black; it closes itself 3000 ms
// after it is created.
MWindow {
    id: splash

    designedWidth: 377
    designedHeight: 557
    radius: 20
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.SplashScreen | Qt.WindowStaysOnTopHint

    // The context's clock times it (not a Timer), so it follows the program's clock.
    Component.onCompleted: Context.postLater(splash, 3000, () => splash.close())

    Rectangle {
        anchors.fill: parent
        radius: splash.radius
        color: "black"

        Column {
            anchors.centerIn: parent
            spacing: 16

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 100
                height: 100
                sourceSize.width: 200
                sourceSize.height: 200
                source: "qrc:/image/splashscreen_logo.png"
            }

            MText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Prismlane")
                font.pixelSize: 20
                wrapMode: Text.NoWrap
            }
        }
    }
}
