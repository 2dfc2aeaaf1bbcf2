import QtQuick
import QtTest
import Mccs
import Mccs.Controls

// The window bases: size, centring, openFor, the loader's life cycle and the two-button
// dialog's buttons.
Item {
    id: root
    width: 400
    height: 400

    Component {
        id: plainWindow
        LabelledWindow {}
    }

    Component {
        id: dialogComponent
        MTwoButtonDialog {
            property int count: 0
        }
    }

    MPopupLoader {
        id: loader
        sourceComponent: plainWindow
    }

    SignalSpy { id: openedSpy; target: loader; signalName: "opened" }
    SignalSpy { id: closedSpy; target: loader; signalName: "closed" }

    TestCase {
        name: "Windows"
        when: windowShown

        function cleanup() {
            loader.close()
            tryCompare(loader, "active", false)
            openedSpy.clear()
            closedSpy.clear()
        }

        function test_sizeFromContent() {
            const w = createTemporaryObject(plainWindow, null)
            compare(w.width, 110)
            compare(w.height, 90)
            compare(w.radius, 10)
            compare(w.color, Qt.rgba(0, 0, 0, 0))
            compare(w.modality, Qt.ApplicationModal)
            verify(w.flags & Qt.Tool)
            verify(w.flags & Qt.FramelessWindowHint)
        }

        function test_centredOnReference() {
            const w = createTemporaryObject(plainWindow, null, {referenceRect: Qt.rect(100, 200, 400, 300)})
            compare(w.x, 100 + (400 - 110) / 2)
            compare(w.y, 200 + (300 - 90) / 2)
            // It stays centred when the reference moves.
            w.referenceRect = Qt.rect(0, 0, 210, 190)
            compare(w.x, 50)
            compare(w.y, 50)
        }

        function test_openFor() {
            const w = createTemporaryObject(plainWindow, null)
            w.openFor({label: "given", count: 3, notAProperty: 1, openFor: 5})
            verify(w.visible)
            compare(w.label, "given")
            compare(w.count, 3)
            compare(typeof w.openFor, "function")
            // While visible nothing changes.
            w.openFor({label: "later"})
            compare(w.label, "given")
            w.close()
            verify(!w.visible)
        }

        function test_loaderLifeCycle() {
            compare(loader.active, false)
            compare(loader.isOpened, false)
            loader.openFor({label: "first"})
            verify(loader.isOpened)
            compare(openedSpy.count, 1)
            const w = loader.item as LabelledWindow
            compare(w.label, "first")
            // Opening it again keeps the open window and its properties.
            loader.openFor({label: "second"})
            compare(loader.item, w)
            compare(w.label, "first")
            compare(openedSpy.count, 1)

            loader.close()
            tryCompare(closedSpy, "count", 1)
            compare(loader.isOpened, false)
            // The window goes once it is hidden; the next opening starts from the defaults.
            tryCompare(loader, "active", false)
            compare(loader.item, null)
            loader.openFor({})
            compare((loader.item as LabelledWindow).label, "initial")
        }

        function test_loaderReopenedAtOnce() {
            // Opened again as soon as it is hidden, before the loader lets the window go: the
            // window stays.
            const reopen = () => loader.openFor({label: "again"})
            loader.closed.connect(reopen)
            loader.openFor({})
            loader.close()
            tryCompare(closedSpy, "count", 1)
            loader.closed.disconnect(reopen)
            wait(0)
            verify(loader.active)
            verify(loader.isOpened)
            compare((loader.item as LabelledWindow).label, "again")
        }

        function test_loaderWithoutOpenFor() {
            const plain = Qt.createComponent("PlainWindow.qml")
            compare(plain.status, Component.Ready)
            loader.sourceComponent = plain
            loader.openFor({title: "ignored"})
            verify(loader.isOpened)
            compare(loader.window.title, "")
            loader.close()
            tryCompare(loader, "active", false)
            loader.sourceComponent = plainWindow
        }

        function test_buttons_data() {
            return [
                {tag: "both", left: "No", right: "Yes", leftShown: true, rightShown: true, row: true},
                {tag: "left only", left: "Close", right: "", leftShown: true, rightShown: false, row: true},
                {tag: "right only", left: "", right: "OK", leftShown: false, rightShown: true, row: true},
                {tag: "none", left: "", right: "", leftShown: false, rightShown: false, row: false},
            ]
        }

        function test_buttons(data) {
            const d = createTemporaryObject(dialogComponent, null)
            // Texts given when opening (as the dialog controller does) count too.
            d.openFor({leftButtonText: data.left, rightButtonText: data.right})
            compare(d.leftButton.visible, data.leftShown)
            compare(d.rightButton.visible, data.rightShown)
            compare(d.leftButton.parent.visible, data.row)
            if (data.leftShown && data.rightShown)
                tryVerify(() => Context.isRTLLayout ? d.leftButton.x > d.rightButton.x
                                                    : d.leftButton.x < d.rightButton.x)
            d.close()
        }

        function test_buttonsEnable() {
            const d = createTemporaryObject(dialogComponent, null, {leftButtonText: "L", rightButtonText: "R"})
            verify(d.leftButton.enabled && d.rightButton.enabled)
            d.rightButtonEnable = false
            verify(d.leftButton.enabled)
            verify(!d.rightButton.enabled)
            d.rightButtonEnable = true
            d.buttonsEnable = false
            verify(!d.leftButton.enabled && !d.rightButton.enabled)
            compare(d.leftButton.opacity, 0.5)
        }

        function test_buttonClickCloses_data() {
            return [
                {tag: "left", button: "leftButton", signal: "leftButtonClicked", dismissed: 0},
                {tag: "right", button: "rightButton", signal: "rightButtonClicked", dismissed: 0},
                {tag: "close", button: "closeButton", signal: "closeButtonClicked", dismissed: 1},
            ]
        }

        function test_buttonClickCloses(data) {
            const d = createTemporaryObject(dialogComponent, null,
                {leftButtonText: "L", rightButtonText: "R", showCloseButton: true})
            const spy = createTemporaryObject(signalSpy, null, {target: d, signalName: data.signal})
            const dismissed = createTemporaryObject(signalSpy, null, {target: d, signalName: "dismissed"})
            d.openFor({})
            tryVerify(() => d.active)
            const button = findChild(d.contentItem, data.button)
            verify(button.visible)
            mouseClick(button)
            compare(spy.count, 1)
            tryCompare(d, "visible", false)
            wait(0)
            compare(dismissed.count, data.dismissed)
        }

        function test_escapeDismisses() {
            const d = createTemporaryObject(dialogComponent, null, {leftButtonText: "L"})
            const dismissed = createTemporaryObject(signalSpy, null, {target: d, signalName: "dismissed"})
            d.openFor({})
            tryVerify(() => d.active)
            keyClick(Qt.Key_Escape)
            tryCompare(d, "visible", false)
            compare(dismissed.count, 1)
        }

        function test_keyboardReachesButtons() {
            const d = createTemporaryObject(dialogComponent, null, {leftButtonText: "L", rightButtonText: "R"})
            const spy = createTemporaryObject(signalSpy, null, {target: d, signalName: "leftButtonClicked"})
            d.openFor({})
            tryVerify(() => d.active)
            // The left button, the default one, has the focus, visibly; Tab moves on to the right
            // one, and Space presses it.
            const right = createTemporaryObject(signalSpy, null, {target: d, signalName: "rightButtonClicked"})
            tryVerify(() => d.leftButton.activeFocus)
            tryVerify(() => d.leftButton.visualFocus)
            keyClick(Qt.Key_Tab)
            verify(d.rightButton.activeFocus)
            keyClick(Qt.Key_Space)
            compare(right.count, 1)
            compare(spy.count, 0)
        }

        function test_closeButtonMirrored() {
            const d = createTemporaryObject(dialogComponent, null, {showCloseButton: true})
            const close = findChild(d.contentItem, "closeButton")
            if (Context.isRTLLayout)
                compare(close.x, 8)
            else
                compare(close.x, d.width - 8 - 16)
            compare(close.y, 8)
        }

        function test_titleMovesContent() {
            const d = createTemporaryObject(dialogComponent, null)
            compare(d.contentArea.y, 27)
            d.titleText = "A title"
            verify(d.contentArea.y > 19 + 12)
            compare(d.titleLineCount, 1)
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
