// Input tracking of the framework context and the busy scope for long work on the
// application thread.

#include "xcorecontext.h"

#include <os.h>
#include <osclock.h>
#include <xdispatch.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointerEvent>

namespace {

constexpr qint64 kMouseDelayMs = 15;
constexpr qint64 kKeysDelayMs = 5;
constexpr qint64 kAwakeDelayMs = 30;
constexpr qint64 kIdleMs = 500;
constexpr qint64 kResponsiveIntervalMs = 1000;

// Flags outside this mask, such as the keypad flag, are dropped, so pressing a keypad key does not
// count as a change of modifiers.
constexpr Qt::KeyboardModifiers kModifierMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Application thread only, like the scopes that use them.
bool g_keepResponsive = true;
// Shared by all busy scopes, so several short scopes in a row still pump at most once per
// interval.
qint64 g_lastResponsiveMs = 0;

qint64 monotonicNow()
{
    return Os::clock().monotonicMs();
}

} // namespace

// A filter on the application object sees the events of all objects in the application's thread,
// so no window has to register itself.
void XCoreContext::startInputTracking()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app) {
        app->installEventFilter(this);
        connect(app, &QCoreApplication::aboutToQuit, this,
                [this] { QCoreApplication::instance()->removeEventFilter(this); });
    }
}

bool XCoreContext::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Tablet presses and releases are swallowed before the tracking test, so this holds inside a
    // busy scope as well.
    if (type == QEvent::TabletPress || type == QEvent::TabletRelease)
        return true;
    if (!m_trackInput)
        return QObject::eventFilter(watched, event);

    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // A handled back key is consumed here and reaches neither the modifier update nor the idle
        // check below.
        if (key->key() == Qt::Key_Back && handleBackKey(key))
            return true;
        updateModifiers(key->modifiers());
        break;
    }
    case QEvent::MouseMove: {
        auto *pointer = static_cast<QPointerEvent *>(event);
        if (pointer->pointCount() > 0) {
            const QPointF position = pointer->point(0).globalPosition();
            // An application-wide filter can meet the same move more than once as it passes from
            // window to item; comparing positions posts only for real movement. The position is
            // stored at once and only the signal waits.
            if (position != m_mousePosition) {
                m_mousePosition = position;
                m_dispatcher->postUniqueLater(nullptr, QStringLiteral("events.mouse"),
                                              kMouseDelayMs,
                                              [this] { emit mousePositionChanged(); });
            }
        }
        break;
    }
    case QEvent::ApplicationStateChange:
        // A key released while another application has the focus sends no release here. Without
        // this reset, a Shift held while switching away would stay set.
        updateModifiers(Qt::NoModifier);
        break;
    default:
        break;
    }

    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // m_idleSince is the time of the last signal, not of the last input. After a signal at
        // 1000 ms, input at 1400 ms is ignored and input at 1501 ms posts the next one. Disarming
        // makes a burst of events post only once until the callback has run.
        if (m_awakeArmed && monotonicNow() - m_idleSince > kIdleMs) {
            m_awakeArmed = false;
            m_dispatcher->postUniqueLater(nullptr, QStringLiteral("events.awake"), kAwakeDelayMs,
                                          [this] {
                                              emit userInteration();
                                              m_idleSince = monotonicNow();
                                              m_awakeArmed = true;
                                          });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void XCoreContext::updateModifiers(Qt::KeyboardModifiers modifiers)
{
    // Masking comes before the comparison, so a difference in ignored flags alone emits nothing.
    modifiers &= kModifierMask;
    if (modifiers == m_keyboardModifiers)
        return;
    m_keyboardModifiers = modifiers;
    m_dispatcher->postUniqueLater(nullptr, QStringLiteral("events.keys"), kKeysDelayMs,
                                  [this] { emit keyboardModifiersChanged(); });
}

// --- busy scope -----------------------------------------------------------------------------

XCoreContext::BusyScope::BusyScope(bool pump)
{
    XCoreContext *context = XCoreContext::instance();
    // The previous value is saved rather than assumed true, so an inner scope that ends does not
    // switch tracking back on for the outer one.
    m_savedTrackInput = context->m_trackInput;
    context->m_trackInput = false;
    context->m_awakeArmed = false;
    context->m_dispatcher->cancel(nullptr, QStringLiteral("events."), true);

    m_savedResponsive = g_keepResponsive;
    // A scope without pumping also silences the scopes inside it: they find g_keepResponsive false
    // and take the else branch even when they ask for pumping.
    if (g_keepResponsive && pump)
        tick();
    else
        g_keepResponsive = false;
}

XCoreContext::BusyScope::~BusyScope()
{
    XCoreContext *context = XCoreContext::instance();
    context->m_trackInput = m_savedTrackInput;
    // Set outright, not restored: the callback that would have re-armed it may have been cancelled
    // by the constructor, and later input would then go unreported. In a nested scope this is
    // harmless, as m_trackInput is still false.
    context->m_awakeArmed = true;
    g_keepResponsive = m_savedResponsive;
}

// Long work has to call this repeatedly; calls within the interval return without pumping.
void XCoreContext::BusyScope::tick()
{
    if (!g_keepResponsive)
        return;
    const qint64 now = Os::clock().wallMs();
    if (now - g_lastResponsiveMs <= kResponsiveIntervalMs)
        return;
    // Stamped before pumping, so a tick reached from a handler that runs during the pump returns
    // at once.
    g_lastResponsiveMs = now;
    XPlatform::pumpWindowMessages();
}
