import QtQuick
import QtQuick.Templates as T
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// Every dialog by the keyboard alone, with the keys as the X server has them: the focus starts
// on the default button or the first choice and shows; the arrow keys move within a group of
// choices; Return presses the default button and Escape cancels, but neither the licence nor
// the consent is declined by one key; Tab goes through every link and control in the order
// they are read (right to left in a right-to-left language).
Item {
    id: root

    DesktopCase {
        id: testCase
        name: "Keyboard"

        SignalSpy {
            id: leftClicks
            signalName: "leftButtonClicked"
        }

        SignalSpy {
            id: dismissals
            signalName: "dismissed"
        }

        readonly property bool rtl: Context.isRTLLayout

        function press(key: string) {
            verify(TestSupport.pressThroughX(key), "the key " + key)
        }

        // The focus is on item, and shows: a control shows it when the keyboard brought it
        // (visualFocus); the licence's links show a ring of their own.
        function focusShows(item: Item): bool {
            if (!item.activeFocus)
                return false
            const control = item as T.Control
            if (control !== null)
                return control.visualFocus
            return item.objectName !== "link" || testCase.ringShows(item)
        }

        function ringShows(link: Item): bool {
            for (let i = 0; i < link.children.length; ++i) {
                const ring = link.children[i] as Rectangle
                if (ring !== null && ring.visible && ring.border.width > 0)
                    return true
            }
            return false
        }

        // Presses key and waits for the focus to come to item, shown.
        function focusMoves(key: string, item: Item, what: string) {
            testCase.press(key)
            tryVerify(() => item.Window.window.activeFocusItem === item, 5000,
                      key + " brings the focus to " + what)
            verify(testCase.focusShows(item), "the focus shows on " + what)
        }

        // Where the focus goes with Tab from where it is, around the whole window and back:
        // the items in turn, the first (where it was) last.
        function tabCycle(w): var {
            const start = w.activeFocusItem
            const reached = []
            for (let i = 0; i < 30; ++i) {
                const before = w.activeFocusItem
                testCase.press("Tab")
                tryVerify(() => w.activeFocusItem !== before, 5000, "Tab moves the focus")
                const item = w.activeFocusItem
                verify(testCase.focusShows(item), "the focus shows on " + item.objectName)
                reached.push(item)
                if (item === start)
                    return reached
            }
            fail("Tab comes back to where it started")
        }

        // The link stand-ins of a document view, in the document's order.
        function linksOf(view: Item): var {
            const links = []
            const visit = (item) => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.objectName === "link")
                        links.push(child)
                    else
                        visit(child)
                }
            }
            visit(view)
            return links
        }

        function names(items): var {
            return items.map((item) => item.objectName)
        }

        // Each item after the one before it in the reading order: within it (a document and
        // its links), below it, or beside it on the reading side (to the right; to the left in
        // a right-to-left language).
        function inReadingOrder(items): bool {
            for (let i = 1; i < items.length; ++i) {
                const a = items[i - 1].mapToItem(null, 0, 0, items[i - 1].width, items[i - 1].height)
                const b = items[i].mapToItem(null, 0, 0, items[i].width, items[i].height)
                const within = testCase.inside(b, a)
                const below = b.y >= a.y + a.height - 2
                const sameRow = b.y < a.y + a.height && a.y < b.y + b.height
                const further = testCase.rtl ? b.x + b.width <= a.x + 2 : b.x >= a.x + a.width - 2
                if (!within && !below && !(sameRow && further)) {
                    console.warn("out of reading order:", items[i - 1].objectName, JSON.stringify(a),
                                 items[i].objectName, JSON.stringify(b))
                    return false
                }
            }
            return true
        }

        // The Tab round of the window, from the item read first.
        function readingRound(w): var {
            const round = testCase.tabCycle(w)
            let first = 0
            for (let i = 1; i < round.length; ++i) {
                const a = round[first].mapToItem(null, 0, 0)
                const b = round[i].mapToItem(null, 0, 0, round[i].width, 0)
                const x = testCase.rtl ? -b.x - b.width : b.x
                const firstX = testCase.rtl ? -a.x - round[first].width : a.x
                if (b.y < a.y - 2 || (Math.abs(b.y - a.y) <= 2 && x < firstX))
                    first = i
            }
            return round.slice(first).concat(round.slice(0, first))
        }

        // Opens a dialog of the controller over the program and waits for its initial focus to
        // show.
        function openDialog(type: int, props) {
            MDialogController.openDialog(type, props || {})
            const d = testCase.dialogWindow(type)
            tryVerify(() => d.initialFocusItem && testCase.focusShows(d.initialFocusItem), 5000,
                      "the focus shows at first")
            return d
        }

        function closed(type: int) {
            tryVerify(() => !MDialogController.isDialogVisible(type), 5000, "dialog " + type + " closes")
        }

        // "Select the Color Mode You Want": the mode chosen has the focus, shown; the arrow keys
        // choose another (Right is forward in the reading direction, Down a row down), Tab
        // goes on to the buttons, and Return saves the chosen mode. Escape saves nothing.
        function test_colourMode_data() {
            return [{tag: "return saves", key: "Return"}, {tag: "escape cancels", key: "Escape"}]
        }

        function test_colourMode(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            testCase.startProgram()
            const path = TestSupport.makeProgramFile("sketchpad", true)
            const d = testCase.openDialog(MDialogController.TypeGameModeColorModeDialog, {
                currentMonitorIndex: 0,
                type: Monidesk.ColorModeDialogType.CreateByUser,
                executableUrl: Context.urlFromLocalFile(path),
                appType: "tool"
            })
            const grid = findChild(d.contentItem, "modeGrid")
            const modes = d.modeNames
            verify(modes.length >= 4, JSON.stringify(modes))
            const mode = (index) => findChild(grid, "mode_" + modes[index])
            compare(d.activeFocusItem, mode(0))
            testCase.shoot("keyboard-colourmode-first", d)
            // Forward along the row, then a row down; back at the start nothing moves further.
            testCase.focusMoves(testCase.rtl ? "Left" : "Right", mode(1), "the second mode")
            verify(mode(1).checked)
            verify(!mode(0).checked)
            testCase.focusMoves("Down", mode(3), "the mode below")
            verify(mode(3).checked)
            testCase.focusMoves("Up", mode(1), "the mode above")
            testCase.focusMoves(testCase.rtl ? "Right" : "Left", mode(0), "the first mode")
            testCase.focusMoves(testCase.rtl ? "Left" : "Right", mode(1), "the second mode again")
            testCase.shoot("keyboard-colourmode-moved", d)
            // The modes are one stop: Tab goes to Save, Cancel, and back to the chosen mode.
            const cycle = testCase.tabCycle(d)
            compare(testCase.names(cycle), ["saveButton", "cancelButton", "mode_" + modes[1]])
            verify(testCase.inReadingOrder(cycle.slice(0, 2)))
            const entries = Context.toolAppSettings.length
            testCase.press(data.key)
            testCase.closed(MDialogController.TypeGameModeColorModeDialog)
            if (data.key === "Return") {
                compare(Context.toolAppSettings.length, entries + 1)
                const entry = Context.toolAppSettings[entries]
                compare(entry.executable.toLowerCase(), path.toLowerCase())
                compare(MCCSMonitorManager.colorModeNameMapping(entry.colorMode), modes[1])
            } else {
                compare(Context.toolAppSettings.length, entries)
            }
        }

        // "When the PC starts up": OK has the focus, so Return answers at once; Tab goes
        // through the boxes and the buttons as they are read; Escape stores nothing.
        function test_closeAction_data() {
            return [{tag: "return", key: "Return", stored: true}, {tag: "escape", key: "Escape", stored: false}]
        }

        function test_closeAction(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            Context.setSetting("autoLaunch", false)
            testCase.startProgram()
            const d = testCase.openDialog(MDialogController.TypeCloseActionCheckDialog)
            compare(d.activeFocusItem, d.leftButton)
            testCase.shoot("keyboard-closeaction", d)
            const cycle = testCase.tabCycle(d)
            // (The second box waits for the first.)
            compare(testCase.names(cycle), ["rightButton", "autoLaunchBox", "leftButton"])
            // A box is checked with Space, which makes the second one available; Return on a
            // box still answers OK.
            testCase.focusMoves("Tab", d.rightButton, "Cancel")
            testCase.focusMoves("Tab", findChild(d.contentItem, "autoLaunchBox"), "the first box")
            testCase.press("space")
            tryVerify(() => d.isAutoLaunch)
            const second = findChild(d.contentItem, "autoLaunchHideBox")
            testCase.focusMoves("Tab", second, "the second box")
            verify(testCase.inReadingOrder([findChild(d.contentItem, "autoLaunchBox"), second, d.leftButton,
                                            d.rightButton]))
            testCase.press(data.key)
            testCase.closed(MDialogController.TypeCloseActionCheckDialog)
            compare(Context.setting("autoLaunch", false), data.stored)
        }

        // The text dialogs: the left button (the answer that goes on) has the focus and Return
        // presses it; Escape closes without an answer; Tab reaches the close button first, as
        // it is read.
        function test_textDialogs_data() {
            return [
                {tag: "monitor not found", type: MDialogController.TypeMonitorNotFound, key: "Escape",
                 order: ["closeButton", "leftButton", "rightButton"]},
                {tag: "hint", type: MDialogController.TypeHintMessageDialog, key: "Return",
                 props: {titleText: "A hint", text: "Said once."}, order: ["leftButton"]},
                {tag: "removal", type: MDialogController.TypeDeleteAppSettingConfirmDialog, key: "Escape",
                 order: ["leftButton", "rightButton"]},
                {tag: "update", type: MDialogController.TypeUpdateAvailable, key: "Escape",
                 order: ["leftButton", "rightButton"]},
            ]
        }

        function test_textDialogs(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            testCase.startProgram()
            const d = testCase.openDialog(data.type, data.props)
            compare(d.activeFocusItem, d.leftButton)
            leftClicks.target = d
            leftClicks.clear()
            dismissals.target = d
            dismissals.clear()
            if (data.order.length > 1) {
                // Round from the left button: the others, and back to it.
                const cycle = testCase.tabCycle(d)
                const start = data.order.indexOf("leftButton")
                const expected = data.order.slice(start + 1).concat(data.order.slice(0, start + 1))
                compare(testCase.names(cycle), expected)
                const order = data.order.map((name) => findChild(d.contentItem, name))
                verify(testCase.inReadingOrder(order))
            }
            testCase.press(data.key)
            // (Hiding, the window is no longer visible a moment before it says so.)
            tryCompare(data.key === "Return" ? leftClicks : dismissals, "count", 1)
            testCase.closed(data.type)
            compare(leftClicks.count + dismissals.count, 1)
        }

        // The settings window: the current tab has the focus; the arrow keys move along the
        // tabs (the list is one stop for Tab) and Return chooses one; Escape closes the window
        // as its close button does.
        function test_settingsTabs() {
            Context.setSetting("appAbandonVersion", Context.version)
            const main = testCase.startProgram()
            mouseClick(testCase.part("infoButton"))
            const d = testCase.dialogWindow(MDialogController.TypeUpdate)
            const tab = (type) => findChild(d.contentItem, "tab" + type)
            tryVerify(() => testCase.focusShows(tab(MDialogController.TabSettings)), 5000,
                      "the focus shows on the current tab")
            testCase.focusMoves("Down", tab(MDialogController.TabUpdate), "the next tab")
            compare(d.tabIndex, MDialogController.TabSettings)
            testCase.focusMoves("Down", tab(MDialogController.TabAnnouncements), "the tab after")
            testCase.focusMoves("Up", tab(MDialogController.TabUpdate), "the tab before")
            testCase.shoot("keyboard-settings-tab", d)
            testCase.press("Return")
            tryCompare(d, "tabIndex", MDialogController.TabUpdate)
            // The close button, the current tab, then the page.
            const cycle = testCase.tabCycle(d)
            compare(cycle[cycle.length - 1], tab(MDialogController.TabUpdate))
            compare(cycle[cycle.length - 2].objectName, "closeButton")
            verify(d.page.contains(d.page.mapFromItem(cycle[0], 0, 0)), cycle[0].objectName + " is on the page")
            testCase.press("Escape")
            testCase.closed(MDialogController.TypeUpdate)
            tryVerify(() => main.active, 5000, "the main window is active again")
        }

        // Tab reaches every control of a window in the order they are read, and the focus
        // shows on each.
        function test_readingOrder_data() {
            return [
                {tag: "close question", type: MDialogController.TypeCloseActionCheckDialog,
                 order: ["autoLaunchBox", "autoLaunchHideBox", "leftButton", "rightButton"]},
                {tag: "colour mode", type: MDialogController.TypeGameModeColorModeDialog,
                 props: {currentMonitorIndex: 0, type: Monidesk.ColorModeDialogType.Create}},
                {tag: "auto game mode settings", type: MDialogController.TypeGameModeSettingsDialog,
                 props: {currentMonitorIndex: 0}},
                // (No programs: the empty list is no stop.)
                {tag: "add application sync", type: MDialogController.TypeGameModeInstalledAppsDialog,
                 props: {currentMonitorIndex: 0}, order: ["closeButton", "gameTab", "moreButton"]},
                {tag: "monitor not found", type: MDialogController.TypeMonitorNotFound,
                 order: ["closeButton", "leftButton", "rightButton"]},
            ]
        }

        function test_readingOrder(data) {
            Context.setSetting("appAbandonVersion", Context.version)
            Context.setSetting("autoLaunch", true)
            testCase.startProgram()
            const d = testCase.openDialog(data.type, data.props)
            const round = testCase.readingRound(d)
            if (data.order)
                compare(testCase.names(round).filter((name) => name !== ""), data.order)
            verify(round.length >= 2, JSON.stringify(testCase.names(round)))
            verify(testCase.inReadingOrder(round), JSON.stringify(testCase.names(round)))
            testCase.shoot("keyboard-order-" + data.tag.replace(/ /g, "-"), d)
        }

        // "Add Application Sync": the two categories are one stop for Tab; the arrow keys move
        // between them in the reading direction, and Return chooses one.
        function test_applicationCategories() {
            Context.setSetting("appAbandonVersion", Context.version)
            testCase.startProgram()
            const d = testCase.openDialog(MDialogController.TypeGameModeInstalledAppsDialog,
                                          {currentMonitorIndex: 0})
            const games = findChild(d.contentItem, "gameTab")
            const tools = findChild(d.contentItem, "toolTab")
            compare(d.activeFocusItem, games)
            testCase.focusMoves(testCase.rtl ? "Left" : "Right", tools, "the other category")
            compare(d.currentType, "game")
            testCase.press("Return")
            tryCompare(d, "currentType", "tool")
            testCase.focusMoves(testCase.rtl ? "Right" : "Left", games, "the first category")
            verify(testCase.inReadingOrder([games, tools]))
            testCase.press("Escape")
            testCase.closed(MDialogController.TypeGameModeInstalledAppsDialog)
        }

        // The licence and the consent at a first start: the document has the focus, shown;
        // Tab reaches the licence's link, and Return opens it; Escape declines nothing. Read
        // with End and confirmed with Space, Return agrees to the licence. The consent has no
        // default button: read to the end, it is answered only by the key that presses the
        // focused Agree.
        function test_legalDialogs_data() {
            return [{tag: "return", key: "Return"}, {tag: "space", key: "space"}]
        }

        function test_legalDialogs(data) {
            Context.setSetting("eulaVersion", 0)
            Context.membership = Context.MemberUnknown
            testCase.createProgram()
            testCase.window.show()
            testCase.window.requestActivate()
            TestSupport.advance(3000)
            tryVerify(() => MDialogController.isDialogVisible(MDialogController.TypeEULADialog), 5000,
                      "the licence shows")
            const licence = testCase.dialogWindow(MDialogController.TypeEULADialog)
            const view = findChild(licence.contentItem, "documentView")
            tryVerify(() => testCase.focusShows(view), 5000, "the focus shows on the licence")
            testCase.shoot("keyboard-licence", licence)
            testCase.press("Escape")
            const link = findChild(view, "link")
            verify(link, "the licence has a link")
            testCase.focusMoves("Tab", link, "the link")
            verify(licence.visible, "Escape declines nothing")
            compare(TestSupport.quitRequests, 0)
            testCase.shoot("keyboard-licence-link", licence)
            TestSupport.clearOpenedUrls()
            testCase.press("Return")
            tryVerify(() => TestSupport.openedUrls().length === 1, 5000, "the link opens")
            compare(TestSupport.openedUrls()[0], link.href)
            // The link, the confirmation and the buttons, as they are read, and back to the
            // document.
            const confirmation = findChild(licence.contentItem, "confirmation")
            const cycle = testCase.tabCycle(licence)
            compare(testCase.names(cycle), ["confirmation", "leftButton", "documentView", "link"])
            verify(testCase.inReadingOrder([link, confirmation, licence.leftButton]))
            testCase.focusMoves("Shift+Tab", view, "the document")
            testCase.press("End")
            tryVerify(() => licence.hasRead)
            testCase.focusMoves("Tab", link, "the link")
            testCase.focusMoves("Tab", confirmation, "the confirmation")
            testCase.press("space")
            tryVerify(() => licence.confirmed)
            tryVerify(() => licence.rightButton.enabled)
            testCase.press("Return")
            tryVerify(() => MDialogController.isDialogVisible(MDialogController.TypeAnnouncement), 5000,
                      "the consent shows")
            compare(Context.setting("eulaVersion", 0), 1)

            const consent = testCase.dialogWindow(MDialogController.TypeAnnouncement)
            const consentView = findChild(consent.contentItem, "documentView")
            tryVerify(() => testCase.focusShows(consentView), 5000, "the focus shows on the consent")
            testCase.shoot("keyboard-consent", consent)
            testCase.press("Escape")
            const consentLinks = testCase.linksOf(consentView)
            testCase.focusMoves("Tab", consentLinks.length > 0 ? consentLinks[0] : consent.leftButton, "the next stop")
            verify(consent.visible, "Escape declines nothing")
            testCase.focusMoves("Shift+Tab", consentView, "the consent's text")
            testCase.press("End")
            tryVerify(() => consent.hasRead)
            tryVerify(() => consent.rightButton.enabled)
            // Consent is a choice: with the text or Disagree focused, Return and Space agree to
            // nothing; only Agree with the focus takes them.
            testCase.press("Return")
            testCase.press("space")
            testCase.focusMoves("Shift+Tab", consent.rightButton, "Agree")
            testCase.focusMoves("Shift+Tab", consent.leftButton, "Disagree")
            verify(consent.visible, "Return and Space on the text answer nothing")
            compare(Context.setting("gdprVersion", 0), 0)
            testCase.shoot("keyboard-consent-read", consent)
            testCase.focusMoves("Tab", consent.rightButton, "Agree")
            testCase.press(data.key)
            tryVerify(() => !MDialogController.isDialogVisible(MDialogController.TypeAnnouncement), 5000,
                      "the consent is answered")
            tryVerify(() => Context.dataCollectionAgreed)
        }

        // The settings' consent page: the two answers are one stop for Tab, and the arrow keys
        // give the other.
        function test_consentAnswers() {
            Context.setSetting("appAbandonVersion", Context.version)
            testCase.startProgram()
            verify(!Context.dataCollectionAgreed)
            MDialogController.openSettings(MDialogController.TabAnnouncements)
            const d = testCase.dialogWindow(MDialogController.TypeUpdate)
            const disagree = findChild(d.page, "disagreeButton")
            const agree = findChild(d.page, "agreeButton")
            verify(disagree.checked)
            // The close button, the tab, the document and its links, the answer given.
            const view = findChild(d.page, "documentView")
            testCase.focusMoves("Tab", view, "the document")
            for (const link of testCase.linksOf(view))
                testCase.focusMoves("Tab", link, "a link")
            testCase.focusMoves("Tab", disagree, "the answer given")
            testCase.focusMoves(testCase.rtl ? "Left" : "Right", agree, "the other answer")
            tryVerify(() => Context.dataCollectionAgreed)
            verify(agree.checked)
            testCase.shoot("keyboard-consent-page", d)
            testCase.focusMoves(testCase.rtl ? "Right" : "Left", disagree, "the first answer")
            tryVerify(() => !Context.dataCollectionAgreed)
            verify(testCase.inReadingOrder([disagree, agree]))
        }
    }
}
