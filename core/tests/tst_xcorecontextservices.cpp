/*
 * Drives the one process-wide XCoreContext through posted callbacks, toasts, intents, input
 * tracking and busy scopes, with time moved by hand through the OsFixture. The context outlives
 * the single test, so init() moves the clock on, clears the settings and cancels posted tasks
 * before each one. Input tests send synthetic events to a plain receiver, then check both the
 * context's signals and what still reached that receiver. Expected times are exact: a check just
 * before a deadline is paired with one on it.
 */
#include <logcapture.h>
#include <osfixture.h>

#include <xcorecontext.h>
#include <xenvironment.h>

#include <QGuiApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// The process-wide context, with the two virtual operations under the test's control.
class TestContext : public XCoreContext
{
public:
    using XCoreContext::XCoreContext;

    // True keeps the back key from its receiver, false lets it through; backKeyAndTablet() checks
    // both.
    bool handleBackKey(QKeyEvent *) override { return consumeBack; }
    // True makes startIntent() return 0 without calling a receiver and emit intentBlocked.
    bool isIntentBlocked(QObject *) override { return blockIntents; }

    // Both flags live as long as the context, so init() has to put them back to false for the next
    // test.
    bool consumeBack = false;
    bool blockIntents = false;
};

XCoreContext *makeContext()
{
    return new TestContext;
}

// The downcast is unchecked. It holds because initTestCase() registers makeContext() before init()
// first asks for the instance.
TestContext *context()
{
    return static_cast<TestContext *>(XCoreContext::instance());
}

// Counts what reaches it.
class Receiver : public QObject
{
public:
    // Returning true without calling QObject::event() means no default handling runs. An event
    // stopped before delivery leaves no entry, which is how the tests tell swallowed from
    // delivered.
    bool event(QEvent *event) override
    {
        received.append(event->type());
        return true;
    }
    QList<QEvent::Type> received;
};

// The answer travels back through the 'handled' property: MEMBER lets setProperty("handled", n)
// write the field directly, without a setter.
class Intent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int handled MEMBER handled)

public:
    // Its own receiver, for a start without a target.
    Q_INVOKABLE void intent(const QVariant &intent)
    {
        seen = intent.value<QObject *>();
        handled = selfAnswer;
    }

    // A start value that no receiver answers with shows whether startIntent() touched the
    // property: it reads 0 after a start nobody handled, and still 7 after a blocked one.
    int handled = 7;
    int selfAnswer = 0;
    QObject *seen = nullptr;
};

// Has no 'handled' property, so startIntent() turns it down before a receiver is called.
class PlainIntent : public QObject
{
    Q_OBJECT
};

// An object that handles intents with a given answer (0: looks and passes on).
class Handler : public QObject
{
    Q_OBJECT

public:
    explicit Handler(int answer, QObject *parent = nullptr) : QObject(parent), answer(answer) {}

    // Q_INVOKABLE puts the method into the meta-object, so it can be called by name on a plain
    // QObject pointer.
    Q_INVOKABLE void intent(const QVariant &intent)
    {
        ++calls;
        seen = intent.value<QObject *>();
        // An answer of 0 leaves the property alone, so the search goes on to the parent; any other
        // value ends it.
        if (answer)
            seen->setProperty("handled", answer);
    }

    int answer;
    int calls = 0;
    QObject *seen = nullptr;
};

// The counterpart of Handler in the item tree. QQuickItem's constructor makes the given parent
// both the visual parent and the owning QObject parent, so deleting the root item deletes the
// whole chain.
class HandlerItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit HandlerItem(int answer, QQuickItem *parent = nullptr)
        : QQuickItem(parent), answer(answer)
    {}

    Q_INVOKABLE void intent(const QVariant &intent)
    {
        ++calls;
        if (answer)
            intent.value<QObject *>()->setProperty("handled", answer);
    }

    int answer;
    int calls = 0;
};

