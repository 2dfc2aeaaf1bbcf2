/*
 * Exercises the undo history and the transactions that can hold on to its commands. Test commands
 * write each step into a shared journal, and a recorder notes the stack's signals by name, so the
 * tests can compare what ran and what was announced, in order. The index is the position of the
 * last command done, -1 when none is; setIndex(), undo() and redo() run the steps between the old
 * and the new position. Commands that leave the history are deleted later, not at once, so the
 * tests deliver those deletions by hand before they check that an object is gone.
 */
#include <logcapture.h>
#include <testpaths.h>

#include <xcommand.h>
#include <xcommandstack.h>
#include <xtransaction.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// A command that writes what it does into a shared journal.
class JournalCommand : public XCommand
{
public:
    // The journal is borrowed and must outlive the command.
    JournalCommand(const QString &title, QStringList *journal) : m_journal(journal)
    {
        setTitle(title);
    }
    void redo() override { m_journal->append(QStringLiteral("redo ") + title()); }
    void undo() override { m_journal->append(QStringLiteral("undo ") + title()); }

private:
    QStringList *m_journal;
};

// A journalling command that takes itself out of its stack while one of its steps runs: its
// redo or its undo.
class SelfRemovingCommand : public JournalCommand
{
public:
    // onRedo picks the step in which the command leaves, so the opposite step can be used to
    // position the stack without losing the command.
    SelfRemovingCommand(const QString &title, QStringList *journal, XCommandStack *stack,
                        bool onRedo)
        : JournalCommand(title, journal), m_stack(stack), m_onRedo(onRedo)
    {}
    void redo() override
    {
        JournalCommand::redo();
        if (m_onRedo)
            m_stack->discard(this, false);
    }
    void undo() override
    {
        JournalCommand::undo();
        if (!m_onRedo)
            m_stack->discard(this, false);
    }

private:
    XCommandStack *m_stack;
    bool m_onRedo;
};

// The names of the stack's signals in the order they came.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    explicit SignalRecorder(XCommandStack *stack)
    {
        // indexOfSlot() needs the exact signature. A slot without arguments can be connected to
        // signals with any arguments, which lets one slot serve them all.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        const QMetaObject *meta = stack->metaObject();
        // Starting at methodOffset() leaves out the signals inherited from QObject, such as
        // destroyed, which would otherwise show up in the lists compared.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                connect(stack, method, this, slot);
        }
    }

    QStringList seen;

public slots:
    void record()
    {
        // sender() and senderSignalIndex() are valid only while a slot runs through a direct
        // connection. That holds here because stack and recorder live in the same thread.
        seen.append(
            QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()));
    }
};

// A transaction that holds what it links to, as an engine built on the base does, and
// records the steps it is handed.
class RecordingTransaction : public XTransaction
{
public:
    using XTransaction::refreshDone;
    using XTransaction::refreshRedo;
    using XTransaction::refreshUndo;
    using XTransaction::trackDone;
    using XTransaction::trackUndo;

    // Declaring these overrides hides the base overloads of the same names, among them those that
    // take a script function. The using declarations above make them callable again.
    void trackDone(QObject *, const QString &, const Action &action) override
    {
        journal.append(QStringLiteral("done"));
        actions.append(action);
    }
    void trackUndo(QObject *, const QString &, const Action &action) override
    {
        journal.append(QStringLiteral("undo"));
        actions.append(action);
    }
    void refreshUndo(QObject *, const Action &action) override
    {
        journal.append(QStringLiteral("refreshUndo"));
        actions.append(action);
    }
    void refreshDone(QObject *, const Action &action) override
    {
        journal.append(QStringLiteral("refreshDone"));
        actions.append(action);
    }
    void refreshRedo(QObject *, const Action &action) override
    {
        journal.append(QStringLiteral("refreshRedo"));
        actions.append(action);
    }
    // Lets a test close the transaction, after which script functions are neither run nor
    // recorded.
    void close() { setClosed(true); }

    // Filled in step with actions: entry i names the call that brought action i.
    QStringList journal;
    QList<Action> actions;
};

