import QtQuick
import Qt.labs.folderlistmodel
import Mccs

// The Import tab: the setting files of the setting-files folder, the button that adds one and
// the link to where more are found. A double click, the Enter key or a row's eye asks for a
// preview, the Delete key or the row's menu for a deletion; setting files dropped on the list
// are handed on to be copied in.
Item {
    id: page

    // A monitor is selected: the list takes input.
    property bool hasMonitor: false
    // The monitors are free: the current row shows its preview icon.
    property bool monitorFree: false
    readonly property alias fileList: files
    readonly property alias folderList: folderModel

    // The folder's files were read again (a file added or deleted may be the one stored for
    // the slot).
    signal filesListed()
    signal previewRequested(string fileName, string how)
    signal deleteRequested(url fileUrl, string how)
    signal addClicked()
    // Setting files dropped on the list (their URLs).
    signal filesDropped(var urls)

    // Files dropped on the list: accepted only when each is a setting file.
    function acceptsDrop(urls: var): bool {
        if (!urls || urls.length === 0)
            return false
        for (const u of urls) {
            if (!String(u).endsWith("mccs"))
                return false
        }
        return true
    }

    FolderListModel {
        id: folderModel
        folder: Context.getDefaultSettingFilesPath()
        nameFilters: ["*.mccs"]
        showDirs: false
        showDotAndDotDot: false
        sortField: FolderListModel.Name
        sortCaseSensitive: false
        onStatusChanged: {
            if (folderModel.status === FolderListModel.Ready)
                page.filesListed()
        }
        onCountChanged: {
            if (folderModel.status === FolderListModel.Ready)
                page.filesListed()
        }
    }

    Rectangle {
        anchors.fill: files
        anchors.margins: -4
        radius: 6
        color: "transparent"
        border.width: dropArea.containsDrag ? 2 : 0
        border.color: MccsStyle.colorRed
    }

    ListView {
        id: files
        objectName: "fileList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomBar.top
        anchors.bottomMargin: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        enabled: page.hasMonitor
        // A stop for Tab only with files to choose from: an empty list could show no ring.
        activeFocusOnTab: files.count > 0
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        currentIndex: -1
        model: folderModel

        Keys.onReturnPressed: files.previewCurrent("keyboard")
        Keys.onEnterPressed: files.previewCurrent("keyboard")
        Keys.onDeletePressed: {
            if (files.currentIndex >= 0)
                page.deleteRequested(folderModel.get(files.currentIndex, "fileUrl"), "keyboard")
        }

        function previewCurrent(how: string) {
            if (files.currentIndex >= 0)
                page.previewRequested(String(folderModel.get(files.currentIndex, "fileName")), how)
        }

        // qmllint disable unqualified
        // (Qt 6.4's qmllint does not see the ids of the file from inside a delegate.)
        delegate: Item {
            id: fileRow
            required property int index
            required property string fileName
            required property url fileUrl
            readonly property bool current: files.currentIndex === fileRow.index

            objectName: "fileRow" + fileRow.index
            width: ListView.view.width
            height: 30

            MText {
                anchors.left: parent.left
                anchors.leftMargin: 6
                anchors.right: previewArea.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: Context.urlFileName(fileRow.fileUrl, false)
                font.pixelSize: 14
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                color: fileRow.current ? MccsStyle.colorRed : (rowMouse.containsMouse ? "white" : MccsStyle.dimTextColor)
            }

            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: (mouse) => {
                    if (mouse.button === Qt.RightButton) {
                        fileMenu.fileUrl = fileRow.fileUrl
                        fileMenu.popup(rowMouse, mouse.x, mouse.y)
                        return
                    }
                    files.currentIndex = fileRow.index
                    files.forceActiveFocus(Qt.MouseFocusReason)
                }
                onDoubleClicked: (mouse) => {
                    if (mouse.button === Qt.LeftButton)
                        page.previewRequested(fileRow.fileName, "double_click")
                }
            }

            // The preview icon at the row's end: drawn on the current row, answering on
            // every row.
            Item {
                id: previewArea
                objectName: "previewArea"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 19
                height: 15

                Image {
                    anchors.fill: parent
                    sourceSize.width: 38
                    sourceSize.height: 30
                    visible: fileRow.current && page.monitorFree
                    source: previewMouse.containsMouse ? "qrc:/image/mode_preview_hover.svg"
                                                       : "qrc:/image/mode_preview_nor.svg"
                }

                MouseArea {
                    id: previewMouse
                    anchors.fill: parent
                    anchors.margins: -4
                    hoverEnabled: true
                    onClicked: page.previewRequested(fileRow.fileName, "eye")
                }
            }

            MFocusRing {
                anchors.margins: 1
                ringRadius: 3
                shown: files.activeFocus && fileRow.current
            }
        }
        // qmllint enable unqualified

        MText {
            objectName: "emptyText"
            anchors.centerIn: parent
            width: parent.width - 20
            visible: folderModel.count === 0
            text: qsTr("No imported settings")
            font.pixelSize: 14
            color: MccsStyle.dimTextColor
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // The list's focus before a file is current (Tab brought it there): around the whole list,
    // on the list itself rather than its moving content.
    MFocusRing {
        parent: files
        anchors.margins: 0
        ringRadius: 3
        shown: files.activeFocus && files.currentIndex < 0
    }

    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: files
        onEntered: (drag) => {
            if (!page.acceptsDrop(drag.urls))
                drag.accepted = false
        }
        onDropped: (drop) => {
            if (!page.acceptsDrop(drop.urls))
                return
            page.filesDropped(drop.urls)
            drop.acceptProposedAction()
        }
    }

    MFileMenu {
        id: fileMenu
        onDeleteClicked: (fileUrl) => page.deleteRequested(fileUrl, "right_click")
    }

    Item {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 28

        MImageButton {
            objectName: "addButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            source: hovered ? "qrc:/image/add_hover.svg" : "qrc:/image/add_nor.svg"
            Accessible.name: qsTr("Add a setting file")
            onClicked: page.addClicked()
        }

        MImageButton {
            id: downloadLocationButton
            objectName: "downloadLocationButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            source: hovered ? "qrc:/image/download_location_hover.svg" : "qrc:/image/download_location_nor.svg"
            Accessible.name: qsTr("Where to get setting files")
            // The product's help page, where the options name one.
            readonly property string helpUrl: MDialogController.helpUrl()
            visible: downloadLocationButton.helpUrl !== ""
            onClicked: {
                MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_PROFILE_DOWNLOAD)
                Qt.openUrlExternally(downloadLocationButton.helpUrl)
            }
        }
    }
}