// The local position stays at (1, 1); only the global one varies, and that is what mousePosition()
// is compared with.
void moveMouse(QObject *receiver, const QPointF &global)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(1, 1), global, Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &event);
}

// sendEvent() delivers before it returns and takes no ownership, so the event can live on the
// stack.
void key(QObject *receiver, QEvent::Type type, int code, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(type, code, modifiers);
    QCoreApplication::sendEvent(receiver, &event);
}

// The ways of dropping the tasks the context posts without a context object.
enum class Cancel { All, NullContext, NullContextEmptyTag, NullContextTag };

// Only NullContextTag uses the tag; the other ways ignore it, so callers may pass one for every
// row.
void cancelOwnTasks(Cancel how, const QString &tag = QString())
{
    switch (how) {
    case Cancel::All:
        context()->postCancelAll();
        break;
    case Cancel::NullContext:
        context()->postCancel(nullptr);
        break;
    case Cancel::NullContextEmptyTag:
        context()->postCancel(nullptr, QString());
        break;
    case Cancel::NullContextTag:
        context()->postCancel(nullptr, tag);
        break;
    }
}

} // namespace

// Lets a Cancel travel in a QVariant, as addColumn() and QFETCH need. The macro specialises a Qt
// template, so it must stand outside the namespace above and before the first use.
Q_DECLARE_METATYPE(Cancel)

class TestXCoreContextServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void callbackFailures();
    void callbackContextGone();
    void toastQueue();
    void toastsOff();
    void toastAfterCancel_data();
    void toastAfterCancel();
    void toastKeptByOtherCancels();
    void intents_data();
    void intents();
    void intentSkips();
    void mouseDebounced();
    void modifiersDebounced();
    void modifierMaskAndStateChange();
    void interactionReports();
    void interactionAfterCancel_data();
    void interactionAfterCancel();
    void backKeyAndTablet();
    void busyScopeSilences();
    void busyScopeTicks();

private:
    OsFixture m_os;
    // Shared by the input tests; init() empties its list, so counts start from zero in each.
    Receiver m_receiver;
};

void TestXCoreContextServices::initTestCase()
{
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    // One clock for the whole run: the one context keeps its times across the tests.
    m_os = OsFixture::install();
    XCoreContext::setInstanceFactory(makeContext);
}

// Moves the clock alone here, which delivers no queued events, as busyScopeTicks() relies on;
// m_os.advance() also lets due tasks run.
void TestXCoreContextServices::init()
{
    // A quiet minute after anything earlier tests did.
    m_os.clock->advance(60000);
    // Without the "toast" setting toasts are off. toastsOff() starts from that state, and the
    // tests that want toasts switch them on themselves.
    QSettings().clear();
    // Taking down a leftover toast emits toast() with an empty text. Done here, that comes before
    // the test creates its spy and is not counted.
    context()->postCancelAll();
    context()->consumeBack = false;
    context()->blockIntents = false;
    m_receiver.received.clear();
}

void TestXCoreContextServices::cleanup()
{
    context()->postCancelAll();
}

void TestXCoreContextServices::callbackFailures()
{
    QJSEngine engine;
    QObject owner;
    LogCapture log;
    // Undefined and null count as no callback: nothing is posted and nothing is logged. Another
    // value that can't be called, such as 42 below, is not posted either but logs one failure.
    context()->post(&owner, QJSValue());
    context()->post(&owner, QJSValue(QJSValue::NullValue));
    QVERIFY(!context()->postContains(&owner, QString()));
    QVERIFY(log.entries().isEmpty());

    context()->postLater(&owner, QStringLiteral("t"), 10, engine.toScriptValue(42));
    QVERIFY(!context()->postContains(&owner, QString()));
    QCOMPARE(log.count(QStringLiteral("[FAIL] can not dispatch:")), 1);
    QVERIFY(log.contains(QStringLiteral("42")));
}

