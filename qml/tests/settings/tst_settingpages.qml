import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import Velmar.Common.Gdpr
import PrismlaneTest

// The settings window's pages and the close-action dialog on their own: each row's enable
// rule, what it stores and what it asks for.
Item {
    id: root
    width: 500
    height: 400
    // As every window of the program does.
    LayoutMirroring.enabled: Context.isRTLLayout
    LayoutMirroring.childrenInherit: true

    Component { id: basicPage; MSettingBasicPage { width: 353; height: 314 } }
    Component { id: updatePage; MSettingSoftwareUpdatePage { width: 353; height: 314 } }
    Component { id: supportPage; MSettingSupportListPage { width: 353; height: 314 } }
    Component { id: announcementPage; MSettingAnnouncementPage { width: 353; height: 314 } }
    Component { id: closeActionDialog; MCloseActionCheckDialog {} }
    Component { id: lineLayout; TextEdit { readOnly: true; wrapMode: TextEdit.NoWrap } }
    Component { id: spyComponent; SignalSpy {} }

    // Stands in for the program's update checker.
    QtObject {
        id: checker

        property int status: XAppUpdate.StatusUnknown
        property bool serverSetUp: true
        property var calls: []

        function checkAppUpdate(servers: var) { checker.calls.push("check " + servers.join(",")) }
        function isServerSetUp(): bool { return checker.serverSetUp }
    }
    Component {
        id: gdprComponent
        // The consent context with hooks like the main window's.
        QtObject {
            property var context: null
        }
    }

    TestCase {
        id: testCase
        name: "SettingPages"
        when: windowShown

        function init() {
            TestSupport.clearSettings()
            TestSupport.resetWorld()
            Context.autoStartEnabled = true
            Monidesk.isSupportAutoGameMode = true
            Monidesk.autoGameModeEnabled = true
            Monidesk.showGameModeWindow = true
            Context.dataCollectionAgreed = false
            Context.setEnv("server.location", "world")
            Context.setEnv("support.url", "")
            checker.serverSetUp = true
            checker.calls = []
            MDialogController.appUpdate = checker
            TestSupport.clearOpenedUrls()
        }

        function cleanup() {
            MDialogController.appUpdate = null
            for (let type = 0; type <= MDialogController.TypeExportLogDialog; ++type)
                MDialogController.closeDialog(type)
            tryVerify(() => !MDialogController.isDialogShowing)
        }

        function row(page, type) {
            const r = findChild(page, "settingRow" + type)
            verify(r, "row " + type)
            return r
        }

        function control(page, type) {
            return row(page, type).controlItem
        }

        function test_rowsInOrder() {
            const page = createTemporaryObject(basicPage, root)
            const titles = []
            for (let type = MSettingBasicPage.ItemUpdateNotify; type <= MSettingBasicPage.ItemHelp; ++type)
                titles.push(findChild(row(page, type), "title").text)
            compare(titles, [qsTranslate("MSettingBasicPage", "Update Notification"),
                             qsTranslate("MSettingBasicPage", "Run the Application When My PC starts"),
                             qsTranslate("MSettingBasicPage", "Minimize and run the application in the background"),
                             qsTranslate("MSettingBasicPage", "Enable Auto Game Mode Function"),
                             qsTranslate("MSettingBasicPage", "Display Auto Game Mode Console"),
                             qsTranslate("MSettingBasicPage", "Language"),
                             qsTranslate("MSettingBasicPage", "Technical Support")])
            // Only the autorun row carries the hint.
            verify(findChild(row(page, MSettingBasicPage.ItemAutoLaunch), "hint").visible)
            verify(!findChild(row(page, MSettingBasicPage.ItemUpdateNotify), "hint").visible)
            compare(page.languages.length, 15)
            compare(page.languages[0].symbol, "ar")
            compare(page.languages[14].symbol, "zh_TW")
        }

        // Each row's enable rule: the condition it follows, and the disabled look.
        function test_enableRules_data() {
            return [
                {tag: "update notification", type: MSettingBasicPage.ItemUpdateNotify,
                 off: () => { Context.autoStartEnabled = false; Monidesk.isSupportAutoGameMode = false; Monidesk.autoGameModeEnabled = false }},
                {tag: "autorun", type: MSettingBasicPage.ItemAutoLaunch,
                 off: () => { Context.autoStartEnabled = false }},
                {tag: "background while autorun", type: MSettingBasicPage.ItemAutoLaunchHide,
                 off: () => { Context.autoStartEnabled = false }, disabled: true},
                {tag: "auto game mode while supported", type: MSettingBasicPage.ItemGameModeEnable,
                 off: () => { Monidesk.isSupportAutoGameMode = false }, disabled: true},
                {tag: "console while auto game mode", type: MSettingBasicPage.ItemGameModeWindow,
                 off: () => { Monidesk.autoGameModeEnabled = false }, disabled: true},
                {tag: "language", type: MSettingBasicPage.ItemLanguage,
                 off: () => { Monidesk.isSupportAutoGameMode = false; Monidesk.autoGameModeEnabled = false }},
                {tag: "technical support", type: MSettingBasicPage.ItemHelp,
                 off: () => { Context.autoStartEnabled = false; Monidesk.autoGameModeEnabled = false }},
            ]
        }

        function test_enableRules(data) {
            const page = createTemporaryObject(basicPage, root)
            const r = row(page, data.type)
            const title = findChild(r, "title")
            verify(r.enabled)
            compare(title.color, MccsStyle.settingsTextColor)
            data.off()
            compare(r.enabled, !data.disabled)
            compare(title.color, data.disabled ? MccsStyle.disabledTextColor : MccsStyle.settingsTextColor)
            if (data.disabled && r.controlItem) {
                // A disabled switch ignores clicks.
                const before = r.controlItem.checked
                mouseClick(r.controlItem)
                compare(r.controlItem.checked, before)
            }
        }

        // Each switch starts from its setting (or singleton), and a click stores the new state.
        function test_switches_data() {
            return [
                {tag: "update notification", type: MSettingBasicPage.ItemUpdateNotify, key: "ota/autoUpdate"},
                {tag: "autorun", type: MSettingBasicPage.ItemAutoLaunch, key: "autoLaunch"},
                {tag: "background", type: MSettingBasicPage.ItemAutoLaunchHide, key: "autoLaunchHide"},
                {tag: "auto game mode", type: MSettingBasicPage.ItemGameModeEnable, key: "autoGameModeEnable"},
                {tag: "console", type: MSettingBasicPage.ItemGameModeWindow, key: "showGameModeWindow"},
            ]
        }

        function test_switches(data) {
            const spy = createTemporaryObject(spyComponent, root)
            const page = createTemporaryObject(basicPage, root)
            spy.target = page
            spy.signalName = "aboutToAutoLaunch"
            const s = control(page, data.type)
            // Defaults: all on.
            verify(s.checked)
            mouseClick(s)
            verify(!s.checked)
            compare(Context.setting(data.key, true), false)
            compare(spy.count, data.type === MSettingBasicPage.ItemAutoLaunch ? 1 : 0)
            if (spy.count > 0)
                compare(spy.signalArguments[0][0], false)
            // Stored off: a new page starts off.
            const again = createTemporaryObject(basicPage, root)
            verify(!control(again, data.type).checked)
        }

        function test_autoGameModeTurnsTheConsoleWithIt() {
            const page = createTemporaryObject(basicPage, root)
            const enable = control(page, MSettingBasicPage.ItemGameModeEnable)
            const consoleRow = row(page, MSettingBasicPage.ItemGameModeWindow)
            mouseClick(consoleRow.controlItem)
            verify(!Monidesk.showGameModeWindow)
            mouseClick(enable)
            verify(!Monidesk.autoGameModeEnabled)
            verify(!consoleRow.enabled)
            mouseClick(enable)
            verify(Monidesk.autoGameModeEnabled)
            verify(Monidesk.showGameModeWindow)
            verify(consoleRow.controlItem.checked)
            verify(consoleRow.enabled)
            mouseClick(enable)
            verify(!Monidesk.showGameModeWindow)
            verify(!consoleRow.controlItem.checked)
            compare(Context.setting("showGameModeWindow", true), false)
        }

        function test_language_data() {
            return [
                {tag: "stored", stored: "ja", shown: "日本語"},
                {tag: "traditional Chinese", stored: "zh_TW", shown: "繁體中文"},
                {tag: "unknown symbol", stored: "xx", shown: ""},
            ]
        }

        // The box shows the stored language; choosing it again sends nothing, another one is
        // stored and asks for the restart.
        function test_language(data) {
            Context.setSetting("language", data.stored)
            const spy = createTemporaryObject(spyComponent, root)
            const page = createTemporaryObject(basicPage, root)
            spy.target = page
            spy.signalName = "aboutToChangedLanguage"
            const box = control(page, MSettingBasicPage.ItemLanguage)
            compare(box.displayText, data.shown)
            compare(spy.count, 0)
            if (box.currentIndex >= 0) {
                box.currentIndex = box.currentIndex
                compare(spy.count, 0)
            }
            box.currentIndex = 1
            compare(spy.count, 1)
            compare(Context.setting("language", ""), "de")
            // Made again from the store: no change, nothing sent.
            const again = createTemporaryObject(basicPage, root)
            compare(control(again, MSettingBasicPage.ItemLanguage).displayText, "Deutsch")
            compare(spy.count, 1)
        }

        function test_languageDefaultIsTheLocale() {
            const page = createTemporaryObject(basicPage, root)
            const locales = Context.uiLanguages(Qt.locale().name)
            const symbol = locales[locales.length - 1]
            const box = control(page, MSettingBasicPage.ItemLanguage)
            const index = page.languages.findIndex((l) => l.symbol === symbol)
            compare(box.currentIndex, index)
        }

        function test_languageByKeyboard() {
            Context.setSetting("language", "en")
            const spy = createTemporaryObject(spyComponent, root)
            const page = createTemporaryObject(basicPage, root)
            spy.target = page
            spy.signalName = "aboutToChangedLanguage"
            const box = control(page, MSettingBasicPage.ItemLanguage)
            box.forceActiveFocus(Qt.TabFocusReason)
            verify(box.visualFocus)
            keyClick(Qt.Key_Down)
            compare(spy.count, 1)
            compare(Context.setting("language", ""), "es")
        }

        function test_help() {
            const spy = createTemporaryObject(spyComponent, root)
            const page = createTemporaryObject(basicPage, root)
            spy.target = page
            spy.signalName = "helpClicked"
            const help = findChild(row(page, MSettingBasicPage.ItemHelp), "helpButton")
            // The last rows need scrolling.
            const list = findChild(page, "settingList")
            verify(list.contentHeight > list.height)
            help.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => help.mapToItem(list, 0, help.height).y <= list.height + 0.5)
            mouseClick(help)
            compare(spy.count, 1)
            help.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(spy.count, 2)
            verify(!Context.hasSetting("help"))
        }

        // The keyboard reaches every control in order.
        function test_tabOrder() {
            const page = createTemporaryObject(basicPage, root)
            const first = control(page, MSettingBasicPage.ItemUpdateNotify)
            first.forceActiveFocus(Qt.TabFocusReason)
            const reached = []
            for (let i = 0; i < 7; ++i) {
                let item = root.Window.window.activeFocusItem
                while (item && item.objectName !== "switch" && item.objectName !== "languageBox"
                       && item.objectName !== "helpButton")
                    item = item.parent
                reached.push(item ? item.objectName : "")
                keyClick(Qt.Key_Tab)
            }
            compare(reached, ["switch", "switch", "switch", "switch", "switch", "languageBox", "helpButton"])
        }

        function test_version_data() {
            return [
                {tag: "world", location: "world", suffix: ""},
                {tag: "china staging", location: "china.staging", suffix: "_staging"},
                {tag: "world staging", location: "world.staging", suffix: "_staging"},
                {tag: "staging inside", location: "staging.world", suffix: ""},
            ]
        }

        function test_version(data) {
            Context.setEnv("server.location", data.location)
            const page = createTemporaryObject(updatePage, root)
            compare(findChild(page, "versionText").text, "Version: " + Context.getSWVersion() + data.suffix)
        }

        function test_updateCheck() {
            const page = createTemporaryObject(updatePage, root)
            const message = findChild(page, "checkingText")
            verify(!message.visible)
            page.checkingText = "Your application is up to date."
            verify(message.visible)
            compare(message.color, MccsStyle.colorRed)
            const spy = createTemporaryObject(spyComponent, root, {target: page, signalName: "tryCheckAppUpdate"})
            mouseClick(findChild(page, "checkUpdateButton"))
            compare(spy.count, 1)
            // The description scrolls.
            verify(findChild(page, "descriptionView").scrollable)
        }

        // Without an update server the page says so, in place of the checker's message, and
        // its button does nothing.
        function test_updatesNotSetUp() {
            const page = createTemporaryObject(updatePage, root, {updatesSetUp: false, checkingText: "Checking..."})
            const note = findChild(page, "notSetUpText")
            verify(note.visible)
            compare(note.text, qsTranslate("MSettingSoftwareUpdatePage", "Updates are not set up for this installation."))
            verify(!findChild(page, "checkingText").visible)
            const button = findChild(page, "checkUpdateButton")
            verify(!button.enabled)
            const spy = createTemporaryObject(spyComponent, root, {target: page, signalName: "tryCheckAppUpdate"})
            mouseClick(button)
            compare(spy.count, 0)
        }

        // "User Manual" opens the support site and stays on the current tab; without a site
        // in the options there is no such tab.
        function test_userManual_data() {
            return [{tag: "support site", url: "https://support.example.invalid/manual"},
                    {tag: "none", url: ""}]
        }

        function test_userManual(data) {
            Context.setEnv("support.url", data.url)
            const w = openSettings(MDialogController.TabSettings)
            const tab = findChild(w.contentItem, "tab" + MDialogController.TabUserManual)
            compare(tab !== null, data.url !== "")
            compare(w.tabs.length, data.url !== "" ? 5 : 4)
            if (!tab)
                return
            mouseClick(tab)
            compare(TestSupport.openedUrls(), [data.url])
            compare(w.tabIndex, MDialogController.TabSettings)
        }

        function test_supportList() {
            const page = createTemporaryObject(supportPage, root)
            const names = (section) => {
                const grid = findChild(findChild(page, "section" + section), "modelGrid")
                const shown = []
                for (let i = 0; i < grid.children.length; ++i) {
                    if (grid.children[i].text !== undefined)
                        shown.push(grid.children[i].text.replace(/[\u200e\u200f]/g, ""))
                }
                return shown
            }
            compare(names("KX-X").sort(), [" - KX251X+", " - KX271X+", " - KX321X+"])
            // "KE" counts as K.
            compare(names("KX-K").sort(), [" - KX241K", " - KX271K", " - KX272KE", " - KX321K"])
            compare(findChild(findChild(page, "sectionKX-X"), "sectionTitle").text,
                    "KX-X " + qsTranslate("MSettingSupportListPage", "series"))
            // Each line's dash leads on the reading side: left of the name, or right of it in a
            // right-to-left language.
            const lines = []
            for (const section of ["sectionKX-X", "sectionKX-K"]) {
                const grid = findChild(findChild(page, section), "modelGrid")
                for (let i = 0; i < grid.children.length; ++i)
                    lines.push(grid.children[i])
            }
            let shown = 0
            for (const item of lines) {
                const line = item as Text
                if (line === null)
                    continue
                ++shown
                // (Text tells no character's place: the same line laid out by a TextEdit.)
                const laidOut = createTemporaryObject(lineLayout, root, {
                    text: line.text, width: line.width, font: line.font,
                    horizontalAlignment: line.effectiveHorizontalAlignment
                })
                const dash = laidOut.positionToRectangle(line.text.indexOf("-"))
                // (Inside the name: where its direction begins, the place is the dash's side.)
                const name = laidOut.positionToRectangle(line.text.indexOf("K") + 1)
                verify(Context.isRTLLayout ? dash.x > name.x : dash.x < name.x,
                       line.text + " " + JSON.stringify([dash, name]))
                // The name reads left to right, its "+" last.
                const plus = line.text.indexOf("+")
                if (plus >= 0)
                    verify(laidOut.positionToRectangle(plus).x > laidOut.positionToRectangle(plus - 1).x, line.text)
                compare(line.effectiveHorizontalAlignment, Context.isRTLLayout ? Text.AlignRight : Text.AlignLeft)
            }
            compare(shown, 7)
        }

        function test_consent() {
            const gdpr = Qt.createComponent("qrc:/qml/Velmar/Common/Gdpr/VmGdprContext.qml").createObject(root, {
                coreContext: Context, checkEulaOnInited: false, checkGdprOnInited: false,
                doBeforeAgreeGdpr: () => { Context.dataCollectionAgreed = true },
                doBeforeDisagreeGdpr: () => { Context.dataCollectionAgreed = false }
            }) as VmGdprContext
            const page = createTemporaryObject(announcementPage, root, {vmGdprContext: gdpr})
            const agree = findChild(page, "agreeButton")
            const disagree = findChild(page, "disagreeButton")
            verify(disagree.checked)
            verify(!agree.checked)
            verify(findChild(page, "documentView").scrollable)
            // No reading to the end needed here.
            mouseClick(agree)
            verify(Context.dataCollectionAgreed)
            compare(Context.setting("gdprVersion", 0), gdpr.gdprVersion)
            verify(!disagree.checked)
            mouseClick(disagree)
            verify(!Context.dataCollectionAgreed)
            compare(Context.setting("gdprVersion", 1), 0)
            verify(!agree.checked)
            // Changed elsewhere: the buttons follow.
            Context.dataCollectionAgreed = true
            verify(agree.checked)
            verify(!disagree.checked)
            gdpr.destroy()
        }

        function test_closeAction_data() {
            return [
                {tag: "defaults", autoLaunch: undefined, hide: undefined, first: true, second: true},
                {tag: "stored", autoLaunch: true, hide: false, first: true, second: false},
                {tag: "autorun off", autoLaunch: false, hide: true, first: false, second: true},
            ]
        }

        function test_closeAction(data) {
            if (data.autoLaunch !== undefined)
                Context.setSetting("autoLaunch", data.autoLaunch)
            if (data.hide !== undefined)
                Context.setSetting("autoLaunchHide", data.hide)
            const d = createTemporaryObject(closeActionDialog, null)
            d.openFor({referenceRect: Qt.rect(0, 0, 800, 600)})
            tryVerify(() => d.visible)
            compare(d.titleText, qsTranslate("MCloseActionCheckDialog", "When the PC starts up"))
            compare(d.titlePixelSize, 16)
            compare(d.width, 360)
            compare(d.height, 186)
            const first = findChild(d.contentItem, "autoLaunchBox")
            const second = findChild(d.contentItem, "autoLaunchHideBox")
            compare(d.isAutoLaunch, data.first)
            compare(d.isAutoLaunchHide, data.second)
            // The boxes are one block in the middle of the dialog, each on the block's reading
            // side (the right in a right-to-left language), however long its text.
            const a = first.mapToItem(d.contentItem, 0, 0, first.width, first.height)
            const b = second.mapToItem(d.contentItem, 0, 0, second.width, second.height)
            verify(Math.abs(a.width - b.width) > 10, "texts of different lengths")
            const left = Math.min(a.x, b.x)
            const right = Math.max(a.x + a.width, b.x + b.width)
            verify(Math.abs((left + right) / 2 - d.width / 2) <= 1, JSON.stringify([a, b]))
            if (Context.isRTLLayout)
                compare(a.x + a.width, b.x + b.width)
            else
                compare(a.x, b.x)
            // The background box only while autorun is checked.
            compare(second.enabled, data.first)
            mouseClick(first)
            compare(second.enabled, !data.first)
            compare(d.isAutoLaunch, !data.first)
            // Nothing is stored by the dialog itself.
            compare(Context.setting("autoLaunch", true), data.autoLaunch === undefined ? true : data.autoLaunch)
        }

        // The settings window as the program opens it: through the dialog controller.
        function openSettings(tab) {
            MDialogController.referenceRect = Qt.rect(0, 0, 800, 600)
            MDialogController.openSettings(tab)
            const l = MDialogController.getDialog(MDialogController.TypeUpdate)
            tryVerify(() => l.isOpened && l.item.visible && l.item.active)
            return l.item
        }

        // The controller's dialog of that type opens: its window, active.
        function opened(type) {
            const l = MDialogController.getDialog(type)
            tryVerify(() => l.isOpened && l.item.active, 5000, "dialog " + type + " opens")
            return l.item
        }

        function closeDialog(type) {
            const l = MDialogController.getDialog(type)
            MDialogController.closeDialog(type)
            tryVerify(() => !l.isOpened, 5000, "dialog " + type + " closes")
        }

        // The tabs by mouse and keyboard: one page at a time, the current tab marked.
        function test_settingsWindow() {
            const w = openSettings(MDialogController.TabSettings)
            verify(w.page instanceof MSettingBasicPage)
            mouseClick(findChild(w.contentItem, "tab" + MDialogController.TabSupportList))
            tryVerify(() => w.page instanceof MSettingSupportListPage)
            compare(w.tabIndex, MDialogController.TabSupportList)
            const update = findChild(w.contentItem, "tab" + MDialogController.TabUpdate)
            update.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => w.page instanceof MSettingSoftwareUpdatePage)
            compare(w.page.version, Context.getSWVersion())
            // "Check Update" goes to the controller.
            let checks = 0
            const count = () => ++checks
            MDialogController.tryCheckOTAUpdate.connect(count)
            mouseClick(findChild(w.page, "checkUpdateButton"))
            MDialogController.tryCheckOTAUpdate.disconnect(count)
            compare(checks, 1)
            // The controller's message shows under the version, in red.
            MDialogController.updatedMessage = "The current version is already the latest."
            const message = findChild(w.page, "checkingText")
            tryVerify(() => message.visible)
            compare(message.text, MDialogController.updatedMessage)
            MDialogController.updatedMessage = ""
            verify(!message.visible)
            // The language row asks the controller for the restart question, once.
            Context.setSetting("language", "en")
            mouseClick(findChild(w.contentItem, "tab" + MDialogController.TabSettings))
            tryVerify(() => w.page instanceof MSettingBasicPage)
            const hints = createTemporaryObject(spyComponent, testCase, {
                target: MDialogController.getDialog(MDialogController.TypeLanguageHintDialog),
                signalName: "opened"
            })
            const box = control(w.page, MSettingBasicPage.ItemLanguage)
            box.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(hints.count, 1)
            const hint = opened(MDialogController.TypeLanguageHintDialog)
            compare(hint.text,
                    qsTranslate("MDialogController", "The application will restart to apply new language"))
            // Its "OK" restarts the program once: one copy started.
            const restartsBefore = TestSupport.restarts()
            mouseClick(hint.leftButton)
            tryVerify(() => TestSupport.restarts() > restartsBefore)
            compare(TestSupport.restarts(), restartsBefore + 1)
            if (MDialogController.getDialog(MDialogController.TypeLanguageHintDialog).isOpened)
                closeDialog(MDialogController.TypeLanguageHintDialog)
            compare(hints.count, 1)
            verify(!MDialogController.isDialogVisible(MDialogController.TypeExportLogDialog))
            w.requestActivate()
            tryVerify(() => w.active)
            // The help row asks for the log export.
            findChild(row(w.page, MSettingBasicPage.ItemHelp), "helpButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            opened(MDialogController.TypeExportLogDialog)
            closeDialog(MDialogController.TypeExportLogDialog)
            w.requestActivate()
            tryVerify(() => w.active)
            mouseClick(findChild(w.contentItem, "closeButton"))
            tryVerify(() => !w.visible)
        }

        // Nothing in the item tree is cut off: no elided or truncated text.
        function checkTexts(item, name) {
            if (item.truncated !== undefined && item.text !== undefined && item.visible)
                verify(!item.truncated, name + ": cut text \"" + item.text + "\"")
            const kids = item.children
            for (let i = 0; i < kids.length; ++i)
                checkTexts(kids[i], name)
        }

        // grabWindow draws the window afresh: no frame to wait for.
        function shoot(window, name) {
            const path = TestSupport.grab(window, name)
            verify(path !== "", "picture " + name)
            console.info("[Screenshot]", path)
        }

        // Every page and the start-up question as pictures in the build folder.
        function test_screenshots_data() {
            return [
                {tag: "settings-basic", tab: MDialogController.TabSettings},
                {tag: "settings-update", tab: MDialogController.TabUpdate},
                {tag: "settings-update-not-set-up", tab: MDialogController.TabUpdate, notSetUp: true},
                {tag: "settings-announcements", tab: MDialogController.TabAnnouncements},
                {tag: "settings-supportlist", tab: MDialogController.TabSupportList},
            ]
        }

        function test_screenshots(data) {
            // As deployed, with a support site; the installation without servers has none.
            Context.setEnv("support.url", data.notSetUp ? "" : "https://support.example.invalid/prismlane")
            checker.serverSetUp = !data.notSetUp
            const gdpr = Qt.createComponent("qrc:/qml/Velmar/Common/Gdpr/VmGdprContext.qml").createObject(root, {
                coreContext: Context, checkEulaOnInited: false, checkGdprOnInited: false
            })
            MDialogController.vmGdprContext = gdpr
            MDialogController.updatedMessage = data.tab === MDialogController.TabUpdate && !data.notSetUp
                ? qsTranslate("MDialogController", "The current version is already the latest.") : ""
            const w = openSettings(data.tab)
            checkTexts(w.contentItem, data.tag)
            shoot(w, data.tag)
            w.close()
            MDialogController.vmGdprContext = null
            MDialogController.updatedMessage = ""
            gdpr.destroy()
        }

        function test_screenshotCloseAction() {
            const d = createTemporaryObject(closeActionDialog, null)
            d.openFor({referenceRect: Qt.rect(0, 0, 800, 600)})
            tryVerify(() => d.visible && d.active)
            checkTexts(d.contentItem, "close-action")
            shoot(d, "close-action")
        }
    }
}
