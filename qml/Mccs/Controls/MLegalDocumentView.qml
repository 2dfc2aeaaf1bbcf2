import QtQuick
import Mccs

// A legal document in a scroll view: rich text, 12 px grey, links open in the browser (their
// colour is the document's own: rich text ignores linkColor). The text starts at the far side
// in right-to-left layouts.
//
// Keys: after the view itself, Tab reaches each link of the text in turn (a stand-in over it
// takes the focus, shows a ring around the link's text and scrolls it into view); Return,
// Enter or Space opens it.
MScrollView {
    id: view

    property string text

    // Scrolls as little as shows the rectangle r of the text, with a little room around it.
    function reveal(r: rect) {
        const bar = view.scrollBar
        const height = view.contentHeight
        if (height <= 0)
            return
        const top = bar.position * height
        const visible = bar.size * height
        const from = r.y - 4
        const to = r.y + r.height + 4
        if (from < top)
            bar.position = Math.max(0, from / height)
        else if (to > top + visible)
            bar.position = Math.min(1 - bar.size, (to - visible) / height)
    }

    // Read-only and out of the focus chain: a text that can tell where its links lie.
    TextEdit {
        id: document
        objectName: "documentText"
        width: view.availableWidth
        text: view.text
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: false
        activeFocusOnPress: false
        font.pixelSize: 12
        font.family: Context.displayLanguage === "ru" ? "Noto Sans" : "Microsoft JhengHei"
        color: MccsStyle.documentTextColor
        horizontalAlignment: TextEdit.AlignLeft
        onLinkActivated: (link) => Qt.openUrlExternally(link)

        HoverHandler {
            cursorShape: document.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }

        MCCSDocumentLinks {
            id: links
            document: document.textDocument
        }

        Repeater {
            model: links.links

            // qmllint disable unqualified
            delegate: Item {
                id: link

                required property var modelData
                required property int index
                readonly property string href: link.modelData.href
                readonly property rect bounds: link.modelData.bounds

                objectName: "link"
                x: link.bounds.x
                y: link.bounds.y
                width: link.bounds.width
                height: link.bounds.height
                activeFocusOnTab: true
                Keys.onReturnPressed: Qt.openUrlExternally(link.href)
                Keys.onEnterPressed: Qt.openUrlExternally(link.href)
                Keys.onSpacePressed: Qt.openUrlExternally(link.href)
                // The view is a focus scope, which would hand the focus on to the link that
                // had it last: the view itself has it when Tab or Shift+Tab comes to it.
                Keys.onBacktabPressed: (event) => {
                    if (link.index !== 0) {
                        event.accepted = false
                        return
                    }
                    link.focus = false
                    Monidesk.focusAsByTab(view)
                }
                onActiveFocusChanged: {
                    if (link.activeFocus)
                        view.reveal(link.bounds)
                    else if (!view.activeFocus)
                        link.focus = false
                }

                // A ring around each line of the link's text, within the text's width (the view
                // clips what lies beyond).
                Repeater {
                    model: link.modelData.rects

                    Rectangle {
                        required property rect modelData
                        readonly property real from: Math.max(0, modelData.x - 2)
                        readonly property real to: Math.min(document.width, modelData.x + modelData.width + 2)

                        x: from - link.bounds.x
                        y: modelData.y - link.bounds.y
                        width: to - from
                        height: modelData.height
                        radius: 3
                        color: "transparent"
                        border.width: 2
                        border.color: MccsStyle.focusColor
                        visible: link.activeFocus
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