void TestXCoreContextServices::callbackContextGone()
{
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("calls"), 0);
    const QJSValue func = engine.evaluate(QStringLiteral("(function () { calls += 1; })"));
    QVERIFY(func.isCallable());
    // Held by pointer so that the owner can be destroyed while its task is still waiting.
    auto owner = std::make_unique<QObject>();
    QObject other;
    context()->postLater(owner.get(), 100, func);
    context()->postLater(&other, QStringLiteral("x"), 100, func);
    // A null context ties the task to no object, so it runs whatever happens to the owner.
    context()->post(nullptr, func);
    owner.reset();
    m_os.advance(100);
    // The one of the gone owner never ran; the others did.
    QCOMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 2);
}

// Three toasts asked for at once follow each other: "first" at 0 ms, "second" at 2000, "third" at
// 4000 with its own 500 ms, and an empty text at 4500 to take the last one down.
void TestXCoreContextServices::toastQueue()
{
    QSettings().setValue(QStringLiteral("toast"), true);
    QSignalSpy toasts(context(), &XCoreContext::toast);
    context()->showToast(QStringLiteral("first"));
    context()->showToast(QStringLiteral("second"));
    context()->showToast(QStringLiteral("third"), 500);
    QCOMPARE(toasts.size(), 1);
    // takeFirst() empties the spy again, so each later size() counts only what came since the
    // previous check.
    QCOMPARE(toasts.takeFirst().at(0).toString(), QStringLiteral("first"));
    m_os.advance(1999);
    QCOMPARE(toasts.size(), 0);
    m_os.advance(1);
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.takeFirst().at(0).toString(), QStringLiteral("second"));
    m_os.advance(2000);
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.takeFirst().at(0).toString(), QStringLiteral("third"));
    m_os.advance(499);
    QCOMPARE(toasts.size(), 0);
    m_os.advance(1);
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.takeFirst().at(0).toString(), QString());
    m_os.advance(5000);
    QCOMPARE(toasts.size(), 0);

    // Nothing showing: the next one comes at once.
    context()->showToast(QStringLiteral("later"));
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.takeFirst().at(0).toString(), QStringLiteral("later"));
}

// With toasts off, showToast() still emits at once, but with an empty text instead of the one
// asked for.
void TestXCoreContextServices::toastsOff()
{
    QSignalSpy toasts(context(), &XCoreContext::toast);
    context()->showToast(QStringLiteral("unseen"));
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.takeFirst().at(0).toString(), QString());

    // Switched off while one shows: the queue is emptied when that one ends.
    QSettings().setValue(QStringLiteral("toast"), true);
    context()->showToast(QStringLiteral("one"));
    context()->showToast(QStringLiteral("two"));
    QSettings().setValue(QStringLiteral("toast"), false);
    m_os.advance(2000);
    // Switched on again to show that "two" was really dropped when "one" ended, not just held back
    // until toasts are allowed.
    QSettings().setValue(QStringLiteral("toast"), true);
    m_os.advance(5000);
    QCOMPARE(toasts.size(), 2);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("one"));
    QCOMPARE(toasts.at(1).at(0).toString(), QString());
}

// Cancel by another tag is left out because it must not end a toast; toastKeptByOtherCancels()
// covers that.
void TestXCoreContextServices::toastAfterCancel_data()
{
    QTest::addColumn<Cancel>("how");
    QTest::newRow("postCancelAll") << Cancel::All;
    QTest::newRow("postCancel(null)") << Cancel::NullContext;
    QTest::newRow("postCancel(null, \"\")") << Cancel::NullContextEmptyTag;
}

