import QtQuick
import QtTest

TestCase {
    id: testCase
    name: "DeferredCallbacks"

    property var calls: []
    property QtObject owner: null

    Component {
        id: ownerComponent
        QtObject {}
    }

    function record(text) {
        calls = calls.concat([text])
    }

    function init() {
        calls = []
        owner = ownerComponent.createObject(testCase)
    }

    function cleanup() {
        Context.postCancelAll()
        if (owner)
            owner.destroy()
    }

    function test_post() {
        Context.post(owner, function () { record("a") })
        Context.post(owner, "tag", function () { record("b") })
        Context.post(null, function () { record("c") })
        compare(calls, [])
        TestClock.advance(0)
        compare(calls, ["a", "b", "c"])
    }

    function test_postLater() {
        Context.postLater(owner, 100, function () { record("plain") })
        Context.postLater(owner, "tag", 50, function () { record("tagged") })
        TestClock.advance(49)
        compare(calls, [])
        TestClock.advance(1)
        compare(calls, ["tagged"])
        TestClock.advance(50)
        compare(calls, ["tagged", "plain"])
    }

    function test_uniqueReplaces() {
        Context.postUniqueLater(owner, "search", 100, function () { record("first") })
        TestClock.advance(50)
        Context.postUniqueLater(owner, "search", 100, function () { record("second") })
        TestClock.advance(50)
        compare(calls, [])
        TestClock.advance(50)
        compare(calls, ["second"])

        Context.postLater(owner, "save", 100, function () { record("later") })
        Context.postUnique(owner, "save", function () { record("now") })
        TestClock.advance(200)
        compare(calls, ["second", "now"])
    }

    function test_uniqueWithoutTag() {
        Context.postUnique(owner, "", function () { record("one") })
        Context.postUnique(owner, "", function () { record("two") })
        TestClock.advance(0)
        compare(calls, ["one", "two"])
    }

    function test_containsAndCancel() {
        var other = ownerComponent.createObject(testCase)
        Context.postLater(owner, "load", 100, function () { record("load") })
        Context.postLater(owner, "load.more", 100, function () { record("load.more") })
        Context.postLater(other, "load", 100, function () { record("other") })
        verify(Context.postContains(owner, "load"))
        verify(Context.postContains(owner, ""))
        verify(!Context.postContains(owner, "lo"))

        // Equal tags only, no prefixes.
        Context.postCancel(owner, "load")
        verify(!Context.postContains(owner, "load"))
        verify(Context.postContains(owner, "load.more"))
        Context.postCancel(owner)
        verify(!Context.postContains(owner, ""))
        verify(Context.postContains(other, "load"))
        TestClock.advance(100)
        compare(calls, ["other"])
        other.destroy()
    }

    function test_cancelAll() {
        var other = ownerComponent.createObject(testCase)
        Context.postLater(owner, "a", 10, function () { record("a") })
        Context.postLater(other, "b", 10, function () { record("b") })
        Context.post(null, function () { record("c") })
        Context.postCancelAll()
        TestClock.advance(100)
        compare(calls, [])
        other.destroy()
    }

    function test_ownerGone() {
        Context.postLater(owner, "gone", 100, function () { record("gone") })
        owner.destroy()
        owner = null
        TestClock.advance(100)
        compare(calls, [])
    }

    function test_notCallable() {
        Context.post(owner, undefined)
        Context.post(owner, null)
        ignoreWarning(/\[FAIL\] can not dispatch: QVariant\(QString, "text"\)/)
        Context.postLater(owner, "t", 10, "text")
        verify(!Context.postContains(owner, ""))
    }
}
