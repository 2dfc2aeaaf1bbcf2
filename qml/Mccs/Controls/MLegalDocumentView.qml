import QtQuick
import Mccs

// A legal document in a scroll view: rich text, 12 px grey, links open in the browser (their
// colour is the document's own: rich text ignores linkColor). The text starts at the far side
// in right-to-left layouts.
MScrollView {
    id: view

    property string text

    Text {
        id: document
        objectName: "documentText"
        width: view.availableWidth
        text: view.text
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        font.family: Context.displayLanguage === "ru" ? "Noto Sans" : "Microsoft JhengHei"
        color: "#8c8c91"
        horizontalAlignment: Text.AlignLeft
        onLinkActivated: (link) => Qt.openUrlExternally(link)

        HoverHandler {
            cursorShape: document.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