// deleteLater() just posts an event, and the tests do not enter an event loop, so the event is
// sent here. The null receiver stands for every object of this thread.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestXCommandStack : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pushThree();
    void pushAfterUndoDropsTheTail();
    void limitTrimsOldest_data();
    void limitTrimsOldest();
    void loweringTheLimit();
    void settingIndex();
    void settingIndexOnEmptyStack();
    void settingIndexPastACommandRemovingItself_data();
    void settingIndexPastACommandRemovingItself();
    void cleanPosition();
    void suspendedPushRunsAndDrops();
    void discard_data();
    void discard();
    void emptyTitles();
    void clear();
    void titlesTranslated();
    void commandRemovingItself();
    void scriptSteps();
    void heldCommandOutlivesTheLimit();
    void heldCommandOutlivesTheStack();
    void transactionScriptActions();
    void transactionRefusesNonFunctions();

private:
    // The caller gets a bare pointer and hands it to a stack, which becomes its parent and so its
    // owner.
    JournalCommand *command(const QString &title) { return new JournalCommand(title, &m_journal); }
    void pushTitles(XCommandStack &stack, const QStringList &titles)
    {
        for (const QString &title : titles)
            stack.push(command(title));
    }

    QStringList m_journal;
};

void TestXCommandStack::init()
{
    m_journal.clear();
}

void TestXCommandStack::cleanup()
{
    // Commands dropped by one test or row are deleted before the next one starts.
    processDeferredDeletes();
}

void TestXCommandStack::pushThree()
{
    XCommandStack stack;
    // A new stack has an empty title. "Can't Undo" appears once the titles have been worked out
    // after a change, as in clear().
    QCOMPARE(stack.undoTitle(), QString());
    SignalRecorder recorder(&stack);
    QPointer<XCommand> first = command(QStringLiteral("a"));
    stack.push(first);
    // The isRedoingChanged pair brackets the running step, and the rest follows when it is over.
    // canRedoChanged is absent because redo is impossible both before and after.
    QCOMPARE(recorder.seen, (QStringList{"isRedoingChanged", "isRedoingChanged", "undoTitleChanged",
                                         "redoTitleChanged", "canUndoChanged", "indexChanged",
                                         "cleanStateChanged", "depthChanged"}));
    pushTitles(stack, {QStringLiteral("b"), QStringLiteral("c")});

    QCOMPARE(m_journal, (QStringList{"redo a", "redo b", "redo c"}));
    QCOMPARE(stack.depth(), 3);
    QCOMPARE(stack.index(), 2);
    QVERIFY(stack.canUndo());
    QVERIFY(!stack.canRedo());
    QCOMPARE(stack.undoTitle(), QStringLiteral("Undo c"));
    QCOMPARE(stack.redoTitle(), QStringLiteral("Can't Redo"));
    QCOMPARE(stack.title(0), QStringLiteral("a"));
    // Positions outside 0 to depth - 1 give an empty title or a null command instead of failing.
    QCOMPARE(stack.title(3), QString());
    QCOMPARE(stack.title(-1), QString());
    QCOMPARE(stack.command(0), first.data());
    QCOMPARE(stack.command(3), nullptr);
    QCOMPARE(first->parent(), &stack);
    QVERIFY(!stack.cleanState());

    // The index goes from 2 to 1. The undo title names the command at the index, "b", and the redo
    // title the one after it, "c".
    stack.undo();
    QCOMPARE(stack.undoTitle(), QStringLiteral("Undo b"));
    QCOMPARE(stack.redoTitle(), QStringLiteral("Redo c"));
    QVERIFY(stack.canRedo());
}

void TestXCommandStack::pushAfterUndoDropsTheTail()
{
    XCommandStack stack;
    pushTitles(stack, {QStringLiteral("a"), QStringLiteral("b")});
    QPointer<XCommand> c = command(QStringLiteral("c"));
    stack.push(c);
    stack.markClean();
    QCOMPARE(stack.cleanIndex(), 2);
    QPointer<XCommand> b = stack.command(1);
    // Two undos take the index from 2 to 0, so "b" and "c" form the undone tail that the next push
    // drops.
    stack.undo();
    stack.undo();
    QCOMPARE(stack.index(), 0);

    SignalRecorder recorder(&stack);
    stack.push(command(QStringLiteral("d")));
    QCOMPARE(stack.depth(), 2);
    // The clean position 2 belonged to the dropped "c". It becomes -1, not the place that "d" now
    // fills, since that state cannot be reached again.
    QCOMPARE(stack.cleanIndex(), -1);
    QVERIFY(recorder.seen.contains(QStringLiteral("cleanIndexChanged")));
    QCOMPARE(stack.title(1), QStringLiteral("d"));
    // Dropped when control returns to the event loop.
    QVERIFY(b && c);
    processDeferredDeletes();
    QVERIFY(!b && !c);
}

