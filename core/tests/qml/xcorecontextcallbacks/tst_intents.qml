import QtQuick
import QtTest

Item {
    id: root

    property int rootCalls: 0

    function intent(request) {
        rootCalls += 1
        request.handled = 9
    }

    Item {
        id: handlingParent

        property int calls: 0
        property var seen: null

        function intent(request) {
            calls += 1
            seen = request
            request.handled = 1
        }

        Item {
            id: target

            property int calls: 0

            function intent(request) {
                calls += 1
            }
        }
    }

    QtObject {
        id: theIntent
        property int handled: 5
    }

    QtObject {
        id: plainIntent
    }

    TestCase {
        name: "Intents"

        function test_parentItemHandles() {
            compare(Context.startIntent(theIntent, target), 1)
            compare(theIntent.handled, 1)
            compare(target.calls, 1)
            compare(handlingParent.calls, 1)
            verify(handlingParent.seen === theIntent)
            compare(root.rootCalls, 0)
        }

        function test_withoutHandledProperty() {
            ignoreWarning("[SKIP] skip intent: intent does not have 'handled' property")
            compare(Context.startIntent(plainIntent, target), 0)
            compare(target.calls, 1)
        }
    }
}
