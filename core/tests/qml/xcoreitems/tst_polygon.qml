import QtQuick
import QtTest
import XCore

Item {
    id: root
    width: 400
    height: 300

    Item {
        id: left
        x: 10
        y: 20
        Item {
            id: inner
            x: 5
            y: 5
        }
    }
    Item {
        id: right
        x: 200
        y: 100
    }

    Component {
        id: polygonComponent
        XCorePolygon {}
    }

    TestCase {
        name: "Polygon"

        function init() {
            failOnWarning(/.?/)
        }

        function test_dataFromScript() {
            const poly = createTemporaryObject(polygonComponent, root)
            poly.data = [1, 2, 3, 4, 5]
            compare(poly.count, 2)
            compare(poly.at(1), Qt.point(3, 4))
            poly.data = [Qt.point(7, 8)]
            compare(poly.count, 1)
            compare(poly.get(0).x, 7)
            const copy = createTemporaryObject(polygonComponent, root, { data: poly })
            compare(copy.count, 1)
            compare(poly.data.length, 1)
            compare(poly.data[0].y, 8)
        }

        function test_signals() {
            const poly = createTemporaryObject(polygonComponent, root)
            const log = []
            poly.aboutToChange.connect(function() { log.push("about") })
            poly.changed.connect(function() { log.push("changed") })
            poly.countChanged.connect(function() { log.push("count") })
            poly.append(1, 1)
            poly.set(0, 2, 2)
            poly.translate(0, 0)
            compare(log, ["about", "changed", "count", "about", "changed"])
        }

        function test_newPolygons() {
            const poly = createTemporaryObject(polygonComponent, root)
            poly.makeRect(Qt.rect(0, 0, 10, 10))
            const moved = poly.translated(Qt.point(5, 0))
            compare(moved.boundingRect(), Qt.rect(5, 0, 10, 10))
            const owned = poly.clone(root)
            compare(owned.count, 5)
            owned.destroy()
            const both = poly.united(moved)
            compare(both.boundingRect(), Qt.rect(0, 0, 15, 10))
            verify(poly.intersectsPolygon(moved))
            verify(!poly.intersectsPolygon(null))
            gc()
            compare(poly.count, 5)
        }

        function test_callbacks() {
            const poly = createTemporaryObject(polygonComponent, root, { data: [1, 1, 2, 2] })
            const seen = []
            poly.forEach(function(x, y, i) { seen.push(x + y + i) })
            compare(seen, [2, 5])
            poly.mapEach(function(x, y) { return Qt.point(y, -x) })
            compare(poly.at(1), Qt.point(2, -2))
            ignoreWarning("[FAIL] forEach callback is not callable")
            poly.forEach(3)
        }

        function test_mapping() {
            const poly = createTemporaryObject(polygonComponent, root, { data: [0, 0, 1, 1] })
            poly.mapFromItemToItem(inner, right)
            compare(poly.at(0), Qt.point(-185, -75))
            poly.mapFromItemToScene(right)
            compare(poly.at(0), Qt.point(15, 25))
            poly.mapFromSceneToItem(left)
            compare(poly.at(1), Qt.point(6, 6))
            // From the scene when no item is named; nothing without the target item.
            poly.mapFromItemToItem(null, left)
            compare(poly.at(0), Qt.point(-5, -15))
            poly.mapFromItemToItem(left, null)
            compare(poly.at(0), Qt.point(-5, -15))
        }
    }
}