void TestXCommandStack::limitTrimsOldest_data()
{
    QTest::addColumn<int>("clean");
    QTest::addColumn<int>("expectedClean");
    // Pushing "c" onto a full stack removes "a" and moves the others down by one. The clean
    // position 0 goes with "a"; in the next row it follows "b" from 1 to 0.
    QTest::newRow("clean at the trimmed command") << 0 << -1;
    QTest::newRow("clean above it moves down") << 1 << 0;
}

void TestXCommandStack::limitTrimsOldest()
{
    QFETCH(int, clean);
    QFETCH(int, expectedClean);
    XCommandStack stack;
    stack.setUndoLimit(2);
    QPointer<XCommand> oldest = command(QStringLiteral("a"));
    stack.push(oldest);
    stack.push(command(QStringLiteral("b")));
    stack.setIndex(clean);
    stack.markClean();
    // Back at the top, so the push has no undone tail to drop and the limit alone decides what
    // goes.
    stack.setIndex(1);

    stack.push(command(QStringLiteral("c")));
    QCOMPARE(stack.depth(), 2);
    QCOMPARE(stack.index(), 1);
    QCOMPARE(stack.cleanIndex(), expectedClean);
    QCOMPARE(stack.title(0), QStringLiteral("b"));
    processDeferredDeletes();
    QVERIFY(!oldest);
}

void TestXCommandStack::loweringTheLimit()
{
    XCommandStack stack;
    pushTitles(stack, {"a", "b", "c", "d", "e"});
    stack.setIndex(0);
    stack.markClean();
    SignalRecorder recorder(&stack);
    stack.setUndoLimit(2);
    // a (done), b and c go; d and e are left undone.
    QCOMPARE(stack.depth(), 2);
    // Three commands go from the front, which would take the index from 0 to -3; it stops at -1.
    // The clean index is -1 as well, so the two match and the stack still counts as clean.
    QCOMPARE(stack.index(), -1);
    QCOMPARE(stack.cleanIndex(), -1);
    QVERIFY(stack.cleanState());
    QVERIFY(!stack.canUndo());
    QCOMPARE(stack.undoTitle(), QStringLiteral("Can't Undo"));
    QCOMPARE(stack.redoTitle(), QStringLiteral("Redo d"));
    // canRedoChanged and cleanStateChanged are absent: both values are the same before and after,
    // although the commands behind them differ.
    QCOMPARE(recorder.seen,
             (QStringList{"undoLimitChanged", "depthChanged", "indexChanged", "cleanIndexChanged",
                          "undoTitleChanged", "redoTitleChanged", "canUndoChanged"}));
    recorder.seen.clear();
    stack.setUndoLimit(2);
    QCOMPARE(recorder.seen, QStringList());
    // No limit.
    stack.setUndoLimit(0);
    // With the index at -1 the first push drops "d" and "e" as an undone tail, so the depth of 3
    // is made up of "f", "g" and "h". The old limit of 2 would have cut it.
    pushTitles(stack, {"f", "g", "h"});
    QCOMPARE(stack.depth(), 3);
}

void TestXCommandStack::settingIndex()
{
    XCommandStack stack;
    pushTitles(stack, {"a", "b", "c"});
    m_journal.clear();
    SignalRecorder recorder(&stack);
    stack.setIndex(-1);
    QCOMPARE(m_journal, (QStringList{"undo c", "undo b", "undo a"}));
    // One bracket around all three steps.
    QCOMPARE(recorder.seen.count(QStringLiteral("isUndoingChanged")), 2);
    QCOMPARE(stack.index(), -1);

    m_journal.clear();
    // A position past the end is cut to the last command: 7 becomes 2.
    stack.setIndex(7);
    QCOMPARE(m_journal, (QStringList{"redo a", "redo b", "redo c"}));
    QCOMPARE(stack.index(), 2);
    QVERIFY(!stack.isRedoing());
}

