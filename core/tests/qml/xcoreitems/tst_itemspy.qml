import QtQuick
import QtTest
import XCore

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: sceneComponent
        Item {
            id: scene
            property alias holder: holder
            property alias target: target
            property alias spy: spy
            property alias master: master
            property alias branch: branch
            anchors.fill: parent

            // The branch the source lives in.
            Item {
                id: holder
                x: 40
                y: 30
                Rectangle {
                    id: target
                    x: 10
                    y: 20
                    width: 100
                    height: 50
                    XCoreItemSpy {
                        id: spy
                        master: master
                    }
                }
            }
            // Another branch, where the master lives.
            Item {
                id: branch
                x: 5
                y: 5
                Rectangle {
                    id: master
                    color: "gold"
                    width: 1
                    height: 1
                }
            }
        }
    }
    Component {
        id: masterComponent
        Rectangle {}
    }

    TestCase {
        id: testCase
        name: "ItemSpy"
        when: windowShown

        property Rectangle other: null

        function init() {
            failOnWarning(/.?/)
        }

        function test_followsAcrossBranches() {
            const s = createTemporaryObject(sceneComponent, root)
            compare(s.spy.source, s.target)
            // The master covers the source, in its own parent's coordinates.
            compare(s.master.x, 45)
            compare(s.master.y, 45)
            compare(s.master.width, 100)
            compare(s.master.height, 50)
            s.holder.x = 140
            compare(s.master.x, 145)
            s.target.width = 70
            compare(s.master.width, 70)
            s.branch.y = 25
            compare(s.master.y, 25)
        }

        function test_rotatedAncestor() {
            const s = createTemporaryObject(sceneComponent, root)
            s.master.transformOrigin = Item.Center
            s.holder.rotation = 90
            compare(s.master.rotation, 90)
            // The rotated master's top-left corner sits on the spy's corner.
            const corner = s.master.mapToItem(s.branch, 0, 0)
            const spyCorner = s.spy.mapToItem(s.branch, 0, 0)
            fuzzyCompare(corner.x, spyCorner.x, 1e-6)
            fuzzyCompare(corner.y, spyCorner.y, 1e-6)
        }

        function test_scaledAncestor() {
            const s = createTemporaryObject(sceneComponent, root)
            s.holder.transformOrigin = Item.TopLeft
            s.holder.scale = 2
            compare(s.master.width, 200)
            compare(s.master.height, 100)
            compare(s.spy.masterXScale, 2)
            compare(s.spy.masterYScale, 2)
        }

        function test_reparentRewires() {
            const s = createTemporaryObject(sceneComponent, root)
            s.target.parent = s.branch
            compare(s.master.x, 10)
            compare(s.master.y, 20)
            s.branch.x = 50
            // Master and source move together now.
            compare(s.master.x, 10)
        }

        function test_destroyedMaster() {
            const s = createTemporaryObject(sceneComponent, root)
            testCase.other = masterComponent.createObject(s.branch)
            s.spy.master = testCase.other
            compare(testCase.other.width, 100)
            testCase.other.destroy()
            wait(0)
            compare(s.spy.master, null)
            // Moving what the spy watched touches nothing that is gone.
            s.holder.x = 300
            s.target.width = 20
            compare(s.master.width, 100)
        }

        function test_destroyedSource() {
            const s = createTemporaryObject(sceneComponent, root)
            const source = masterComponent.createObject(s.holder, { width: 30, height: 40 })
            s.spy.source = source
            compare(s.spy.source, source)
            compare(s.master.width, 30)
            source.destroy()
            wait(0)
            compare(s.spy.source, null)
            s.target.width = 90
            s.holder.x = 0
            compare(s.master.width, 30)
            // Back to following its parent.
            s.spy.source = null
            compare(s.spy.source, s.target)
            compare(s.master.width, 90)
        }

        function test_masterWithoutParent() {
            const s = createTemporaryObject(sceneComponent, root)
            testCase.other = masterComponent.createObject(null, { x: 7, width: 3 })
            s.spy.master = testCase.other
            compare(testCase.other.x, 7)
            compare(testCase.other.width, 3)
            testCase.other.destroy()
        }

        function test_overlayView() {
            const overlay = createTemporaryQmlObject(
                "import XCore; XCoreOverlayView {}", root)
            compare(overlay.z, 10000)
            verify(overlay.overlayed)
            const changes = createTemporaryQmlObject(
                "import QtTest; SignalSpy { signalName: 'overlayedChanged' }", root)
            changes.target = overlay
            overlay.overlayed = true
            overlay.overlayed = false
            compare(changes.count, 1)
        }
    }
}
