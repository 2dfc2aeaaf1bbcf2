import QtQuick
import QtTest
import XTest

Item {
    id: root

    Component {
        id: ownerComponent
        ListOwner {
            items: [
                QtObject { objectName: "a" },
                QtObject { objectName: "b" }
            ]
        }
    }
    Component {
        id: thing
        QtObject {}
    }

    TestCase {
        name: "ListProperty"

        function names(list) {
            var out = []
            for (var i = 0; i < list.length; ++i)
                out.push(list[i].objectName)
            return out.join(",")
        }

        function test_declaredItemsReachTheStore() {
            var owner = createTemporaryObject(ownerComponent, root)
            compare(owner.storedNames(), "a,b")
            compare(owner.referenceCount(), 2)
            compare(owner.items.length, 2)
            compare(names(owner.items), "a,b")
        }

        function test_filledAndClearedFromQml() {
            var owner = createTemporaryObject(ownerComponent, root)
            var c = createTemporaryObject(thing, root, { objectName: "c" })
            owner.items.push(c)
            compare(owner.storedNames(), "a,b,c")

            owner.items = [c]
            compare(owner.storedNames(), "c")

            owner.items = []
            compare(owner.storedCount(), 0)
            compare(owner.referenceCount(), 0)
        }

        function test_filledAndClearedFromCpp() {
            var owner = createTemporaryObject(ownerComponent, root)
            owner.storeClear()
            compare(owner.items.length, 0)

            var x = createTemporaryObject(thing, root, { objectName: "x" })
            var y = createTemporaryObject(thing, root, { objectName: "y" })
            owner.storeAppend(x)
            owner.storeAppend(y)
            compare(owner.items.length, 2)
            compare(owner.items[1], y)
            verify(owner.items[2] === null || owner.items[2] === undefined)
        }

        // Replacing and shortening go through the generic operations built on the four.
        function test_replaceAndShorten() {
            var owner = createTemporaryObject(ownerComponent, root)
            var z = createTemporaryObject(thing, root, { objectName: "z" })
            owner.items[0] = z
            compare(owner.storedNames(), "z,b")
            owner.items.length = 1
            compare(owner.storedNames(), "z")
        }

        function test_refusedObject() {
            var owner = createTemporaryObject(ownerComponent, root, { refuseName: "no" })
            var no = createTemporaryObject(thing, root, { objectName: "no" })
            ignoreWarning("[FAIL] unable to add item to list property")
            owner.items.push(no)
            compare(owner.storedNames(), "a,b")
        }
    }
}
