import QtQuick
import QtTest
import XCore

Item {
    id: root

    property int offset: 10
    // Not a property the expression could depend on: counting must not re-trigger it.
    property var counter: ({ hits: 0 })

    function hit() {
        return ++counter.hits
    }

    QtObject {
        id: scopeA
        property int a: 2
        property int b: 3
    }
    QtObject {
        id: scopeB
        property int a: 5
        property int b: 7
    }

    Component {
        id: exprComponent
        XQmlExpression {}
    }
    Component {
        id: counted
        XQmlExpression {
            property int changes: 0
            onValueChanged: changes++
        }
    }
    Component {
        id: holder
        QtObject {
            property int a: 1
        }
    }

    TestCase {
        name: "Expression"

        function init() {
            root.offset = 10
            root.counter.hits = 0
            scopeA.a = 2
            scopeA.b = 3
        }

        function test_evaluatedOnceAtCompletion() {
            var e = createTemporaryObject(counted, root,
                                          { scope: scopeA, expression: "root.hit() && 1 + 2" })
            compare(root.counter.hits, 1)
            compare(e.value, 3)
            compare(e.changes, 1)
            compare(e.error, "")
        }

        function test_withoutScopeOrText_data() {
            return [
                { tag: "no scope", scope: null, text: "1 + 2" },
                { tag: "no text", scope: scopeA, text: "" }
            ]
        }
        function test_withoutScopeOrText(data) {
            var e = createTemporaryObject(exprComponent, root,
                                          { scope: data.scope, expression: data.text })
            compare(e.value, undefined)
        }

        function test_followsItsInputs() {
            var e = createTemporaryObject(counted, root,
                                          { scope: scopeA, expression: "a * b + root.offset" })
            compare(e.value, 16)

            scopeA.a = 4              // a property of the scope
            compare(e.value, 22)
            root.offset = 0           // something in the document's context
            compare(e.value, 12)
            scopeA.b = 3              // unchanged: no new value
            compare(e.changes, 3)

            e.scope = scopeB
            compare(e.value, 35)
            e.expression = "a - b"
            compare(e.value, -2)
            scopeA.a = 100            // the old scope no longer counts
            compare(e.value, -2)
            e.scope = null
            compare(e.value, undefined)
        }

        function test_errors_data() {
            return [
                { tag: "ignored", ignoreError: true },
                { tag: "reported", ignoreError: false }
            ]
        }
        function test_errors(data) {
            if (data.ignoreError)
                failOnWarning(/\[FAIL\] evaluate:/)
            else
                ignoreWarning(/^\[FAIL\] evaluate: "a \+ missing" error: ".*missing.*"$/)
            var e = createTemporaryObject(exprComponent, root, {
                                              ignoreError: data.ignoreError,
                                              scope: scopeA,
                                              expression: "a + missing"
                                          })
            compare(e.value, undefined)
            if (data.ignoreError) {
                compare(e.error, "")
            } else {
                verify(e.error.indexOf("missing") >= 0, e.error)
                // A good text clears the error again.
                e.expression = "a + 1"
                compare(e.value, 3)
                compare(e.error, "")
            }
        }

        function test_scopeDestroyed() {
            var scope = holder.createObject(root, { a: 1 })
            var e = createTemporaryObject(exprComponent, root,
                                          { scope: scope, expression: "a + root.offset" })
            compare(e.value, 11)
            scope.destroy()
            wait(0)
            root.offset = 20
            compare(e.value, undefined)
        }
    }
}