void TestXCoreContextServices::toastAfterCancel()
{
    QFETCH(Cancel, how);
    QSettings().setValue(QStringLiteral("toast"), true);
    QSignalSpy toasts(context(), &XCoreContext::toast);
    context()->showToast(QStringLiteral("cut short"));
    context()->showToast(QStringLiteral("never shown"));
    cancelOwnTasks(how);
    // The showing toast is taken down, with those that waited behind it; a later one shows
    // again.
    QCOMPARE(toasts.size(), 2);
    QCOMPARE(toasts.at(1).at(0).toString(), QString());
    context()->showToast(QStringLiteral("again"));
    QCOMPARE(toasts.size(), 3);
    QCOMPARE(toasts.at(2).at(0).toString(), QStringLiteral("again"));
    // "again" gets its full 2000 ms from its own start. The emissions are then "cut short", empty,
    // "again", empty, and "never shown" must not appear among them.
    m_os.advance(2000);
    QCOMPARE(toasts.size(), 4);
    QCOMPARE(toasts.at(3).at(0).toString(), QString());
    m_os.advance(5000);
    QCOMPARE(toasts.size(), 4);
}

void TestXCoreContextServices::toastKeptByOtherCancels()
{
    QSettings().setValue(QStringLiteral("toast"), true);
    QSignalSpy toasts(context(), &XCoreContext::toast);
    QObject owner;
    context()->showToast(QStringLiteral("stays"));
    context()->showToast(QStringLiteral("next"));
    // Neither cancel matches the toast's task: the first names the tag of the interaction report,
    // the second an object that posted nothing.
    context()->postCancel(nullptr, QStringLiteral("events.awake"));
    context()->postCancel(&owner);
    m_os.advance(2000);
    QCOMPARE(toasts.size(), 2);
    QCOMPARE(toasts.at(1).at(0).toString(), QStringLiteral("next"));
}

void TestXCoreContextServices::intents_data()
{
    QTest::addColumn<QList<int>>("answers"); // target first, then up the parents
    QTest::addColumn<bool>("items");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("calls");

    // The target (0) looks and passes on, its parent answers 1 and ends the search, so the root,
    // which would answer 2, is never called.
    QTest::newRow("parent item handles") << QList<int>{0, 1, 2} << true << 1 << QList<int>{1, 1, 0};
    QTest::newRow("target handles") << QList<int>{3, 1} << true << 3 << QList<int>{1, 0};
    QTest::newRow("nobody handles") << QList<int>{0, 0} << true << 0 << QList<int>{1, 1};
    QTest::newRow("object parents") << QList<int>{0, 0, 5} << false << 5 << QList<int>{1, 1, 1};
}

void TestXCoreContextServices::intents()
{
    QFETCH(QList<int>, answers);
    QFETCH(bool, items);
    QFETCH(int, result);
    QFETCH(QList<int>, calls);

    Intent intent;
    std::unique_ptr<QObject> root;
    // Handler and HandlerItem share no base with a call counter, so each count is read through a
    // closure.
    QList<std::function<int()>> callCounts;
    QObject *target = nullptr;
    // Built from the top down, so the last answer is the root.
    for (qsizetype i = answers.size() - 1; i >= 0; --i) {
        QObject *made = nullptr;
        if (items) {
            // The target is still null in the first round, which makes the root; each later object
            // becomes the child of the one before. For {0, 1, 2} the root gets 2 and the last one
            // made, the target, gets 0.
            auto *item = new HandlerItem(answers.at(i), qobject_cast<QQuickItem *>(target));
            // Prepending undoes the bottom-to-top order of the loop, so the counts line up with
            // the "calls" column, target first.
            callCounts.prepend([item] { return item->calls; });
            made = item;
        } else {
            auto *handler = new Handler(answers.at(i), target);
            callCounts.prepend([handler] { return handler->calls; });
            made = handler;
        }
        // Only the root is owned here; the rest are its descendants and go with it.
        if (!root)
            root.reset(made);
        target = made;
    }
    QCOMPARE(context()->startIntent(&intent, target), result);
    QCOMPARE(intent.handled, result);
    for (qsizetype i = 0; i < calls.size(); ++i)
        QCOMPARE(callCounts.at(i)(), calls.at(i));
}