void TestXCommandStack::settingIndexOnEmptyStack()
{
    XCommandStack stack;
    SignalRecorder recorder(&stack);
    // Without commands any position is cut to -1, which is where the index already is, so no
    // signal may come.
    stack.setIndex(3);
    stack.setIndex(-5);
    stack.undo();
    stack.redo();
    QCOMPARE(recorder.seen, QStringList());
    QCOMPARE(stack.index(), -1);
}

void TestXCommandStack::settingIndexPastACommandRemovingItself_data()
{
    // The history's titles ("*" marks the command that takes itself out in the direction
    // of the move), where the index starts and where it is set.
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("left");
    // After "redo s" the command leaves and "b" moves from position 2 to 1. The move must still
    // run "b", and it ends at 1 although 2 was asked for.
    QTest::newRow("redo to the end")
        << QStringList{"a", "*s", "b"} << -1 << 2 << QStringList{"redo a", "redo s", "redo b"} << 1
        << QStringList{"a", "b"};
    // The target is the command that stood at 2 when the move began, "b". After the shift "c"
    // stands at 2 and must not run.
    QTest::newRow("redo part of the way")
        << QStringList{"a", "*s", "b", "c"} << -1 << 2 << QStringList{"redo a", "redo s", "redo b"}
        << 1 << QStringList{"a", "b", "c"};
    QTest::newRow("redo, the last step goes")
        << QStringList{"a", "b", "*s"} << -1 << 2 << QStringList{"redo a", "redo b", "redo s"} << 1
        << QStringList{"a", "b"};
    QTest::newRow("undo to the start")
        << QStringList{"a", "*s", "b"} << 2 << -1 << QStringList{"undo b", "undo s", "undo a"} << -1
        << QStringList{"a", "b"};
    // The target 1 lies below the command that goes, so it needs no shift: the index ends on "b",
    // and "c" moves down to 2, undone.
    QTest::newRow("undo part of the way")
        << QStringList{"a", "b", "*s", "c"} << 3 << 1 << QStringList{"undo c", "undo s"} << 1
        << QStringList{"a", "b", "c"};
}

void TestXCommandStack::settingIndexPastACommandRemovingItself()
{
    // The commands behind the one that went move up: the steps go on with them, and the
    // index ends past the last command that ran, as single steps would leave it.
    QFETCH(QStringList, titles);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, steps);
    QFETCH(int, index);
    QFETCH(QStringList, left);
    XCommandStack stack;
    for (const QString &title : titles) {
        // The star is cut from the title, and the direction of the move decides which step removes
        // the command. Pushing with false adds a command as done without running it, so none
        // leaves while the history is built.
        if (title.startsWith(QLatin1Char('*')))
            stack.push(new SelfRemovingCommand(title.mid(1), &m_journal, &stack, to > from), false);
        else
            stack.push(command(title), false);
    }
    // Goes to the start position, which for the redo rows undoes everything. The journal is then
    // cleared of those steps.
    stack.setIndex(from);
    m_journal.clear();
    SignalRecorder recorder(&stack);

    stack.setIndex(to);
    QCOMPARE(m_journal, steps);
    QCOMPARE(stack.index(), index);
    QStringList history;
    for (int i = 0; i < stack.depth(); ++i)
        history.append(stack.title(i));
    QCOMPARE(history, left);
    // The check for a negative index also guards left.at(), which must not be called with -1.
    QCOMPARE(stack.undoTitle(),
             index < 0 ? QStringLiteral("Can't Undo") : QStringLiteral("Undo ") + left.at(index));
    QVERIFY(!stack.isRedoing());
    QVERIFY(!stack.isUndoing());
    QCOMPARE(recorder.seen.count(QStringLiteral("indexChanged")) > 0, index != from);
}

