import QtQuick
import QtTest
import XCore

Item {
    id: root

    Journal {
        id: journal
    }

    // A command whose steps are QML functions.
    component Step: XCommand {
        property int value
        property Journal journal: null
        function redo() {
            journal.add("redo " + title + " " + value)
        }
        function undo() {
            journal.add("undo " + title + " " + value)
        }
    }

    Component {
        id: stepComponent
        Step {}
    }
    Component {
        id: plainComponent
        XCommand {}
    }
    Component {
        id: stackComponent
        XCommandStack {}
    }
    Component {
        id: transactionComponent
        XTransaction {}
    }

    TestCase {
        name: "Commands"

        function init() {
            failOnWarning(/.?/)
            journal.lines = []
        }

        function step(title, value) {
            return stepComponent.createObject(null, { title: title, value: value,
                                                     journal: journal })
        }

        function test_qmlSteps() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(step("a", 1))
            stack.push(step("b", 2))
            stack.push(step("c", 3), false)
            compare(journal.lines, ["redo a 1", "redo b 2"])
            compare(stack.depth, 3)
            compare(stack.undoTitle, "Undo c")
            stack.undo()
            stack.undo()
            compare(journal.lines, ["redo a 1", "redo b 2", "undo c 3", "undo b 2"])
            compare(stack.redoTitle, "Redo b")
            stack.index = 2
            compare(journal.lines.slice(4), ["redo b 2", "redo c 3"])
            compare(stack.command(1).value, 2)
            compare(stack.command(5), null)
        }

        function test_historySurvivesGarbageCollection() {
            const stack = createTemporaryObject(stackComponent, root)
            for (let i = 0; i < 5; ++i)
                stack.push(step("s" + i, i))
            gc()
            wait(0)
            compare(stack.depth, 5)
            for (let i = 0; i < 5; ++i)
                compare(stack.command(i).value, i)
        }

        function test_limitAndCleanIndex() {
            const stack = createTemporaryObject(stackComponent, root, { undoLimit: 2 })
            stack.push(step("a", 1))
            stack.markClean()
            compare(stack.cleanIndex, 0)
            verify(stack.cleanState)
            stack.push(step("b", 2))
            stack.push(step("c", 3))
            wait(0)
            compare(stack.depth, 2)
            compare(stack.cleanIndex, -1)
            verify(!stack.cleanState)
            compare(stack.title(0), "b")
        }

        function test_plainCommandLogs() {
            // No script steps: only the log line, and no warning.
            const stack = createTemporaryObject(stackComponent, root)
            stack.push(plainComponent.createObject(null, { title: "plain" }))
            stack.undo()
            compare(stack.index, -1)
        }

        function test_suspended() {
            const stack = createTemporaryObject(stackComponent, root)
            stack.suspend()
            verify(stack.isSuspended())
            stack.push(step("quiet", 0))
            compare(journal.lines, ["redo quiet 0"])
            compare(stack.depth, 0)
            stack.resume()
            verify(!stack.isSuspended())
        }

        function test_transactionCallbacks() {
            const transaction = createTemporaryObject(transactionComponent, root,
                                                      { title: "edit" })
            compare(transaction.title, "edit")
            let runs = 0
            transaction.trackRedo(root, function() { runs++ })
            compare(runs, 1)
            // Values that are no functions change nothing and say nothing.
            transaction.trackRedo(root, 3)
            transaction.trackUndo(root, {})
            transaction.refreshDoneUndo(root, "text")
            transaction.refreshRedo(root, undefined)
            compare(runs, 1)
            verify(transaction.isEmpty())
            compare(transaction.commit(), null)
            transaction.rollback()
        }

        function test_transactionLinkKeepsCommand() {
            const stack = createTemporaryObject(stackComponent, root, { undoLimit: 1 })
            const first = step("first", 1)
            stack.push(first)
            const transaction = createTemporaryObject(transactionComponent, root)
            transaction.link(first)
            stack.push(step("second", 2))
            wait(0)
            compare(stack.depth, 1)
            // Still alive for the transaction.
            compare(first.value, 1)
        }
    }
}
