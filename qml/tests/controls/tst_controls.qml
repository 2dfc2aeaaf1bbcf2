import QtQuick
import QtTest
import Mccs
import Mccs.Controls

// The styled controls.
Item {
    id: root
    width: 500
    height: 400
    // As every window of the program does.
    LayoutMirroring.enabled: Context.isRTLLayout
    LayoutMirroring.childrenInherit: true

    Component { id: checkBox; MCheckBox { text: "Check" } }
    Component { id: radioButton; MRadioButton { text: "Radio" } }
    Component { id: switchComponent; MSwitch {} }
    Component { id: button; MButton { text: "Button" } }
    Component { id: busy; MBusyIndicator {} }
    Component { id: progress; MProgressBar { from: 0; to: 10 } }
    Component { id: titleBarButton; MTitleBarButton { imageURL: "qrc:/image/close_nor.svg"; imageHoverURL: "qrc:/image/close_hover.svg" } }
    Component { id: titleBar; MTitleBar { width: 378 } }
    Component { id: textField; MTextField { width: 200; placeholderText: "Type a file name" } }
    Component { id: comboBox; MComboBox { model: ["One", "Two", "Three"] } }
    Component { id: spyComponent; SignalSpy {} }

    function imageName(image) {
        const s = String(image.source)
        return s.substring(s.lastIndexOf("/") + 1)
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function test_checkBoxImages_data() {
            return [
                {tag: "off", enabled: true, checked: false, image: "check_box_nor.svg", color: "#ffffff"},
                {tag: "on", enabled: true, checked: true, image: "check_box_focus.svg", color: "#ffffff"},
                {tag: "disabled off", enabled: false, checked: false, image: "check_box_disable.svg", color: "#5c5c5d"},
                {tag: "disabled on", enabled: false, checked: true, image: "check_box_disable_focus.svg", color: "#5c5c5d"},
            ]
        }

        function test_checkBoxImages(data) {
            const c = createTemporaryObject(checkBox, root, {enabled: data.enabled, checked: data.checked})
            compare(root.imageName(c.indicator.children[0]), data.image)
            compare(c.contentItem.color, data.color)
            compare(c.contentItem.font.pixelSize, 11)
            compare(c.spacing, 6)
            compare(c.padding, 6)
        }

        function test_checkBoxToggles() {
            const c = createTemporaryObject(checkBox, root)
            mouseClick(c)
            verify(c.checked)
            root.forceActiveFocus()
            c.forceActiveFocus(Qt.TabFocusReason)
            verify(c.visualFocus)
            keyClick(Qt.Key_Space)
            verify(!c.checked)
        }

        function test_checkBoxMirrors() {
            const c = createTemporaryObject(checkBox, root, {width: 200})
            if (Context.isRTLLayout)
                verify(c.indicator.x > c.width / 2)
            else
                compare(c.indicator.x, c.leftPadding)
        }

        function test_radioButton() {
            const r = createTemporaryObject(radioButton, root)
            compare(root.imageName(r.image), "check_box_nor.svg")
            compare(r.content.text, "Radio")
            mouseClick(r)
            verify(r.checked)
            compare(root.imageName(r.image), "check_box_focus.svg")
        }

        function test_switchColours_data() {
            return [
                {tag: "off", enabled: true, checked: false, color: MccsStyle.settingsTextColor},
                {tag: "on", enabled: true, checked: true, color: MccsStyle.colorRed},
                {tag: "disabled", enabled: false, checked: true, color: "#5c5c5d"},
            ]
        }

        function test_switchColours(data) {
            const s = createTemporaryObject(switchComponent, root, {enabled: data.enabled, checked: data.checked})
            compare(s.indicator.border.color, data.color)
            compare(s.indicator.children[0].color, data.color)
        }

        function test_switchKnob() {
            const s = createTemporaryObject(switchComponent, root)
            compare(s.width, 88)
            compare(s.height, 22)
            const knob = s.indicator.children[0]
            compare(knob.width, 14)
            const gap = (22 - 14) / 2
            compare(knob.y, gap)
            const start = Context.isRTLLayout ? 88 - gap - 14 : gap
            const end = Context.isRTLLayout ? gap : 88 - gap - 14
            compare(knob.x, start)
            s.checked = true
            compare(knob.x, end)
        }

        function test_switchGrowsWithText() {
            const s = createTemporaryObject(switchComponent, root, {text: "A long text beside the switch that must show whole"})
            compare(s.indicator.width, 44)
            verify(s.width >= 44 + s.spacing + s.contentItem.contentWidth)
            compare(s.contentItem.lineCount, 1)
            compare(s.contentItem.truncated, false)
        }

        function test_switchClicks() {
            const s = createTemporaryObject(switchComponent, root)
            const toggled = createTemporaryObject(spyComponent, root, {target: s, signalName: "toggled"})
            mouseClick(s)
            verify(s.checked)
            // A double click counts as one toggle.
            mouseDoubleClickSequence(s)
            verify(!s.checked)
            compare(toggled.count, 3)
            mouseDoubleClickSequence(s)
            verify(s.checked)
            root.forceActiveFocus()
            s.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            verify(!s.checked)
        }

        function test_buttonLook() {
            const b = createTemporaryObject(button, root)
            compare(b.width, 78)
            compare(b.height, 27)
            compare(b.background.radius, 6)
            compare(b.background.color, MccsStyle.buttonColor)
            compare(b.contentItem.color, "#ffffff")
            mouseMove(b, b.width / 2, b.height / 2)
            tryVerify(() => b.hovered)
            compare(b.background.color, MccsStyle.buttonHoverColor)
            compare(b.contentItem.color, MccsStyle.colorRed)
            b.enabled = false
            compare(b.opacity, 0.5)
            compare(b.background.color, MccsStyle.buttonColor)
            mouseMove(root, 0, 0)
        }

        function test_buttonKeys_data() {
            return [{tag: "space", key: Qt.Key_Space}, {tag: "return", key: Qt.Key_Return}, {tag: "enter", key: Qt.Key_Enter}]
        }

        function test_buttonKeys(data) {
            const b = createTemporaryObject(button, root)
            const clicked = createTemporaryObject(spyComponent, root, {target: b, signalName: "clicked"})
            b.forceActiveFocus(Qt.TabFocusReason)
            verify(b.visualFocus)
            keyClick(data.key)
            compare(clicked.count, 1)
        }

        function test_busyIndicator() {
            const b = createTemporaryObject(busy, root)
            compare(b.width, 168)
            compare(b.children[0].color, MccsStyle.colorRed)
            compare(b.children[1].color, Qt.color("black"))
            verify(b.running)
            tryCompare(b, "count", 1)
            tryCompare(b, "count", 2)
            tryCompare(b, "count", 0)
            // It stands still while hidden.
            b.visible = false
            verify(!b.running)
        }

        function test_progressBar() {
            const p = createTemporaryObject(progress, root, {value: 2.5})
            compare(p.width, 200)
            compare(p.height, 5)
            compare(p.contentItem.children[0].width, 50)
        }

        function test_titleBarButton() {
            const b = createTemporaryObject(titleBarButton, root)
            const clicked = createTemporaryObject(spyComponent, root, {target: b, signalName: "clicked"})
            const image = b.children[0]
            compare(root.imageName(image), "close_nor.svg")
            mouseMove(b, 8, 8)
            tryVerify(() => b.containsMouse)
            compare(root.imageName(image), "close_hover.svg")
            const x = image.x
            mousePress(b, 8, 8)
            verify(b.pressed)
            fuzzyCompare(image.x, x + 0.4, 0.001)
            mouseRelease(b, 8, 8)
            compare(clicked.count, 1)
            b.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(clicked.count, 2)
            mouseMove(root, 0, 0)
        }

        function test_titleBar() {
            const t = createTemporaryObject(titleBar, root, {hasInfo: true})
            compare(t.height, 45)
            const info = findChild(t, "infoButton")
            compare(root.imageName(info.children[0]), "setting_info_nor.svg")
            t.isNewUpdateAvail = true
            compare(root.imageName(info.children[0]), "setting_info_new.svg")
            for (const [name, signal] of [["infoButton", "infoClicked"], ["minimiseButton", "minClicked"], ["closeButton", "closeClicked"]]) {
                const spy = createTemporaryObject(spyComponent, root, {target: t, signalName: signal})
                const b = findChild(t, name)
                verify(b.visible)
                mouseClick(b)
                compare(spy.count, 1, signal)
            }
            t.hasInfo = false
            verify(!info.visible)
        }

        function test_titleBarTitleSize() {
            const t = createTemporaryObject(titleBar, root)
            const title = findChild(t, "titleText")
            compare(title.text, qsTranslate("MTitleBar", "Prismlane"))
            compare(title.font.pixelSize, 14)
            verify(title.font.bold)
            t.hasLogo = false
            compare(title.font.pixelSize, 18)
        }

        function test_titleBarDragsTheWindow() {
            const w = createTemporaryObject(Qt.createComponent("TitleBarWindow.qml"), null)
            w.show()
            waitForRendering(w.contentItem)
            const x = w.x
            const y = w.y
            const bar = w.bar
            mousePress(bar, 100, 20)
            mouseMove(bar, 130, 35)
            mouseRelease(bar, 130, 35)
            compare(w.x, x + 30)
            compare(w.y, y + 15)
            w.close()
        }

        function test_textField() {
            const f = createTemporaryObject(textField, root)
            const placeholder = f.children[0]
            verify(placeholder.visible)
            compare(f.background.border.color, Qt.color("#606060"))
            f.forceActiveFocus()
            compare(f.background.border.color, MccsStyle.focusColor)
            keyClick(Qt.Key_A)
            compare(f.text, "a")
            verify(!placeholder.visible)
        }

        function test_comboBoxPopup_data() {
            return [
                {tag: "centred", alignment: Qt.AlignHCenter},
                {tag: "left", alignment: Qt.AlignLeft},
                {tag: "right", alignment: Qt.AlignRight},
            ]
        }

        function test_comboBoxPopup(data) {
            const c = createTemporaryObject(comboBox, root, {x: 150, y: 20, popupAlignment: data.alignment})
            mouseClick(c)
            tryVerify(() => c.popup.opened)
            const p = c.popup
            compare(p.width, 180)
            verify(p.y >= c.height)
            let expected = data.alignment
            if (Context.isRTLLayout && expected === Qt.AlignLeft)
                expected = Qt.AlignRight
            else if (Context.isRTLLayout && expected === Qt.AlignRight)
                expected = Qt.AlignLeft
            if (expected === Qt.AlignLeft)
                compare(p.x, 0)
            else if (expected === Qt.AlignRight)
                compare(p.x, c.width - p.width)
            else
                compare(p.x, (c.width - p.width) / 2)
            // Three rows fit: no scroll bar.
            compare(p.height, 3 * 24 + 2 * 2 + 2 * 8)
            // Its rows mirror with the box.
            const row = p.contentItem.itemAtIndex(0)
            compare(row.contentItem.effectiveHorizontalAlignment, Context.isRTLLayout ? Text.AlignRight : Text.AlignLeft)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryVerify(() => !c.popup.visible)
            compare(c.currentIndex, 1)
            compare(c.displayText, "Two")
        }

        function test_comboBoxLongList() {
            const items = []
            for (let i = 0; i < 20; ++i)
                items.push("Item " + i)
            const c = createTemporaryObject(comboBox, root, {model: items})
            c.popup.open()
            tryVerify(() => c.popup.opened)
            compare(c.popup.height, 160)
            verify(c.popup.contentItem.contentHeight > c.popup.availableHeight)
        }

        function test_comboBoxHover() {
            const c = createTemporaryObject(comboBox, root, {x: 10, y: 10})
            compare(c.contentItem.color, MccsStyle.settingsTextColor)
            compare(root.imageName(c.indicator), "arrow_down_nor.svg")
            mouseMove(c, c.width / 2, c.height / 2)
            tryVerify(() => c.hovered)
            compare(c.contentItem.color, MccsStyle.colorRed)
            compare(root.imageName(c.indicator), "arrow_down_hover.svg")
            mouseMove(root, 499, 399)
        }
    }
}
