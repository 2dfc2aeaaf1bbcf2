import QtQuick
import QtTest
import XCore
import XTest

Item {
    id: root

    Component {
        id: modelComponent
        XQmlDataModel {
            QtObject { objectName: "one" }
            QtObject { objectName: "two" }
            QtObject { objectName: "three" }
        }
    }
    Component {
        id: nestedComponent
        NestedDataModel {
            QtObject { objectName: "own1" }
            QtObject { objectName: "nest1" }
            QtObject { objectName: "own2" }
            QtObject { objectName: "nest2" }
        }
    }
    Component {
        id: watcherComponent
        ObjectWatcher {}
    }
    Component {
        id: thing
        QtObject {}
    }

    TestCase {
        name: "DataModel"

        function names(list) {
            var out = []
            for (var i = 0; i < list.length; ++i)
                out.push(list[i] ? list[i].objectName : "null")
            return out.join(",")
        }

        function watchAll(model) {
            var watcher = createTemporaryObject(watcherComponent, root)
            for (var i = 0; i < model.contentData.length; ++i)
                watcher.watch(model.contentData[i])
            return watcher
        }

        function test_declaredChildren() {
            var model = createTemporaryObject(modelComponent, root)
            compare(model.contentData.length, 3)
            compare(names(model.contentData), "one,two,three")
            var watcher = watchAll(model)
            watcher.deleteNow(model.contentData[1])
            compare(model.contentData.length, 2)
            compare(names(model.contentData), "one,three")
            compare(watcher.alive(), 2)
        }

        function test_appendTakesOwnership() {
            var model = modelComponent.createObject(root)
            var extra = thing.createObject(null, { objectName: "extra" })
            model.contentData.push(extra)
            compare(names(model.contentData), "one,two,three,extra")
            var watcher = watchAll(model)
            // Owned by the model: JavaScript's collector leaves it alone, and it goes with
            // the model.
            gc()
            compare(watcher.alive(), 4)
            watcher.deleteNow(model)
            compare(watcher.alive(), 0)
        }

        function test_clearDeletesLater() {
            var model = createTemporaryObject(modelComponent, root)
            var watcher = watchAll(model)
            model.contentData = []
            compare(model.contentData.length, 0)
            compare(watcher.alive(), 3)
            tryVerify(function () { return watcher.alive() === 0 })
        }

        // Shortening and replacing clear the list and append the rest again: only the objects
        // that are not taken back may go.
        function test_shortenAndReplace() {
            var model = createTemporaryObject(modelComponent, root)
            var watcher = watchAll(model)
            model.contentData.length = 2
            compare(names(model.contentData), "one,two")
            var extra = thing.createObject(null, { objectName: "extra" })
            watcher.watch(extra)
            model.contentData[0] = extra
            compare(names(model.contentData), "extra,two")
            tryVerify(function () { return watcher.alive() === 2 })
            wait(0)
            compare(watcher.alive(), 2)
            compare(names(model.contentData), "extra,two")
        }

        function test_nestedDelegateTakesItsItems() {
            var model = createTemporaryObject(nestedComponent, root)
            compare(model.nestedCount(), 2)
            compare(model.contentData.length, 4)
            // The nested delegate's elements come first.
            compare(names(model.contentData), "nest1,nest2,own1,own2")
            verify(!model.contentData[4])
        }
    }
}
