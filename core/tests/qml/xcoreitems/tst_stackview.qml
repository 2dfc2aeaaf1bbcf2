import QtQuick
import QtTest
import XCore

Item {
    id: root
    width: 400
    height: 300

    Tracker {
        id: tracker
    }

    Component {
        id: viewComponent
        XCoreStackView {
            width: 400
            height: 300
        }
    }
    Component {
        id: pageComponent
        Rectangle {
            property string label
            property int clicks: 0
            property Tracker tracker: null
            color: "tomato"
            Component.onDestruction: {
                if (tracker)
                    tracker.gone++
            }
            MouseArea {
                anchors.fill: parent
                onClicked: parent.clicks++
            }
        }
    }
    Component {
        id: objectComponent
        QtObject {}
    }
    // An effect the test drives by hand.
    Component {
        id: manualEffect
        QtObject {
            property Item enterItem
            property Item exitItem
            property int starts: 0
            property int stopCalls: 0
            signal stopped
            function start() {
                starts++
            }
            function stop() {
                stopCalls++
                stopped()
            }
        }
    }
    // A real animation: the entering page fades in.
    Component {
        id: fadeEffect
        SequentialAnimation {
            id: fade
            property Item enterItem
            property Item exitItem
            NumberAnimation {
                target: fade.enterItem
                property: "opacity"
                from: 0
                to: 1
                duration: 150
            }
        }
    }

    Item {
        id: shelf
        Rectangle {
            id: loose
            width: 10
            height: 20
            implicitWidth: 30
            implicitHeight: 40
        }
    }

    SignalSpy {
        id: activated
        signalName: "itemActivated"
    }
    SignalSpy {
        id: deactivated
        signalName: "itemDeactivated"
    }

    TestCase {
        name: "StackView"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            tracker.gone = 0
            activated.clear()
            deactivated.clear()
        }

        function makeView(properties) {
            const view = createTemporaryObject(viewComponent, root, properties || {})
            activated.target = view
            deactivated.target = view
            return view
        }

        function test_pushUrlText() {
            const view = makeView()
            const item = view.push(Qt.resolvedUrl("Page.qml") + "", { label: "from file" })
            verify(item)
            compare(item.label, "from file")
            compare(item.parent, view)
            compare(item.width, 400)
            compare(item.height, 300)
            compare(view.depth, 1)
            compare(view.currentItem, item)
            verify(!view.busy)
        }

        function test_pushComponentTwice() {
            const view = makeView()
            const first = view.push(pageComponent, { label: "one" })
            const second = view.push(pageComponent, { label: "two" })
            verify(first !== second)
            compare(view.depth, 2)
            verify(!first.visible)
            verify(second.visible)
            compare(activated.count, 2)
            compare(deactivated.count, 1)
            compare(deactivated.signalArguments[0][0], first)
            compare(view.get(0), first)
            compare(view.get(1), second)
            compare(view.get(-1), null)
            compare(view.get(2), null)
        }

        function test_pushExistingItem() {
            const view = makeView()
            compare(view.push(loose), loose)
            compare(loose.parent, view)
            compare(loose.width, 400)
            view.clear()
            compare(view.depth, 0)
            compare(view.currentItem, null)
            compare(loose.parent, shelf)
            verify(!loose.visible)
            compare(loose.width, 30)
            compare(loose.height, 40)
            loose.visible = true
            loose.width = 10
            loose.height = 20
        }

        function test_popTo() {
            const view = makeView()
            const bottom = view.push(pageComponent, { label: "a" })
            const middle = view.push(pageComponent, { label: "b" })
            compare(view.push(pageComponent, { label: "c", tracker: tracker }).tracker, tracker)
            compare(view.popTo(middle), middle)
            compare(view.depth, 2)
            wait(0)
            compare(tracker.gone, 1)
            view.push(pageComponent, { label: "d" })
            compare(view.popTo(0), bottom)
            compare(view.depth, 1)
            verify(bottom.visible)
            compare(view.currentItem, bottom)
            // Nothing to go back to.
            compare(view.pop(), null)
            compare(view.depth, 1)
        }

        function test_popToInvalidTarget() {
            const view = makeView()
            view.push(pageComponent)
            const top = view.push(pageComponent)
            compare(view.popTo(loose), null)
            compare(view.popTo(7), null)
            compare(view.depth, 2)
            compare(view.currentItem, top)
            verify(!view.busy)
            // The top page itself: it stays shown.
            compare(view.popTo(1), top)
            verify(top.visible)
        }

        function test_replace() {
            const view = makeView()
            compare(view.replace(pageComponent, { label: "first" }).label, "first")
            compare(view.depth, 1)
            view.push(pageComponent, { label: "second", tracker: tracker })
            const third = view.replace(pageComponent, { label: "third" })
            compare(view.depth, 2)
            compare(view.get(1), third)
            wait(0)
            compare(tracker.gone, 1)
            const only = view.replaceTo(0, Qt.resolvedUrl("Page.qml"), { label: "only" })
            compare(view.depth, 1)
            compare(only.label, "only")
            compare(view.replaceTo(loose, pageComponent), null)
        }

        function test_failedPage() {
            const view = makeView()
            view.push(pageComponent)
            ignoreWarning(/^\[FAIL\] unable to create item:/)
            compare(view.push(objectComponent), null)
            ignoreWarning(/^\[FAIL\] unable to create item:/)
            compare(view.push("file:///nonexistent/Missing.qml"), null)
            compare(view.push(42), null)
            compare(view.depth, 1)
            verify(!view.busy)
        }

        function test_manualTransition() {
            const effect = createTemporaryObject(manualEffect, root)
            const view = makeView({ transitionEffect: effect })
            const a = view.push(pageComponent, {}, XCoreStackView.Immediate)
            compare(effect.starts, 0)
            const b = view.push(pageComponent)
            verify(view.busy)
            compare(effect.starts, 1)
            compare(effect.enterItem, b)
            compare(effect.exitItem, a)
            // The leaving page shows until the switch ends.
            verify(a.visible)

            // A new push first stops the running switch.
            const c = view.push(pageComponent, { tracker: tracker })
            compare(effect.stopCalls, 1)
            verify(!a.visible)
            compare(effect.enterItem, c)
            compare(effect.exitItem, b)
            verify(view.busy)
            effect.stopped()
            verify(!view.busy)
            verify(!b.visible)
            compare(effect.enterItem, null)
            compare(effect.exitItem, null)

            // The popped page is destroyed only when the switch ends.
            view.pop()
            verify(view.busy)
            verify(c.visible)
            wait(0)
            compare(tracker.gone, 0)
            effect.stopped()
            wait(0)
            compare(tracker.gone, 1)
            verify(b.visible)
        }

        function test_busySwallowsClicks() {
            const effect = createTemporaryObject(manualEffect, root)
            const view = makeView({ transitionEffect: effect })
            const page = view.push(pageComponent, {}, XCoreStackView.Immediate)
            mouseClick(page)
            compare(page.clicks, 1)
            view.push(pageComponent)
            verify(view.busy)
            mouseClick(page)
            compare(page.clicks, 1)
            effect.stopped()
            view.pop(XCoreStackView.Immediate)
            mouseClick(page)
            compare(page.clicks, 2)
        }

        function test_animatedTransition() {
            const effect = createTemporaryObject(fadeEffect, root)
            const view = makeView({ transitionEffect: effect })
            const a = view.push(pageComponent, {}, XCoreStackView.Immediate)
            const b = view.push(pageComponent)
            verify(view.busy)
            verify(effect.running)
            tryCompare(view, "busy", false)
            compare(b.opacity, 1)
            verify(!a.visible)
            compare(deactivated.count, 1)
        }

        function test_resize() {
            const view = makeView()
            const a = view.push(pageComponent)
            const b = view.push(pageComponent)
            view.width = 250
            view.height = 120
            compare(a.width, 250)
            compare(b.height, 120)
        }

        function test_initialItem() {
            const view = makeView({ initialItem: pageComponent })
            compare(view.depth, 1)
            verify(view.currentItem)
            verify(!view.busy)
            view.initialItem = Qt.resolvedUrl("Page.qml")
            compare(view.depth, 1)

            const empty = makeView()
            compare(empty.depth, 0)
            compare(empty.currentItem, null)
            verify(!empty.busy)
        }

        function test_find() {
            const view = makeView()
            view.push(pageComponent, { label: "a" })
            const b = view.push(pageComponent, { label: "b" })
            view.push(pageComponent, { label: "c" })
            const seen = []
            compare(view.find(function(item, index) {
                seen.push(index)
                return item.label === "b"
            }), b)
            compare(seen, [2, 1])
            compare(view.find(function() { return false }), null)
            compare(view.find("no function"), null)
        }
    }
}
