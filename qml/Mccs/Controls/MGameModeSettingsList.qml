import QtQuick
import QtQuick.Templates as T
import Mccs
import VmProgram

// The two grids of linked applications of the monitor's model: games, then the other
// applications. The first tile of each adds one; in edit mode every tile carries an unlink
// button. A tile whose program file is gone shows the link-break mark, which reconnects it.
Item {
    id: list

    property int currentMonitorIndex: -1
    property bool isEditMode: false
    readonly property string modelName: MCCSMonitorManager.modelName(list.currentMonitorIndex)
    readonly property var gameEntries: list.entriesOf(Context.gameAppSettings, list.modelName)
    readonly property var toolEntries: list.entriesOf(Context.toolAppSettings, list.modelName)
    readonly property bool othersPaused: Monidesk.focusMode && Context.isGameRunning

    // The entries of a list that belong to the model.
    function entriesOf(entries: var, model: string): var {
        const shown = []
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].monitorModel === model)
                shown.push(entries[i])
        }
        return shown
    }

    function addApplication(isGame: bool) {
        list.isEditMode = false
        MDialogController.openDialog(MDialogController.TypeGameModeInstalledAppsDialog,
                                     {currentMonitorIndex: list.currentMonitorIndex, isGameAppList: isGame})
    }

    function confirmDelete(entry: VmAppSetting) {
        MDialogController.openDialog(MDialogController.TypeDeleteAppSettingConfirmDialog, {
            executable: entry.executable,
            modelName: entry.monitorModel,
            fileName: entry.fileName,
            appType: entry.appType
        })
    }

    function reconnect(entry: VmAppSetting) {
        MDialogController.openDialog(MDialogController.TypeReconnectAppDialog, {oldAppSetting: entry})
    }

    function editColorMode(entry: VmAppSetting) {
        MDialogController.openDialog(MDialogController.TypeGameModeColorModeDialog, {
            currentMonitorIndex: list.currentMonitorIndex,
            type: Monidesk.ColorModeDialogType.Edit,
            selectedItem: entry,
            appType: entry.appType
        })
    }

    // A left click (or Space) on a tile outside edit mode.
    function tileClicked(entry: VmAppSetting) {
        if (list.isEditMode)
            return
        if (entry.appExist)
            list.editColorMode(entry)
        else if (entry.appType !== "game")
            list.reconnect(entry)
    }

    Connections {
        target: MDialogController
        function onCancelAppEditMode() {
            list.isEditMode = false
        }
    }

    Rectangle {
        anchors.fill: parent
        color: MccsStyle.gameModeListBgColor
    }

    // A tap on free space leaves edit mode.
    MouseArea {
        anchors.fill: parent
        onClicked: list.isEditMode = false
    }

    MScrollView {
        id: view
        objectName: "listView"
        anchors.fill: parent
        anchors.topMargin: 10
        anchors.bottomMargin: 6
        focusPolicy: Qt.NoFocus

        // The sections over a tap area as tall as the view: the view's flickable takes the
        // clicks on its free space, which must still leave edit mode.
        Item {
            width: view.availableWidth
            implicitHeight: Math.max(sections.implicitHeight, view.availableHeight)

        MouseArea {
            objectName: "freeSpace"
            anchors.fill: parent
            onClicked: list.isEditMode = false
        }

        Column {
            id: sections
            width: view.availableWidth
            spacing: 18

            Repeater {
                model: [true, false]

                // qmllint disable unqualified
                // One section: its title with the edit button, and the grid.
                delegate: Column {
                    id: section

                    required property bool modelData
                    readonly property bool isGame: section.modelData
                    readonly property var entries: section.isGame ? list.gameEntries : list.toolEntries

                    objectName: section.isGame ? "gameSection" : "toolSection"
                    width: view.availableWidth
                    spacing: 10

                    Item {
                        width: parent.width
                        height: Math.max(20, sectionTitle.implicitHeight)

                        MText {
                            id: sectionTitle
                            objectName: "sectionTitle"
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.right: editButton.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: section.isGame ? qsTr("Game Applications Sync")
                                  : (list.othersPaused ? "%1 (%2)".arg(qsTr("Other Applications Sync")).arg(qsTr("Paused"))
                                                       : qsTr("Other Applications Sync"))
                            font.pixelSize: 12
                            font.bold: true
                        }

                        MImageButton {
                            id: editButton
                            objectName: "editButton"
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            source: "qrc:/image/agm_edit.svg"
                            opacity: list.isEditMode || editButton.hovered ? 1.0 : 0.7
                            onClicked: {
                                list.isEditMode = !list.isEditMode
                                if (section.isGame)
                                    MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_GAME_MODE_EDIT, "",
                                                                       {[MCCSDataCollection.CD_MODEL_1]: list.modelName})
                            }
                        }
                    }

                    Grid {
                        objectName: "grid"
                        // Three columns wide however many tiles there are, so the sections line up.
                        x: Math.round((parent.width - width) / 2)
                        width: 3 * 80 + 2 * 15
                        columns: 3
                        spacing: 15

                        T.AbstractButton {
                            id: addTile
                            objectName: "addTile"
                            width: 80
                            height: 80
                            hoverEnabled: true
                            focusPolicy: Qt.StrongFocus
                            Keys.onReturnPressed: addTile.clicked()
                            Keys.onEnterPressed: addTile.clicked()
                            onClicked: list.addApplication(section.isGame)

                            background: Rectangle {
                                radius: 6
                                color: MccsStyle.tileColor
                                border.width: 1
                                border.color: addTile.hovered ? MccsStyle.colorRed : MccsStyle.tileBorderColor

                                MFocusRing {
                                    shown: addTile.visualFocus
                                }
                            }
                            contentItem: Item {
                                Image {
                                    anchors.centerIn: parent
                                    width: 26
                                    height: 26
                                    sourceSize.width: 26
                                    sourceSize.height: 26
                                    source: "qrc:/image/agm_add.svg"
                                }
                            }
                        }

                        // Beside the add tile while the section has no entry.
                        MText {
                            objectName: "emptyHint"
                            visible: section.entries.length === 0
                            width: 80 * 2 + 15
                            height: 80
                            text: qsTr("Click to add sync applications and color modes")
                            font.pixelSize: 11
                            color: MccsStyle.mainTextColor
                        }

                        Repeater {
                            model: section.entries

                            // One linked application.
                            delegate: T.AbstractButton {
                                id: tile

                                required property VmAppSetting modelData
                                readonly property VmAppSetting entry: tile.modelData
                                readonly property bool showsMode: tile.hovered && !list.isEditMode

                                objectName: "tile"
                                width: 80
                                height: 80
                                hoverEnabled: true
                                focusPolicy: Qt.StrongFocus
                                Keys.onReturnPressed: tile.clicked()
                                Keys.onEnterPressed: tile.clicked()
                                // The keyboard's ways to unlink.
                                Keys.onMenuPressed: tileMenu.openFor(tile.entry, tile, tile.width / 2, tile.height / 2)
                                Keys.onDeletePressed: list.confirmDelete(tile.entry)
                                onClicked: list.tileClicked(tile.entry)

                                TapHandler {
                                    acceptedButtons: Qt.RightButton
                                    onTapped: (eventPoint) => tileMenu.openFor(tile.entry, tile, eventPoint.position.x,
                                                                               eventPoint.position.y)
                                }

                                background: Rectangle {
                                    radius: 6
                                    color: MccsStyle.tileColor

                                    MFocusRing {
                                        shown: tile.visualFocus
                                    }
                                }

                                contentItem: Item {
                                    MAppIcon {
                                        objectName: "icon"
                                        anchors.centerIn: parent
                                        width: 64
                                        height: 64
                                        source: tile.entry.icon
                                        name: tile.entry.displayName
                                    }

                                    Rectangle {
                                        objectName: "hoverLayer"
                                        anchors.fill: parent
                                        visible: tile.showsMode
                                        radius: 6
                                        color: MccsStyle.tileHoverLayerColor
                                        border.width: 1
                                        border.color: MccsStyle.colorRed

                                        MText {
                                            objectName: "modeName"
                                            anchors.fill: parent
                                            anchors.margins: 4
                                            visible: tile.entry.appExist
                                            text: Monidesk.printColorModeName(MCCSMonitorManager.colorModeNameMapping(tile.entry.colorMode))
                                            font.pixelSize: 12
                                            horizontalAlignment: Text.AlignHCenter
                                        }
                                    }

                                    MImageButton {
                                        objectName: "reconnectButton"
                                        anchors.centerIn: parent
                                        width: 30
                                        height: 20
                                        visible: !tile.entry.appExist
                                        fillMode: Image.Stretch
                                        source: "qrc:/image/link_break.svg"
                                        onClicked: list.reconnect(tile.entry)
                                    }
                                }

                                MImageButton {
                                    objectName: "unlinkButton"
                                    anchors.top: parent.top
                                    anchors.right: parent.right
                                    anchors.topMargin: -4
                                    anchors.rightMargin: -4
                                    width: 32
                                    height: 32
                                    visible: list.isEditMode
                                    source: hovered ? "qrc:/image/link_del_hover.svg" : "qrc:/image/link_del_nor.svg"
                                    onClicked: list.confirmDelete(tile.entry)
                                }
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
        }
    }

    // The small menu of a right click on a tile.
    T.Popup {
        id: tileMenu
        objectName: "tileMenu"

        property VmAppSetting entry: null

        function openFor(entry: VmAppSetting, item: Item, x: real, y: real) {
            tileMenu.entry = entry
            tileMenu.parent = item
            tileMenu.x = x
            tileMenu.y = y
            tileMenu.open()
            deleteItem.forceActiveFocus(Qt.PopupFocusReason)
        }

        padding: 4
        focus: true
        implicitWidth: deleteItem.implicitWidth + 8
        implicitHeight: deleteItem.implicitHeight + 8

        T.AbstractButton {
            id: deleteItem
            objectName: "deleteItem"
            implicitWidth: Math.max(132, implicitContentWidth)
            implicitHeight: 26
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            text: qsTr("Delete sync settings")
            Keys.onReturnPressed: deleteItem.clicked()
            Keys.onEnterPressed: deleteItem.clicked()
            onClicked: {
                tileMenu.close()
                if (tileMenu.entry)
                    list.confirmDelete(tileMenu.entry)
            }
            contentItem: MText {
                leftPadding: 12
                rightPadding: 12
                text: deleteItem.text
                font.pixelSize: 12
                wrapMode: Text.NoWrap
                color: deleteItem.hovered || deleteItem.visualFocus ? MccsStyle.colorRed : MccsStyle.settingsTextColor
            }
            background: Rectangle {
                radius: 3
                color: deleteItem.hovered || deleteItem.visualFocus ? MccsStyle.menuHighlightColor : "transparent"
            }
        }

        background: Rectangle {
            color: MccsStyle.popupBgColor
            border.width: 1
            border.color: MccsStyle.popupBorderColor
            radius: 6
        }
    }
}
