import QtQuick
import QtQuick.Templates as T
import Mccs

// The settings window's "Basic Settings": one row per setting, each writing its setting at
// once. Auto start, the language and "Technical Support" also go out as signals, which the
// settings window hands on (auto start, the restart question, the log export). Switches act
// only on the user's clicks; the language box only on a change of its entry after it was
// first filled, so setting the rows from the settings store sends nothing.
Item {
    id: page

    enum ItemType {
        ItemUpdateNotify = 0,
        ItemAutoLaunch = 1,
        ItemAutoLaunchHide = 2,
        ItemGameModeEnable = 3,
        ItemGameModeWindow = 4,
        ItemLanguage = 5,
        ItemHelp = 6
    }

    enum ItemControl {
        ControlSwitch = 0,
        ControlCombobox = 1,
        ControlButton = 2
    }

    // The interface languages: the name shown (each in its own language) and the symbol stored.
    // The build takes its list of translations from here, an entry a line.
    readonly property var languages: [
        {name: "العربية", symbol: "ar"},
        {name: "Deutsch", symbol: "de"},
        {name: "English", symbol: "en"},
        {name: "Español", symbol: "es"},
        {name: "Français", symbol: "fr"},
        {name: "Italiano", symbol: "it"},
        {name: "日本語", symbol: "ja"},
        {name: "한국어", symbol: "ko"},
        {name: "Nederlands", symbol: "nl"},
        {name: "Polski", symbol: "pl"},
        {name: "Português", symbol: "pt"},
        {name: "Русский", symbol: "ru"},
        {name: "Svenska", symbol: "sv"},
        {name: "简体中文", symbol: "zh"},
        {name: "繁體中文", symbol: "zh_TW"}
    ]
    readonly property var items: [
        {type: MSettingBasicPage.ItemUpdateNotify, control: MSettingBasicPage.ControlSwitch,
         title: qsTr("Update Notification"), hint: ""},
        {type: MSettingBasicPage.ItemAutoLaunch, control: MSettingBasicPage.ControlSwitch,
         title: qsTr("Run the Application When My PC starts"),
         hint: qsTr("If you move the app, it will not run automatically at startup. Re-start the app again to activate autorun again.")},
        {type: MSettingBasicPage.ItemAutoLaunchHide, control: MSettingBasicPage.ControlSwitch,
         title: qsTr("Minimize and run the application in the background"), hint: ""},
        {type: MSettingBasicPage.ItemGameModeEnable, control: MSettingBasicPage.ControlSwitch,
         title: qsTr("Enable Auto Game Mode Function"), hint: ""},
        {type: MSettingBasicPage.ItemGameModeWindow, control: MSettingBasicPage.ControlSwitch,
         title: qsTr("Display Auto Game Mode Console"), hint: ""},
        {type: MSettingBasicPage.ItemLanguage, control: MSettingBasicPage.ControlCombobox,
         title: qsTr("Language"), hint: ""},
        {type: MSettingBasicPage.ItemHelp, control: MSettingBasicPage.ControlButton,
         title: qsTr("Technical Support"), hint: ""}
    ]

    signal aboutToAutoLaunch(bool enabled)
    signal aboutToChangedLanguage()
    signal helpClicked()

    // The row's switch state from the settings store (or the switches it is bound to).
    function storedState(type: int): bool {
        switch (type) {
        case MSettingBasicPage.ItemUpdateNotify: return Monidesk.autoUpdate()
        case MSettingBasicPage.ItemAutoLaunch: return Context.autoLaunch()
        case MSettingBasicPage.ItemAutoLaunchHide: return Context.autoLaunchHide()
        case MSettingBasicPage.ItemGameModeEnable: return Monidesk.autoGameModeEnabled
        case MSettingBasicPage.ItemGameModeWindow: return Monidesk.showGameModeWindow
        default: return false
        }
    }

    // The entry of the stored language (by default the locale's language), -1 for none.
    function storedLanguageIndex(): int {
        const locales = Context.uiLanguages(Qt.locale().name)
        const fallback = locales.length > 0 ? locales[locales.length - 1] : ""
        const symbol = Context.setting("language", fallback)
        for (let i = 0; i < page.languages.length; ++i) {
            if (page.languages[i].symbol === symbol)
                return i
        }
        return -1
    }

    function rowEnabled(type: int): bool {
        switch (type) {
        case MSettingBasicPage.ItemAutoLaunchHide: return Context.autoStartEnabled
        case MSettingBasicPage.ItemGameModeEnable: return Monidesk.isSupportAutoGameMode
        case MSettingBasicPage.ItemGameModeWindow: return Monidesk.autoGameModeEnabled
        default: return true
        }
    }

    // A user's click on a row's switch.
    function switchToggled(type: int, state: bool) {
        switch (type) {
        case MSettingBasicPage.ItemUpdateNotify:
            MCCSDataCollection.fireOnOffEvent(MCCSDataCollection.ACT_SETTINGS_UPDATE_NOTIFICATION, state)
            Monidesk.setAutoUpdate(state)
            break
        case MSettingBasicPage.ItemAutoLaunch:
            MCCSDataCollection.fireOnOffEvent(MCCSDataCollection.ACT_SETTINGS_AUTO_LAUNCH, state)
            Context.setAutoLaunch(state)
            page.aboutToAutoLaunch(state)
            break
        case MSettingBasicPage.ItemAutoLaunchHide:
            MCCSDataCollection.fireOnOffEvent(MCCSDataCollection.ACT_SETTINGS_AUTO_LAUNCH_HIDE, state)
            Context.setAutoLaunchHide(state)
            break
        case MSettingBasicPage.ItemGameModeEnable:
            MCCSDataCollection.fireOnOffEvent(MCCSDataCollection.ACT_SETTINGS_AUTO_GAME_MODE, state)
            Monidesk.autoGameModeEnabled = state
            Monidesk.showGameModeWindow = state
            break
        case MSettingBasicPage.ItemGameModeWindow:
            MCCSDataCollection.fireOnOffEvent(MCCSDataCollection.ACT_SETTINGS_AUTO_GAME_MODE_CONSOLE, state)
            Monidesk.showGameModeWindow = state
            break
        }
    }

    function languageChosen(index: int) {
        const symbol = page.languages[index].symbol
        MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_SETTINGS_LANGUAGE, symbol)
        Context.setSetting("language", symbol)
        page.aboutToChangedLanguage()
    }

    ListView {
        id: list
        objectName: "settingList"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: page.width - 24
        height: page.height - 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Every row stays made, so the keyboard reaches each control.
        cacheBuffer: 2000
        model: page.items

        T.ScrollBar.vertical: MScrollBar {
            parent: list.parent
            anchors.top: list.top
            anchors.bottom: list.bottom
            anchors.left: list.right
            anchors.leftMargin: 4
            width: 4
            policy: list.contentHeight > list.height ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
        }

        // qmllint disable unqualified
        delegate: Item {
            id: row

            required property var modelData
            required property int index
            readonly property int type: row.modelData.type
            readonly property int control: row.modelData.control
            readonly property bool rowEnabled: page.rowEnabled(row.type)
            readonly property Item controlItem: row.control === MSettingBasicPage.ControlSwitch ? toggle
                                                : (row.control === MSettingBasicPage.ControlCombobox ? combo : null)

            objectName: "settingRow" + row.type
            width: ListView.view.width
            height: Math.max(38, texts.implicitHeight + 16)
            enabled: row.rowEnabled

            // The rows are set from the store when made and again when they come into view.
            function load() {
                if (row.control === MSettingBasicPage.ControlSwitch)
                    toggle.checked = page.storedState(row.type)
                else if (row.control === MSettingBasicPage.ControlCombobox)
                    combo.fill()
            }

            // A row reached by the keyboard scrolls into view.
            function reveal(focused: bool) {
                if (focused)
                    list.positionViewAtIndex(row.index, ListView.Contain)
            }

            Component.onCompleted: row.load()
            onVisibleChanged: {
                if (row.visible)
                    row.load()
            }

            // The bound switches follow their singleton's value.
            Connections {
                target: Monidesk
                enabled: row.type === MSettingBasicPage.ItemGameModeEnable
                         || row.type === MSettingBasicPage.ItemGameModeWindow
                function onAutoGameModeEnabledChanged() { row.load() }
                function onShowGameModeWindowChanged() { row.load() }
            }

            // "Technical Support": the whole row is the button.
            T.AbstractButton {
                id: helpButton
                objectName: "helpButton"
                anchors.fill: parent
                visible: row.control === MSettingBasicPage.ControlButton
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: helpButton.clicked()
                Keys.onEnterPressed: helpButton.clicked()
                onClicked: page.helpClicked()
                onActiveFocusChanged: row.reveal(helpButton.activeFocus)
                background: MFocusRing {
                    anchors.margins: 1
                    shown: helpButton.visualFocus
                    ringRadius: 3
                }
            }

            Column {
                id: texts
                anchors.left: parent.left
                anchors.right: controlArea.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                MText {
                    objectName: "title"
                    width: parent.width
                    text: row.modelData.title
                    font.pixelSize: 12
                    color: row.rowEnabled ? MccsStyle.settingsTextColor : MccsStyle.disabledTextColor
                }

                MText {
                    objectName: "hint"
                    width: parent.width
                    visible: row.modelData.hint !== ""
                    text: row.modelData.hint
                    font.pixelSize: 10
                    color: row.rowEnabled ? MccsStyle.settingsTextColor : MccsStyle.disabledTextColor
                }
            }

            Item {
                id: controlArea
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: row.control === MSettingBasicPage.ControlCombobox ? 102
                       : (row.control === MSettingBasicPage.ControlSwitch ? 32 : 0)
                height: 16

                MSwitch {
                    id: toggle
                    objectName: "switch"
                    anchors.fill: parent
                    visible: row.control === MSettingBasicPage.ControlSwitch
                    onToggled: page.switchToggled(row.type, toggle.checked)
                    onActiveFocusChanged: row.reveal(toggle.activeFocus)
                }

                MComboBox {
                    id: combo
                    objectName: "languageBox"

                    property bool filled: false

                    function fill() {
                        combo.filled = false
                        combo.currentIndex = page.storedLanguageIndex()
                        combo.filled = true
                    }

                    anchors.fill: parent
                    visible: row.control === MSettingBasicPage.ControlCombobox
                    enabled: visible
                    model: row.control === MSettingBasicPage.ControlCombobox ? page.languages : []
                    textRole: "name"
                    popupAlignment: Qt.AlignRight
                    popupWidth: 140
                    popupHeight: 200
                    onActiveFocusChanged: row.reveal(combo.activeFocus)
                    onCurrentIndexChanged: {
                        if (combo.filled && combo.currentIndex >= 0)
                            page.languageChosen(combo.currentIndex)
                    }
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: MccsStyle.lineColor
            }
        }
        // qmllint enable unqualified
    }
}