void TestXCommandStack::cleanPosition()
{
    XCommandStack stack;
    QVERIFY(stack.cleanState());
    pushTitles(stack, {"a", "b"});
    QVERIFY(!stack.cleanState());
    stack.markClean();
    QVERIFY(stack.cleanState());
    QCOMPARE(stack.cleanIndex(), 1);
    // The clean state is a comparison of positions, not a flag that a step clears: leaving
    // position 1 ends it and coming back restores it.
    stack.undo();
    QVERIFY(!stack.cleanState());
    stack.redo();
    QVERIFY(stack.cleanState());
}

void TestXCommandStack::suspendedPushRunsAndDrops()
{
    XCommandStack stack;
    pushTitles(stack, {"a"});
    stack.suspend();
    // Suspensions are counted, so two calls need two resumes, as checked below.
    stack.suspend();
    QVERIFY(stack.isSuspended());
    QPointer<XCommand> quiet = command(QStringLiteral("quiet"));
    // While suspended, a push still runs the command but does not enter it in the history. The
    // stack then disposes of it, so the caller must not keep using the pointer.
    stack.push(quiet);
    QCOMPARE(m_journal.last(), QStringLiteral("redo quiet"));
    QCOMPARE(stack.depth(), 1);
    processDeferredDeletes();
    QVERIFY(!quiet);
    stack.resume();
    QVERIFY(stack.isSuspended());
    stack.resume();
    QVERIFY(!stack.isSuspended());
    // The command is added without being run: the journal's last entry is still the one of
    // "quiet".
    stack.push(command(QStringLiteral("b")), false);
    QCOMPARE(m_journal.last(), QStringLiteral("redo quiet"));
    QCOMPARE(stack.depth(), 2);
}

void TestXCommandStack::discard_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("runUndo");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<QString>("undoTitle");
    QTest::addColumn<QString>("redoTitle");
    // a b c d with b done last (index 1).
    QTest::newRow("above the index") << 2 << true << 1 << "Undo b"
                                     << "Redo d";
    QTest::newRow("at the index") << 1 << true << 0 << "Undo a"
                                  << "Redo c";
    // Removing "a" shifts "b" from 1 to 0, and the index moves with it, so both titles stay as
    // they were.
    QTest::newRow("below the index, no undo") << 0 << false << 0 << "Undo b"
                                              << "Redo c";
}

void TestXCommandStack::discard()
{
    QFETCH(int, position);
    QFETCH(bool, runUndo);
    QFETCH(int, expectedIndex);
    QFETCH(QString, undoTitle);
    QFETCH(QString, redoTitle);
    XCommandStack stack;
    pushTitles(stack, {"a", "b", "c", "d"});
    stack.setIndex(1);
    stack.setIndex(0);
    stack.setIndex(1);
    // Leaves just what discard() itself runs in the journal.
    m_journal.clear();
    QPointer<XCommand> gone = stack.command(position);
    const QString title = gone->title();

    QVERIFY(stack.discard(gone, runUndo));
    QCOMPARE(m_journal, runUndo ? QStringList{QStringLiteral("undo ") + title} : QStringList());
    QCOMPARE(stack.depth(), 3);
    QCOMPARE(stack.index(), expectedIndex);
    QCOMPARE(stack.undoTitle(), undoTitle);
    QCOMPARE(stack.redoTitle(), redoTitle);
    processDeferredDeletes();
    QVERIFY(!gone);

    // A command that is not in this history, or a null pointer, is refused with false. The
    // stranger lives on the stack frame, so it must not be taken over or deleted.
    JournalCommand stranger(QStringLiteral("x"), &m_journal);
    QVERIFY(!stack.discard(&stranger));
    QVERIFY(!stack.discard(nullptr));
}

void TestXCommandStack::emptyTitles()
{
    XCommandStack stack;
    pushTitles(stack, {QString(), QString()});
    stack.undo();
    // Without a title the text is the bare word, with no trailing blank.
    QCOMPARE(stack.undoTitle(), QStringLiteral("Undo"));
    QCOMPARE(stack.redoTitle(), QStringLiteral("Redo"));
}

