import QtQuick
import Mccs

// The settings window's "Support List": the supported models by series, KX-X first. A model
// name without the letters-digits-letters shape belongs to neither.
Item {
    id: page

    readonly property var sections: [
        {name: "KX-X", series: Monidesk.MonitorSeries.X},
        {name: "KX-K", series: Monidesk.MonitorSeries.K}
    ]

    function modelsOf(series: int): var {
        const models = []
        const all = MCCSMonitorManager.supportModelList
        for (let i = 0; i < all.length; ++i) {
            const info = Monidesk.resolveModelInfo(all[i])
            if (info && info.series === series)
                models.push(all[i])
        }
        return models
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: flick.width
            spacing: 14

            Repeater {
                model: page.sections

                // qmllint disable unqualified
                delegate: Column {
                    id: section

                    required property var modelData
                    readonly property var models: page.modelsOf(section.modelData.series)

                    objectName: "section" + section.modelData.name
                    width: content.width
                    spacing: 8

                    MText {
                        objectName: "sectionTitle"
                        width: parent.width
                        text: "%1 %2".arg(section.modelData.name).arg(qsTr("series"))
                        font.pixelSize: 12
                    }

                    Rectangle {
                        width: parent.width
                        height: 1
                        color: MccsStyle.lineColor
                    }

                    Grid {
                        objectName: "modelGrid"
                        columns: 3
                        rowSpacing: 6
                        columnSpacing: 8

                        Repeater {
                            model: section.models

                            // The dash leads on the reading side: a right-to-left mark makes
                            // the line right-to-left, which the model name alone would not, and
                            // a left-to-right mark keeps a name's last "+" with the name.
                            delegate: MText {
                                required property string modelData
                                objectName: "modelText"
                                width: 86
                                text: Context.isRTLLayout ? "\u200f - " + modelData + "\u200e"
                                                          : " - " + modelData
                                font.pixelSize: 10
                                color: MccsStyle.settingsTextColor
                                wrapMode: Text.NoWrap
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }

            MText {
                objectName: "footnote"
                width: parent.width
                text: qsTr("*Auto Game Mode function only supports KX-X series models")
                font.pixelSize: 10
                color: MccsStyle.settingsTextColor
            }
        }
    }
}
