import QtQuick
import QtQuick.Templates as T
import Mccs
import VmProgram

// "Add Application Sync": the detected games and other applications; one not yet linked for
// the monitor's model opens the colour-mode window. "More Applications" picks a program file.
// The two category tabs are one stop for Tab, at the current one: the arrow keys move between
// them, and Return or Space chooses one.
MGameModeWindow {
    id: dialog

    property int currentMonitorIndex: -1
    property bool isGameAppList: true
    // The tab shown: "game" or "tool".
    property string currentType: dialog.isGameAppList ? "game" : "tool"
    readonly property var applications: dialog.currentType === "game" ? VmProgramContext.gameApps
                                                                      : VmProgramContext.toolApps

    titleText: qsTr("Add Application Sync")
    initialFocusItem: dialog.tabButton(dialog.currentType)

    function tabButton(type: string): Item {
        if (tabRepeater.count < 2)
            return null
        return tabRepeater.itemAt(type === "game" ? 0 : 1) as Item
    }

    function applicationClicked(app: VmAppSetting) {
        // A linked application cannot be added a second time.
        if (app.hasSelected)
            return
        MDialogController.openDialog(MDialogController.TypeGameModeColorModeDialog, {
            currentMonitorIndex: dialog.currentMonitorIndex,
            type: Monidesk.ColorModeDialogType.Create,
            selectedItem: app,
            appType: dialog.currentType
        })
    }

    // Return or Space on the list.
    function currentClicked() {
        if (appList.currentIndex >= 0 && appList.currentIndex < dialog.applications.length)
            dialog.applicationClicked(dialog.applications[appList.currentIndex])
    }

    function moreApplications() {
        const fileDialog = MDialogController.selectExeFileDialog
        fileDialog.isNewApp = true
        fileDialog.appType = dialog.currentType
        MDialogController.openDialog(MDialogController.TypeSelectExeFileDialog, {parentWindow: dialog})
    }

    Row {
        id: tabs
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4

        MArrowKeys {
            id: arrows
            mirrored: Context.isRTLLayout
        }

        Repeater {
            id: tabRepeater
            model: [{type: "game", text: qsTr("Game Applications")},
                    {type: "tool", text: qsTr("Other Applications")}]

            // qmllint disable unqualified
            // A category tab.
            delegate: T.AbstractButton {
                id: tab

                required property var modelData
                required property int index
                readonly property bool current: dialog.currentType === tab.modelData.type

                objectName: tab.modelData.type + "Tab"
                width: 145
                height: 40
                hoverEnabled: true
                focusPolicy: tab.current ? Qt.StrongFocus : Qt.ClickFocus
                text: tab.modelData.text
                Keys.onReturnPressed: tab.clicked()
                Keys.onEnterPressed: tab.clicked()
                Keys.onPressed: (event) => arrows.move(event, tab.index, tabRepeater)
                onClicked: dialog.currentType = tab.modelData.type

                background: Image {
                    source: tab.current ? "qrc:/image/agm_tab_sel.svg" : "qrc:/image/agm_tab_nor.svg"
                    sourceSize.width: 145
                    sourceSize.height: 40

                    MFocusRing {
                        anchors.margins: 0
                        shown: tab.visualFocus
                        ringRadius: 4
                    }
                }

                contentItem: MText {
                    leftPadding: 6
                    rightPadding: 6
                    text: tab.text
                    font.pixelSize: 12
                    horizontalAlignment: Text.AlignHCenter
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: tab.current || tab.hovered ? MccsStyle.colorRed : MccsStyle.settingsTextColor
                }
            }
            // qmllint enable unqualified
        }
    }

    ListView {
        id: appList
        objectName: "appList"
        anchors.top: tabs.bottom
        anchors.topMargin: 14
        anchors.bottom: moreButton.top
        anchors.bottomMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 18
        anchors.rightMargin: 10
        clip: true
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        model: dialog.applications
        keyNavigationEnabled: true
        // A stop for Tab only with applications to choose from: an empty list could show no
        // ring.
        activeFocusOnTab: appList.count > 0
        highlightFollowsCurrentItem: true
        Keys.onReturnPressed: dialog.currentClicked()
        Keys.onEnterPressed: dialog.currentClicked()
        Keys.onSpacePressed: dialog.currentClicked()

        T.ScrollBar.vertical: MScrollBar {
            policy: appList.contentHeight > appList.height ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
        }

        // qmllint disable unqualified
        // An application of the list.
        delegate: T.AbstractButton {
            id: row

            required property VmAppSetting modelData
            required property int index

            objectName: "appRow"
            width: ListView.view ? ListView.view.width - 10 : 0
            height: 32
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            onClicked: {
                appList.currentIndex = row.index
                dialog.applicationClicked(row.modelData)
            }

            background: Rectangle {
                radius: 4
                color: row.hovered && !row.modelData.hasSelected ? MccsStyle.rowHoverColor : "transparent"

                MFocusRing {
                    anchors.margins: 0
                    shown: appList.activeFocus && appList.currentIndex === row.index
                    ringRadius: 2
                }
            }

            Item {
                anchors.fill: parent

                MAppIcon {
                    id: icon
                    objectName: "icon"
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    source: row.modelData.icon
                    name: row.modelData.displayName
                }

                MText {
                    objectName: "name"
                    anchors.left: icon.right
                    anchors.leftMargin: 12
                    anchors.right: mark.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.displayName
                    font.pixelSize: 12
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    color: row.hovered && !row.modelData.hasSelected ? MccsStyle.colorRed : MccsStyle.settingsTextColor
                }

                Image {
                    id: mark
                    objectName: "linkedMark"
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize.width: 16
                    sourceSize.height: 16
                    visible: row.modelData.hasSelected
                    source: "qrc:/image/check_circled.svg"
                }
            }
        }
        // qmllint enable unqualified
    }

    // The bottom bar.
    T.AbstractButton {
        id: moreButton
        objectName: "moreButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 1
        anchors.horizontalCenter: parent.horizontalCenter
        width: MccsStyle.autoGameModeDialogWidth - 2
        height: 44
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        text: qsTr("More Applications")
        Keys.onReturnPressed: moreButton.clicked()
        Keys.onEnterPressed: moreButton.clicked()
        onClicked: dialog.moreApplications()

        background: Rectangle {
            color: MccsStyle.bottomBarColor
            radius: dialog.radius

            // Only the lower corners are round.
            Rectangle {
                width: parent.width
                height: dialog.radius
                color: parent.color
            }

            Rectangle {
                width: parent.width
                height: 1
                color: MccsStyle.buttonColor
            }

            MFocusRing {
                anchors.margins: 2
                shown: moreButton.visualFocus
            }
        }

        contentItem: MText {
            text: moreButton.text
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            color: moreButton.hovered ? MccsStyle.colorRed : "white"
        }
    }
}