void TestXCommandStack::clear()
{
    XCommandStack stack;
    SignalRecorder recorder(&stack);
    stack.clear();
    QCOMPARE(recorder.seen, QStringList());

    pushTitles(stack, {"a", "b"});
    // One command done and one undone, so clearing changes both canUndo and canRedo. The clean
    // state changes too, since an empty history counts as clean.
    stack.undo();
    QPointer<XCommand> a = stack.command(0);
    recorder.seen.clear();
    stack.clear();
    QCOMPARE(recorder.seen,
             (QStringList{"depthChanged", "indexChanged", "canUndoChanged", "canRedoChanged",
                          "undoTitleChanged", "redoTitleChanged", "cleanStateChanged"}));
    QCOMPARE(stack.depth(), 0);
    QCOMPARE(stack.undoTitle(), QStringLiteral("Can't Undo"));
    QCOMPARE(stack.redoTitle(), QStringLiteral("Can't Redo"));
    QVERIFY(stack.cleanState());
    processDeferredDeletes();
    QVERIFY(!a);
}

void TestXCommandStack::titlesTranslated()
{
    QTranslator translator;
    QVERIFY(
        translator.load(QStringLiteral("XCore_de"), TestPaths::binary() + "/translations-xcore"));
    // Installed before the stack builds its titles, and removed at the end so that later tests see
    // the English ones.
    QCoreApplication::installTranslator(&translator);
    XCommandStack stack;
    pushTitles(stack, {"Linie", QString()});
    QCOMPARE(stack.undoTitle(), QStringLiteral("Widerrufen"));
    stack.undo();
    // German puts the title before the verb, so the title has to be placed inside the translated
    // text and cannot be appended to a translated word.
    QCOMPARE(stack.undoTitle(), QStringLiteral("Linie widerrufen"));
    QCOMPARE(stack.redoTitle(), QStringLiteral("Wiederholen"));
    stack.clear();
    QCOMPARE(stack.undoTitle(), QStringLiteral("Widerrufen nicht möglich"));
    QCoreApplication::removeTranslator(&translator);
}

void TestXCommandStack::commandRemovingItself()
{
    // A step that takes its own command out of the history while it runs.
    class SelfDiscarding : public XCommand
    {
    public:
        explicit SelfDiscarding(XCommandStack *stack) : m_stack(stack) {}
        void undo() override { m_stack->discard(this, false); }

    private:
        XCommandStack *m_stack;
    };
    XCommandStack stack;
    pushTitles(stack, {"a"});
    QPointer<XCommand> self = new SelfDiscarding(&stack);
    stack.push(self);
    stack.undo();
    // The command must survive its own undo(), which is still running when discard() is called;
    // the deletion waits for the event.
    QVERIFY(self);
    QCOMPARE(stack.depth(), 1);
    // Leaving has already moved the index from 1 to 0. Stepping back once more would give -1 and
    // count "a" as undone.
    QCOMPARE(stack.index(), 0);
    processDeferredDeletes();
    QVERIFY(!self);
}

void TestXCommandStack::scriptSteps()
{
    // The default steps log their line; a command without script functions does no more.
    LogCapture log;
    XCommandStack stack;
    auto *plain = new XCommand;
    plain->setTitle(QStringLiteral("plain"));
    stack.push(plain);
    stack.undo();
    QVERIFY(log.contains(QStringLiteral("[REDO] \"plain\"")));
    QVERIFY(log.contains(QStringLiteral("[UNDO] \"plain\"")));
    // Qt logs a warning that names QMetaObject when a method called by name does not exist, so a
    // count of 0 shows that no such call was tried.
    QCOMPARE(log.count(QStringLiteral("QMetaObject")), 0);
}

void TestXCommandStack::heldCommandOutlivesTheLimit()
{
    XCommandStack stack;
    stack.setUndoLimit(2);
    pushTitles(stack, {"a", "b"});
    QPointer<XCommand> a = stack.command(0);
    auto transaction = std::make_unique<RecordingTransaction>();
    transaction->link(a);
    QVERIFY(a->isHeld());

    // "c" and "d" push both "a" and "b" out, but "a" is held by the transaction.
    pushTitles(stack, {"c", "d"});
    QCOMPARE(stack.depth(), 2);
    QCOMPARE(stack.title(0), QStringLiteral("c"));
    processDeferredDeletes();
    // Out of the history, still there for the transaction.
    QVERIFY(a);
    QCOMPARE(transaction->linkedCommand(), a.data());
    // Without a parent the command no longer depends on the stack's lifetime; the transaction
    // alone keeps it.
    QCOMPARE(a->parent(), nullptr);

    transaction.reset();
    // Letting go of a command that is in no history deletes it, but through a posted event, so it
    // is still there at this point.
    QVERIFY(a);
    processDeferredDeletes();
    QVERIFY(!a);
}

