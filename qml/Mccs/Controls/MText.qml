import QtQuick
import Mccs

// The interface's text: 16 px white, wrapped, vertically centred, in the interface font
// ("Noto Sans" for Russian). Left-aligned by default, which mirrors to the right in
// right-to-left layouts.
Text {
    color: "white"
    font.pixelSize: 16
    font.family: Context.displayLanguage === "ru" ? "Noto Sans" : "Microsoft JhengHei"
    wrapMode: Text.Wrap
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignLeft
}
