import QtQuick
import QtQml.Models
import QtTest
import XCore
import XTest

Item {
    id: root

    property int threshold: 3
    property int compares: 0

    function descending(a, b) {
        root.compares++
        return a.score > b.score
    }
    function ascending(a, b) {
        return a.score < b.score
    }

    Component {
        id: entry
        Item {
            property string name
            property int score
        }
    }
    Component {
        id: plainEntry
        QtObject {
            property string name
            property int score
        }
    }
    Component {
        id: sourceComponent
        ObjectModel {}
    }
    Component {
        id: filterComponent
        XQmlObjectModelFilter {}
    }
    Component {
        id: recorderComponent
        ChangeRecorder {}
    }
    Component {
        id: repeaterComponent
        Repeater {}
    }

    TestCase {
        id: test
        name: "ObjectModelFilter"

        property var source
        property var filter
        property var recorder
        // The plain model: what the source holds, as plain data.
        property var plain: []

        function settle() {
            wait(0)
            wait(0)
        }

        function add(name, score) {
            plain.push({ name: name, score: score })
            source.append(entry.createObject(root, { name: name, score: score }))
        }

        function named(name) {
            for (var i = 0; i < source.count; ++i) {
                if (source.get(i).name === name)
                    return source.get(i)
            }
            return null
        }

        function setScore(name, score) {
            for (var i = 0; i < plain.length; ++i) {
                if (plain[i].name === name)
                    plain[i].score = score
            }
            named(name).score = score
        }

        function filterNames() {
            var out = []
            for (var i = 0; i < filter.count; ++i)
                out.push(filter.get(i).name)
            return out.join(",")
        }

        // What the view must show, worked out from the plain model.
        function expectedNames(predicate, compare) {
            var list = plain.filter(predicate)
            if (compare)
                list.sort(function (a, b) { return compare(a, b) ? -1 : compare(b, a) ? 1 : 0 })
            return list.map(function (e) { return e.name }).join(",")
        }

        function init() {
            root.threshold = 3
            root.compares = 0
            plain = []
            source = createTemporaryObject(sourceComponent, root)
            add("A", 5)
            add("B", 1)
            add("C", 8)
            add("D", 3)
            filter = createTemporaryObject(filterComponent, root)
            recorder = createTemporaryObject(recorderComponent, root, { model: filter })
        }

        function test_unfilteredShowsSourceOrder() {
            filter.model = source
            compare(filter.count, 0)  // filled on the next turn of the event loop
            settle()
            compare(filterNames(), "A,B,C,D")
            compare(recorder.mirrorNames(), "A,B,C,D")
            compare(recorder.log, ["i0:4"])
            compare(recorder.countChanges, 1)
        }

        // Several settings in one turn: one rebuild, which filters and sorts once.
        function test_settingsCoalesce() {
            filter.model = source
            filter.filterBy = "score >= root.threshold"
            filter.live = false
            filter.sortBy = root.descending
            settle()
            compare(recorder.updates, 1)
            compare(filterNames(), "C,A,D")
            verify(root.compares > 0 && root.compares <= 3, root.compares)
        }

        function test_objectStartsToPass() {
            filter.filterBy = "score >= root.threshold"
            filter.model = source
            settle()
            compare(filterNames(), "A,C,D")
            recorder.reset()
            named("B").score = 4
            settle()
            compare(recorder.log, ["i1:1"])
            compare(filterNames(), "A,B,C,D")
        }

        function test_reorderIsOneMove() {
            source.remove(3)
            filter.model = source
            settle()
            recorder.reset()
            filter.sortBy = function (a, b) { return a.name === "C" && b.name !== "C" }
            settle()
            compare(filterNames(), "C,A,B")
            compare(recorder.log, ["r2:1#0 i0:1#0"])
            compare(recorder.mirrorNames(), "C,A,B")
            compare(recorder.countChanges, 0)
        }

        function test_removingTheModel() {
            filter.model = source
            settle()
            recorder.reset()
            filter.model = null
            settle()
            compare(filter.count, 0)
            compare(recorder.log, ["r0:4"])
            compare(recorder.countChanges, 1)

            // An empty view has nothing to report.
            recorder.reset()
            filter.model = createTemporaryObject(sourceComponent, root)
            settle()
            filter.model = null
            settle()
            compare(recorder.log, [])
            compare(recorder.countChanges, 0)
        }

        function test_destroyedModel() {
            var other = createTemporaryObject(sourceComponent, root)
            other.append(plainEntry.createObject(other, { name: "X", score: 1 }))
            filter.model = other
            settle()
            compare(filterNames(), "X")
            other.destroy()
            settle()
            compare(filter.model, null)
            compare(filter.count, 0)
            compare(recorder.mirrorNames(), "")
        }

        function test_queries() {
            filter.model = source
            filter.filterBy = "score > 2"
            settle()
            compare(filter.get(-1), null)
            compare(filter.get(filter.count), null)
            compare(filter.get(0), named("A"))
            compare(recorder.value(1, "score"), "8")
            compare(recorder.value(1, "name"), "C")
            compare(recorder.value(7, "name"), "")
            compare(filter.sortBy, undefined)
        }

        function test_failingFilterExcludes() {
            filter.filterBy = "name === 'B' || nothing.here"
            filter.model = source
            settle()
            compare(filterNames(), "B")
        }

        // A compare function that is no strict ordering leaves a valid view.
        function test_sloppyCompare() {
            filter.model = source
            filter.sortBy = function (a, b) { return true }
            settle()
            compare(filter.count, 4)
            compare(recorder.mirrorNames(), filterNames())
            filter.sortBy = "not a function"
            settle()
            compare(filter.count, 4)
        }

        // One scripted run of edits; after each, both the filter and the list rebuilt from its
        // change sets must match what the plain model says, and so must a view on the filter.
        function test_editSequence() {
            var repeater = createTemporaryObject(repeaterComponent, root, { model: filter })
            var passes = function (e) { return e.score >= root.threshold }
            var all = function (e) { return true }
            var predicate = passes
            var order = null
            var steps = [
                { tag: "model and live filter", act: function () {
                    filter.filterBy = "score >= root.threshold"
                    filter.model = source } },
                { tag: "sorted descending", act: function () {
                    filter.sortBy = root.descending; order = function (a, b) { return a.score > b.score } } },
                { tag: "object starts to pass", act: function () { setScore("B", 9) } },
                { tag: "object stops passing", act: function () { setScore("A", 0) } },
                { tag: "context value lowered", act: function () { root.threshold = 0 } },
                { tag: "re-sorted ascending", act: function () {
                    filter.sortBy = root.ascending; order = function (a, b) { return a.score < b.score } } },
                { tag: "source order", act: function () { filter.sortBy = undefined; order = null } },
                { tag: "object appended", act: function () { add("E", 4) } },
                { tag: "object removed", act: function () {
                    source.remove(1); plain.splice(1, 1) } },
                { tag: "object moved in source", act: function () {
                    source.move(2, 0, 1); plain.unshift(plain.splice(2, 1)[0]) } },
                { tag: "score change sorted", act: function () {
                    filter.sortBy = root.descending; order = function (a, b) { return a.score > b.score }
                    setScore("E", 20) } },
                { tag: "not live", act: function () { filter.live = false } },
                { tag: "change while not live", act: function () {
                    named("D").score = -5 } },
                { tag: "update after change", act: function () {
                    setScore("D", -5); root.threshold = 1; filter.update() } },
                { tag: "live again", act: function () { filter.live = true } },
                { tag: "no filter", act: function () { filter.filterBy = ""; predicate = all } },
                { tag: "model removed", act: function () {
                    filter.model = null; plain = [] } }
            ]
            for (var i = 0; i < steps.length; ++i) {
                steps[i].act()
                settle()
                // While not live the plain model keeps D's old score, as the view must.
                var expected = expectedNames(predicate, order)
                compare(filterNames(), expected, steps[i].tag)
                compare(recorder.mirrorNames(), expected, steps[i].tag)
                compare(repeater.count, filter.count, steps[i].tag)
                for (var k = 0; k < repeater.count; ++k)
                    verify(repeater.itemAt(k) === filter.get(k), steps[i].tag + " item " + k)
            }
        }
    }
}