void TestXCoreContextServices::intentSkips()
{
    LogCapture log;
    QCOMPARE(context()->startIntent(nullptr), 0);
    QVERIFY(log.contains(QStringLiteral("[SKIP] skip intent: intent is null")));

    // Without a target the intent is its own first receiver.
    Intent selfHandling;
    selfHandling.selfAnswer = 4;
    QCOMPARE(context()->startIntent(&selfHandling), 4);
    QCOMPARE(selfHandling.seen, &selfHandling);

    Handler receiver(1);
    PlainIntent plain;
    QCOMPARE(context()->startIntent(&plain, &receiver), 0);
    QCOMPARE(receiver.calls, 0);
    QVERIFY(log.contains(
        QStringLiteral("[SKIP] skip intent: intent does not have 'handled' property")));

    context()->blockIntents = true;
    QSignalSpy blocked(context(), &XCoreContext::intentBlocked);
    Intent intent;
    QCOMPARE(context()->startIntent(&intent, &receiver), 0);
    QCOMPARE(receiver.calls, 0);
    // The untouched 7 shows that the block takes effect before the property is reset.
    QCOMPARE(intent.handled, 7);
    QCOMPARE(blocked.size(), 1);
    QCOMPARE(blocked.at(0).at(0).value<QObject *>(), &intent);
    QVERIFY(log.contains(QStringLiteral("[SKIP] skip intent: intent is blocked")));
}

void TestXCoreContextServices::mouseDebounced()
{
    QSignalSpy changes(context(), &XCoreContext::mousePositionChanged);
    for (int i = 0; i < 10; ++i) {
        moveMouse(&m_receiver, QPointF(100 + i, 50));
        m_os.advance(5);
    }
    QCOMPARE(changes.size(), 0);
    // The position is current at once; only its change signal waits.
    QCOMPARE(context()->mousePosition(), QPointF(109, 50));
    // The last move was 5 ms ago, so this makes 14 ms; the next one reaches 15, when the signal
    // comes.
    m_os.advance(9);
    QCOMPARE(changes.size(), 0);
    m_os.advance(1);
    QCOMPARE(changes.size(), 1);
    // The same position again is no change.
    moveMouse(&m_receiver, QPointF(109, 50));
    m_os.advance(100);
    QCOMPARE(changes.size(), 1);
    // The event goes on to its receiver.
    QCOMPARE(m_receiver.received.count(QEvent::MouseMove), 11);
}

