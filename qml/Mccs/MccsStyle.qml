pragma Singleton
import QtQuick

// The interface's shared colours and dialog sizes.
QtObject {
    // Accent: selected items, checked switches, hover text.
    readonly property color colorRed: "#ff0d58"
    readonly property color mainTextColor: "#9e9e9e"
    readonly property color settingsTitleTextColor: "#bdbdbe"
    readonly property color settingsTextColor: "#bcbcbc"
    readonly property color popupBgColor: "#232326"
    readonly property color popupBorderColor: "#9e9e9e"
    readonly property color buttonColor: "#2e2e31"
    // The darkest shade: the panels' and auto-game-mode windows' background, a hovered button.
    readonly property color panelBgColor: "#0d0f12"
    readonly property color buttonHoverColor: panelBgColor
    readonly property color buttonBorderColor: "#818181"
    // The ring around the control that has the keyboard focus; it must stand out from the
    // accent and from every background above.
    readonly property color focusColor: "#4fa3ff"
    readonly property color disabledTextColor: "#5c5c5d"
    // Placeholders and text that steps back (a file not pointed at, an empty list's note).
    readonly property color dimTextColor: "#595959"
    // The settings window's body.
    readonly property color settingsBodyColor: "#3c3c3c"
    // Separator lines and text-field borders.
    readonly property color lineColor: "#606060"
    // The highlighted item of a menu or list.
    readonly property color menuHighlightColor: "#3b3b3b"
    // A scroll bar's handle and a progress bar's track.
    readonly property color trackColor: "#505055"
    // The tiles of the auto-game-mode lists, the border of their add tile, and the layer over
    // a tile the pointer is on.
    readonly property color tileColor: "#333336"
    readonly property color tileBorderColor: "#3f3f42"
    readonly property color tileHoverLayerColor: Qt.rgba(0, 0, 0, 0.7)
    // The area of the auto-game-mode lists.
    readonly property color gameModeListBgColor: "#262626"
    // A row of the detected applications the pointer is on, and the bar below that list.
    readonly property color rowHoverColor: "#1f2126"
    readonly property color bottomBarColor: "#1a1c20"
    // What stands in for a program's missing icon.
    readonly property color iconPlaceholderColor: "#45454a"
    // The handle of a combo box list's scroll bar.
    readonly property color popupScrollHandleColor: "#424243"
    // A progress bar's done part.
    readonly property color progressColor: "#c8c8cd"
    // The text of the licence agreement and the consent.
    readonly property color documentTextColor: "#8c8c91"

    // The main window: the main screen, and below it, at a small gap, the auto-game-mode
    // panel when it shows.
    readonly property int mainWindowWidth: 378
    readonly property int mainScreenHeight: 558
    readonly property int gameModePanelGap: 4
    readonly property int gameModePanelHeight: 210

    readonly property int autoGameModeDialogWidth: 324
    readonly property int autoGameModeDialogHeight: 556
    readonly property int autoGameModeDialogTitleBarHeight: 45
}
