import QtQuick
import QtTest
import Mccs
import Mccs.Controls
import PrismlaneTest

// The licence and consent dialogs: "Agree" only once read to the end (and, for the licence,
// confirmed); closing counts as "Disagree".
Item {
    id: root
    width: 400
    height: 400

    readonly property string longText: {
        let s = "<h1>Placeholder</h1>"
        for (let i = 0; i < 40; ++i)
            s += "<p>Paragraph " + i + " of a long placeholder document that needs scrolling.</p>"
        return s
    }
    readonly property string shortText: "<p>Short.</p>"

    Component { id: eulaDialog; MEULADialog {} }
    Component { id: announcementDialog; MAnnouncementDialog {} }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "LegalDialogs"
        when: windowShown

        function open(component, text) {
            const d = createTemporaryObject(component, null)
            d.openFor({text: text})
            tryVerify(() => d.active)
            return d
        }

        function view(d) {
            return findChild(d.contentItem, "documentView")
        }

        function scrollToEnd(d) {
            const v = view(d)
            tryVerify(() => v.activeFocus)
            keyClick(Qt.Key_End)
            tryVerify(() => v.scrollAtEnd)
        }

        function test_licenceNeedsReadingAndConfirmation() {
            const d = open(eulaDialog, root.longText)
            const v = view(d)
            tryVerify(() => v.scrollable)
            verify(!d.hasRead)
            verify(!d.rightButton.enabled)
            verify(d.leftButton.enabled)
            scrollToEnd(d)
            tryVerify(() => d.hasRead)
            // Reading alone is not enough.
            verify(!d.rightButton.enabled)
            mouseClick(findChild(d.contentItem, "confirmation"))
            verify(d.confirmed)
            verify(d.rightButton.enabled)
            v.forceActiveFocus()
            // Scrolling back up keeps it read.
            keyClick(Qt.Key_Home)
            tryCompare(v.scrollBar, "position", 0)
            verify(d.hasRead)
            verify(d.rightButton.enabled)

            const agreed = createTemporaryObject(spyComponent, null, {target: d, signalName: "rightButtonClicked"})
            mouseClick(d.rightButton)
            compare(agreed.count, 1)
        }

        function test_readingNeedsTheEnd() {
            const d = open(eulaDialog, root.longText)
            const v = view(d)
            tryVerify(() => v.scrollable)
            // Half way is not read.
            v.scrollBar.position = 0.3
            wait(0)
            verify(!d.hasRead)
            // Step by step with the keyboard to the end.
            for (let i = 0; i < 200 && !v.scrollAtEnd; ++i)
                keyClick(Qt.Key_Down)
            verify(v.scrollAtEnd)
            verify(d.hasRead)
        }

        function test_wheelReadsToo() {
            const d = open(announcementDialog, root.longText)
            const v = view(d)
            tryVerify(() => v.scrollable)
            for (let i = 0; i < 100 && !v.scrollAtEnd; ++i)
            {
                // The wheel flicks the view: give each turn its time.
                mouseWheel(v, v.width / 2, v.height / 2, 0, -120)
                tryVerify(() => !v.contentItem.moving)
            }
            tryVerify(() => d.hasRead)
            verify(d.rightButton.enabled)
        }

        function test_shortTextCountsAsRead_data() {
            return [
                {tag: "licence", component: eulaDialog, needsConfirmation: true},
                {tag: "consent", component: announcementDialog, needsConfirmation: false},
            ]
        }

        function test_shortTextCountsAsRead(data) {
            const d = open(data.component, root.shortText)
            tryVerify(() => d.hasRead)
            verify(!view(d).scrollable)
            compare(d.rightButton.enabled, !data.needsConfirmation)
        }

        function test_closingDisagrees_data() {
            return [
                {tag: "licence", component: eulaDialog},
                {tag: "consent", component: announcementDialog},
            ]
        }

        // Closed by the window system; Escape alone declines nothing.
        function test_closingDisagrees(data) {
            const d = open(data.component, root.longText)
            const disagreed = createTemporaryObject(spyComponent, null, {target: d, signalName: "leftButtonClicked"})
            const agreed = createTemporaryObject(spyComponent, null, {target: d, signalName: "rightButtonClicked"})
            keyClick(Qt.Key_Escape)
            wait(0)
            verify(d.visible)
            compare(disagreed.count, 0)
            d.close()
            tryCompare(d, "visible", false)
            tryCompare(disagreed, "count", 1)
            compare(agreed.count, 0)
        }

        function test_disagreeButtonOnce() {
            const d = open(announcementDialog, root.longText)
            const disagreed = createTemporaryObject(spyComponent, null, {target: d, signalName: "leftButtonClicked"})
            mouseClick(d.leftButton)
            tryCompare(d, "visible", false)
            wait(0)
            compare(disagreed.count, 1)
        }

        // The links of the text, by the keyboard: after the document, Tab reaches each link in
        // turn (a long one has a ring on each of its lines) and brings it into view; Return
        // opens it; Shift+Tab goes back to the document itself.
        function test_linksByKeyboard() {
            let text = "<p>First <a href='https://a.invalid/one'>one</a>.</p>"
            for (let i = 0; i < 20; ++i)
                text += "<p>Paragraph " + i + " of a long placeholder document that needs scrolling.</p>"
            text += "<p>Then <a href='https://b.invalid/two'>a second link, long enough to go over the end"
                    + " of a line in the dialog's narrow text</a>.</p>"
            const d = open(eulaDialog, text)
            const v = view(d)
            tryVerify(() => v.activeFocus)
            const links = () => {
                const text = findChild(d.contentItem, "documentText")
                const found = []
                for (let i = 0; i < text.children.length; ++i) {
                    if (text.children[i].objectName === "link")
                        found.push(text.children[i])
                }
                return found
            }
            tryCompare(links(), "length", 2)
            const [one, two] = links()
            compare(one.href, "https://a.invalid/one")
            compare(two.href, "https://b.invalid/two")
            compare(one.modelData.rects.length, 1)
            compare(two.modelData.rects.length, 2)
            verify(two.y > one.y)
            keyClick(Qt.Key_Tab)
            verify(one.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(two.activeFocus)
            const shown = two.mapToItem(v, 0, 0, two.width, two.height)
            verify(shown.y >= 0 && shown.y + shown.height <= v.height, JSON.stringify(shown))
            TestSupport.clearOpenedUrls()
            keyClick(Qt.Key_Return)
            compare(TestSupport.openedUrls(), ["https://b.invalid/two"])
            keyClick(Qt.Key_Backtab)
            verify(one.activeFocus)
            keyClick(Qt.Key_Backtab)
            compare(d.activeFocusItem, v)
            verify(v.visualFocus)
            keyClick(Qt.Key_Backtab)
            verify(d.rightButton.enabled ? d.rightButton.activeFocus : d.leftButton.activeFocus)
        }

        function test_textDirection() {
            const d = open(eulaDialog, root.longText)
            const text = findChild(d.contentItem, "documentText")
            compare(text.effectiveHorizontalAlignment, Context.isRTLLayout ? Text.AlignRight : Text.AlignLeft)
            const v = view(d)
            tryVerify(() => v.scrollable)
            // The bar sits beside the text, never over it.
            const bar = v.scrollBar
            if (Context.isRTLLayout)
                verify(bar.x + bar.width < v.leftPadding)
            else
                verify(bar.x > v.width - v.rightPadding)
        }

        function test_licenceGrowsWithTitle() {
            const d = createTemporaryObject(eulaDialog, null, {text: root.shortText})
            compare(d.width, 440)
            compare(d.height, Math.max(360, 360 + 24 * (d.titleLineCount - 1)))
            d.titleText = "A title long enough to need three lines in this dialog, since it goes on and on and on"
            verify(d.titleLineCount >= 2)
            compare(d.height, 360 + 24 * (d.titleLineCount - 1))
        }
    }
}