void TestXCoreContextServices::modifiersDebounced()
{
    QSignalSpy changes(context(), &XCoreContext::keyboardModifiersChanged);
    // As the window system reports them: the modifier key's own event carries the state
    // before it, which the event turns round.
    key(&m_receiver, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    m_os.advance(2);
    key(&m_receiver, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    m_os.advance(2);
    key(&m_receiver, QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    // Three changes within 4 ms give no signal yet; 5 ms after the last, one signal stands for all
    // and the last state, Control, is what remains.
    QCOMPARE(changes.size(), 0);
    m_os.advance(5);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(context()->keyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier));
    QCOMPARE(context()->property("keyboardModifiers").value<Qt::KeyboardModifiers>(),
             Qt::KeyboardModifiers(Qt::ControlModifier));
    key(&m_receiver, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    m_os.advance(5);
    QCOMPARE(changes.size(), 2);
}

void TestXCoreContextServices::modifierMaskAndStateChange()
{
    QSignalSpy changes(context(), &XCoreContext::keyboardModifiersChanged);
    // The keypad and group switch bits are masked out, leaving Alt alone.
    key(&m_receiver, QEvent::KeyPress, Qt::Key_A,
        Qt::AltModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    m_os.advance(5);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(context()->keyboardModifiers(), Qt::KeyboardModifiers(Qt::AltModifier));
    // Only the dropped bits change: no change.
    key(&m_receiver, QEvent::KeyPress, Qt::Key_A, Qt::AltModifier);
    m_os.advance(5);
    QCOMPARE(changes.size(), 1);

    // Losing the focus forgets a held modifier.
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &inactive);
    m_os.advance(5);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(context()->keyboardModifiers(), Qt::KeyboardModifiers());
}

void TestXCoreContextServices::interactionReports()
{
    QSignalSpy reports(context(), &XCoreContext::userInteration);
    // After a quiet spell the first input is reported 30 ms later.
    m_os.advance(10000);
    QWheelEvent wheel(QPointF(), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&m_receiver, &wheel);
    m_os.advance(29);
    QCOMPARE(reports.size(), 0);
    m_os.advance(1);
    QCOMPARE(reports.size(), 1);

    // Input going on for 2 s is reported about every 530 ms.
    m_os.advance(1000);
    reports.clear();
    for (int t = 0; t < 2000; t += 10) {
        moveMouse(&m_receiver, QPointF(t, t));
        m_os.advance(10);
    }
    // A report comes 30 ms after the first input, then 500 ms pass before input counts again. That
    // puts reports near 30, 560, 1090 and 1620 ms, so four fit; the range leaves room for one
    // fewer.
    QVERIFY2(reports.size() >= 3 && reports.size() <= 4, QByteArray::number(reports.size()));
    m_os.advance(100);
    reports.clear();

    // Input within 500 ms of a report is not reported.
    key(&m_receiver, QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
    // The key came at about 2100 ms, less than 500 ms after the report near 1620.
    m_os.advance(100);
    QCOMPARE(reports.size(), 0);
}

void TestXCoreContextServices::interactionAfterCancel_data()
{
    QTest::addColumn<Cancel>("how");
    QTest::newRow("postCancelAll") << Cancel::All;
    QTest::newRow("postCancel(null)") << Cancel::NullContext;
    // The report waits under the tag "events.awake", which the test passes, so a cancel by that
    // tag has to drop it too.
    QTest::newRow("postCancel(null, tag)") << Cancel::NullContextTag;
}

void TestXCoreContextServices::interactionAfterCancel()
{
    QFETCH(Cancel, how);
    QSignalSpy reports(context(), &XCoreContext::userInteration);
    m_os.advance(1000);
    moveMouse(&m_receiver, QPointF(3, 4));
    cancelOwnTasks(how, QStringLiteral("events.awake"));
    m_os.advance(100);
    QCOMPARE(reports.size(), 0);
    // The dropped report does not keep later input from being reported.
    moveMouse(&m_receiver, QPointF(5, 6));
    // Would stay silent if the dropped report counted as given, since this move comes only 100 ms
    // after the first.
    m_os.advance(30);
    QCOMPARE(reports.size(), 1);
}

void TestXCoreContextServices::backKeyAndTablet()
{
    key(&m_receiver, QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QCOMPARE(m_receiver.received.count(QEvent::KeyPress), 1);
    context()->consumeBack = true;
    key(&m_receiver, QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    key(&m_receiver, QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
    key(&m_receiver, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The second press is Escape: both the press and the release of the back key were swallowed.
    QCOMPARE(m_receiver.received.count(QEvent::KeyPress), 2);
    QCOMPARE(m_receiver.received.count(QEvent::KeyRelease), 0);

    // Tablet presses and releases never arrive, busy or not.
    for (const QEvent::Type type : {QEvent::TabletPress, QEvent::TabletRelease}) {
        QTabletEvent tablet(type, QPointingDevice::primaryPointingDevice(), QPointF(), QPointF(),
                            0.5, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
        QCoreApplication::sendEvent(&m_receiver, &tablet);
        // Lives to the end of the loop body, so each type is sent once outside a scope and once
        // inside.
        XCoreContext::BusyScope busy(false);
        QCoreApplication::sendEvent(&m_receiver, &tablet);
    }
    QCOMPARE(m_receiver.received.count(QEvent::TabletPress), 0);
    QCOMPARE(m_receiver.received.count(QEvent::TabletRelease), 0);
}

void TestXCoreContextServices::busyScopeSilences()
{
    QSignalSpy moves(context(), &XCoreContext::mousePositionChanged);
    QSignalSpy keys(context(), &XCoreContext::keyboardModifiersChanged);
    QSignalSpy reports(context(), &XCoreContext::userInteration);
    m_os.advance(1000);
    moveMouse(&m_receiver, QPointF(-7, -8));
    QJSEngine engine;
    QObject owner;
    // The tag begins like the context's own "events.awake" but belongs to another object, so it
    // must survive the scope's clearing.
    context()->postLater(&owner, QStringLiteral("events.mine"), 10,
                         engine.evaluate(QStringLiteral("(function () {})")));
    {
        XCoreContext::BusyScope busy(true);
        // What was pending when the scope opened is dropped; the caller's own tasks stay.
        QVERIFY(context()->postContains(&owner, QStringLiteral("events.mine")));
        moveMouse(&m_receiver, QPointF(-9, -9));
        key(&m_receiver, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        {
            XCoreContext::BusyScope inner(false);
        }
        // An inner scope restores the outer one's state, not tracking.
        moveMouse(&m_receiver, QPointF(-10, -10));
        m_os.advance(1000);
    }
    // This is the move made before the scope. Its position was taken at once, while its signal and
    // report were dropped; moves inside the scope leave no trace.
    QCOMPARE(context()->mousePosition(), QPointF(-7, -8));
    m_os.advance(1000);
    QCOMPARE(moves.size(), 0);
    QCOMPARE(keys.size(), 0);
    QCOMPARE(reports.size(), 0);

    // Tracking is back afterwards.
    moveMouse(&m_receiver, QPointF(1, 2));
    // Long enough for both the 15 ms position signal and the 30 ms report.
    m_os.advance(30);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(reports.size(), 1);
}

void TestXCoreContextServices::busyScopeTicks()
{
    // Each tick that is due processes what waits in the event queue.
    int delivered = 0;
    QObject target;
    // A queued call runs only when the event queue is processed, so the counter shows whether a
    // tick did that.
    const auto queue = [&] {
        QMetaObject::invokeMethod(
            &target, [&] { ++delivered; }, Qt::QueuedConnection);
    };
    // Past any earlier tick: the scope's first one is due at once.
    XCoreContext::BusyScope busy(true);
    queue();
    m_os.clock->advance(1001);
    XCoreContext::BusyScope::tick();
    QCOMPARE(delivered, 1);

    // At most once a second.
    queue();
    // Exactly 1000 ms is not enough; the tick is due only once more than a second has passed,
    // hence the extra 1 ms below.
    m_os.clock->advance(1000);
    XCoreContext::BusyScope::tick();
    QCOMPARE(delivered, 1);
    m_os.clock->advance(1);
    XCoreContext::BusyScope::tick();
    QCOMPARE(delivered, 2);

    // An inner scope without pump silences them until it closes.
    {
        XCoreContext::BusyScope inner(false);
        queue();
        m_os.clock->advance(5000);
        XCoreContext::BusyScope::tick();
        QCOMPARE(delivered, 2);
        // A nested scope with pump inside it stays silent too.
        XCoreContext::BusyScope nested(true);
        XCoreContext::BusyScope::tick();
        QCOMPARE(delivered, 2);
    }
    // Both inner scopes are closed, and over 5 seconds have passed since the last effective tick,
    // so this one is due and delivers the call that was waiting.
    XCoreContext::BusyScope::tick();
    QCOMPARE(delivered, 3);
}

int main(int argc, char **argv)
{
    // Created before the test object, so the application outlives it.
    QGuiApplication app(argc, argv);
    TestXCoreContextServices test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xcorecontextservices.moc"
