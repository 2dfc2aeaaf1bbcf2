import QtQuick
import QtQuick.Templates as T
import Mccs

// The settings window: a title bar, the tab list on one side and the page of the current tab
// on the other. A page exists only while its tab is current. "User Manual" is no page: it
// opens the support site in the browser, and is not offered where the options name none. What
// the pages ask for (auto start, the restart question, the log export, the update check) goes
// through the dialog controller. The tab list is one stop for Tab, at the current tab: the
// arrow keys move among the tabs, and Return or Space chooses one.
MWindow {
    id: window

    // The tab shown (MDialogController.TabType).
    property int tabIndex: MDialogController.TabSettings
    readonly property Item page: pageLoader.item as Item

    title: qsTr("Settings")
    designedWidth: 500
    designedHeight: 360
    titleBarItem: titleBar
    transientParent: Context.window
    initialFocusItem: tabList.currentButton

    // The support site, read when the window opens.
    readonly property string manualUrl: MDialogController.supportUrl()
    // "User Manual" only where there is a site to open.
    // qmllint disable type
    // (Qt 6.4's qmllint takes a JavaScript array for a QVariantList without array methods.)
    readonly property var tabs: [
        {tab: MDialogController.TabSettings, text: qsTr("Basic Settings")},
        {tab: MDialogController.TabUpdate, text: qsTr("Software Update")},
        {tab: MDialogController.TabAnnouncements, text: qsTr("Announcements")},
        {tab: MDialogController.TabSupportList, text: qsTr("Support List")},
        {tab: MDialogController.TabUserManual, text: qsTr("User Manual")}
    ].filter((entry) => entry.tab !== MDialogController.TabUserManual || window.manualUrl !== "")
    // qmllint enable type

    function chooseTab(tab: int) {
        if (tab === MDialogController.TabUserManual) {
            if (window.manualUrl !== "")
                Qt.openUrlExternally(window.manualUrl)
            return
        }
        window.tabIndex = tab
    }

    // The close button (and Escape): the main window comes back to the front.
    function closeWindow() {
        window.close()
        const main = Context.window
        if (main && main.visible) {
            main.raise()
            main.requestActivate()
        }
    }

    function autoLaunchChanged(enabled: bool) {
        const dashes = "-".repeat(48)
        console.info(dashes)
        Context.printAutoStartReg()
        console.info("[DEBUG] autoStartEnabled is set to", enabled)
        Context.autoStartEnabled = enabled
        Context.printAutoStartReg()
        console.info(dashes)
    }

    Rectangle {
        id: frame
        width: 500
        height: 360
        radius: window.radius
        color: MccsStyle.popupBgColor

        // The body below the title bar, with the frame's rounded lower corners.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 46
            radius: window.radius
            color: MccsStyle.settingsBodyColor

            Rectangle {
                width: parent.width
                height: window.radius
                color: parent.color
            }
        }
    }

    // Title bar: dragging moves the window. It stays at the top where the window is cut short.
    Item {
        id: titleBar
        objectName: "titleBar"
        z: 1
        width: 500
        height: 46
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
                color: MccsStyle.popupBgColor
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
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: window.title
            font.pixelSize: 14
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }

        MImageButton {
            id: closeButton
            objectName: "closeButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            source: hovered ? "qrc:/image/close_hover.svg" : "qrc:/image/close_nor.svg"
            onClicked: window.closeWindow()
        }
    }

    Column {
        id: tabList
        objectName: "tabList"

        readonly property Item currentButton: tabList.buttonAt(window.tabIndex)

        function buttonAt(index: int): Item {
            if (tabRepeater.count === 0)
                return null
            return tabRepeater.itemAt(Math.min(index, tabRepeater.count - 1)) as Item
        }

        anchors.left: parent.left
        y: 55
        width: 146

        MArrowKeys {
            id: arrows
            columns: 1
            mirrored: Context.isRTLLayout
        }

        Repeater {
            id: tabRepeater
            model: window.tabs

            // qmllint disable unqualified
            delegate: T.AbstractButton {
                id: tabButton

                required property var modelData
                required property int index
                readonly property bool current: window.tabIndex === tabButton.modelData.tab

                objectName: "tab" + tabButton.modelData.tab
                width: 146
                height: 36
                hoverEnabled: true
                focusPolicy: tabButton.current ? Qt.StrongFocus : Qt.ClickFocus
                text: tabButton.modelData.text
                Keys.onReturnPressed: tabButton.clicked()
                Keys.onEnterPressed: tabButton.clicked()
                Keys.onPressed: (event) => arrows.move(event, tabButton.index, tabRepeater)
                onClicked: window.chooseTab(tabButton.modelData.tab)

                background: Rectangle {
                    color: tabButton.current ? MccsStyle.buttonColor : "transparent"

                    MFocusRing {
                        anchors.margins: 2
                        shown: tabButton.visualFocus
                        ringRadius: 2
                    }
                }

                contentItem: MText {
                    leftPadding: Context.isRTLLayout ? 8 : 16
                    rightPadding: Context.isRTLLayout ? 16 : 8
                    text: tabButton.text
                    font.pixelSize: 12
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: tabButton.current ? MccsStyle.colorRed : MccsStyle.settingsTextColor
                }
            }
            // qmllint enable unqualified
        }
    }

    // Between tab list and page.
    Rectangle {
        anchors.left: parent.left
        anchors.leftMargin: 146
        y: 55
        width: 1
        height: 296
        color: MccsStyle.lineColor
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors.left: parent.left
        anchors.leftMargin: 147
        y: 46
        width: 500 - 147
        height: 360 - 46
        sourceComponent: {
            switch (window.tabIndex) {
            case MDialogController.TabUpdate: return updatePage
            case MDialogController.TabAnnouncements: return announcementPage
            case MDialogController.TabSupportList: return supportListPage
            default: return basicPage
            }
        }
    }

    Component {
        id: basicPage

        MSettingBasicPage {
            onAboutToAutoLaunch: (enabled) => window.autoLaunchChanged(enabled)
            onAboutToChangedLanguage: MDialogController.openDialog(MDialogController.TypeLanguageHintDialog)
            onHelpClicked: MDialogController.openDialog(MDialogController.TypeExportLogDialog)
        }
    }

    Component {
        id: updatePage

        MSettingSoftwareUpdatePage {
            checkingText: MDialogController.updatedMessage
            updatesSetUp: MDialogController.isUpdateSetUp()
            onTryCheckAppUpdate: MDialogController.tryCheckOTAUpdate()
        }
    }

    Component {
        id: announcementPage

        MSettingAnnouncementPage {
            vmGdprContext: MDialogController.vmGdprContext
        }
    }

    Component {
        id: supportListPage

        MSettingSupportListPage {}
    }
}