void TestXCommandStack::heldCommandOutlivesTheStack()
{
    // Declared outside the block below, so it outlives the stack whose command it holds.
    RecordingTransaction transaction;
    QPointer<XCommand> a;
    QPointer<XCommand> b;
    {
        XCommandStack stack;
        pushTitles(stack, {"a", "b"});
        a = stack.command(0);
        b = stack.command(1);
        transaction.link(a);
        // Linking elsewhere lets go of the first.
        transaction.link(b);
        // The last link decides: "a" is held when the stack is destroyed, while "b" has lost its
        // hold and goes with the stack.
        transaction.link(a);
    }
    processDeferredDeletes();
    QVERIFY(a);
    QVERIFY(!b);
    // A command still in a history is not deleted by its holder's release.
    XCommandStack other;
    // The held command, left without a stack, can join another history. That stack now owns it, so
    // the release below must not delete it.
    other.push(a, false);
    transaction.link(nullptr);
    processDeferredDeletes();
    QVERIFY(a);
    QCOMPARE(other.depth(), 1);
}

void TestXCommandStack::transactionScriptActions()
{
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("calls"), 0);
    // The parentheses make this an expression, so evaluate() returns the function itself.
    const QJSValue counter = engine.evaluate(QStringLiteral("(function() { calls += 1; })"));
    // Declared after the engine and so destroyed before it, which matters because the recorded
    // actions keep the script function.
    RecordingTransaction transaction;
    QObject target;

    transaction.trackRedo(&target, counter);
    // Run once at the call, before it is recorded as done.
    QCOMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 1);
    QCOMPARE(transaction.journal, QStringList{QStringLiteral("done")});

    transaction.trackUndo(&target, counter);
    // Each of these two calls records a pair, the undo half first. With "done" and "undo" that
    // makes six entries, and none of them runs the function.
    transaction.refreshDoneUndo(&target, counter);
    transaction.refreshRedoUndo(&target, counter);
    QCOMPARE(transaction.journal, (QStringList{"done", "undo", "refreshUndo", "refreshDone",
                                               "refreshUndo", "refreshRedo"}));
    QCOMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 1);
    // Copies of an action share the function.
    for (const XTransaction::Action &action : std::as_const(transaction.actions))
        action();
    QCOMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 7);

    transaction.close();
    // A closed transaction does not even run the function, though trackRedo() otherwise does so at
    // once.
    transaction.trackRedo(&target, counter);
    transaction.refreshUndo(&target, counter);
    QCOMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 7);
    QCOMPARE(transaction.journal.size(), 6);

    // The base records nothing and commits to no command.
    XTransaction base;
    // The function runs, as before, but the base class keeps nothing of it. So the transaction
    // stays empty and commit() has no command to return.
    base.trackRedo(&target, counter);
    QCOMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 8);
    QVERIFY(base.isEmpty());
    QCOMPARE(base.commit(), nullptr);
}

void TestXCommandStack::transactionRefusesNonFunctions()
{
    QJSEngine engine;
    RecordingTransaction transaction;
    QObject target;
    // A number, an object that cannot be called, a string and an undefined value: being a script
    // object is not enough, it must be a function.
    const QList<QJSValue> values{QJSValue(3), engine.newObject(), QJSValue(QStringLiteral("f")),
                                 QJSValue(QJSValue::UndefinedValue)};
    for (const QJSValue &value : values) {
        transaction.trackUndo(&target, value);
        transaction.trackDone(&target, value);
        transaction.trackRedo(&target, value);
        // Neither half of the pair may be recorded when the value is refused.
        transaction.refreshDoneUndo(&target, value);
    }
    QCOMPARE(transaction.journal, QStringList());
}

QTEST_GUILESS_MAIN(TestXCommandStack)

#include "tst_xcommandstack.moc"
