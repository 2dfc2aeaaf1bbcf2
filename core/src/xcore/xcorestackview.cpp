/*
 * Keeps a stack of pages, shows the top one and switches between pages at once or through an
 * effect object. A switch first finishes the running one with abortTransition, marks the view
 * busy, changes m_pages and hands the entering and leaving page to beginTransition. Without an
 * effect the switch is over there; otherwise it ends in endTransition, reached through the
 * effect's stopped() signal or from abortTransition. Pages taken off the stack wait in m_removed
 * until the switch ends, because the leaving item may still be on screen.
 */
#include "xcorestackview.h"

#include "xcorecontext.h"

#include <xqml.h>

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QQuickWindow>

XCoreStackView::XCoreStackView(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
}

XCoreStackView::~XCoreStackView()
{
    // Comes first, so that a stopped() signal sent while the pages are deleted cannot call into a
    // view that is being torn down.
    if (m_transitionEffect)
        disconnect(m_transitionEffect, nullptr, this, nullptr);
    // The list is emptied before its pages are deleted, so code that runs during the deletion
    // finds no dangling pointers in it.
    qDeleteAll(std::exchange(m_removed, {}));
    qDeleteAll(std::exchange(m_pages, {}));
}

void XCoreStackView::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // The filter is on only while busy, so between switches childMouseEventFilter is not asked at
    // all.
    setFiltersChildMouseEvents(busy);
    emit busyChanged();
}

bool XCoreStackView::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    // While busy, clicks do not reach the pages.
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    // Events other than a press are held back only while no item has grabbed the mouse, so an item
    // pressed before the switch still gets its release.
    QQuickWindow *window = item->window();
    return window && !window->mouseGrabberItem();
}

void XCoreStackView::setTransitionEffect(QObject *effect)
{
    if (m_transitionEffect == effect)
        return;
    // The string form of connect and disconnect is needed because the effect is a plain QObject
    // whose type, and so its stopped() signal, is known only at run time.
    if (m_transitionEffect)
        disconnect(m_transitionEffect, SIGNAL(stopped()), this, SLOT(endTransition()));
    m_transitionEffect = effect;
    if (effect)
        connect(effect, SIGNAL(stopped()), this, SLOT(endTransition()));
    emit transitionEffectChanged();
}

XCoreStackElement *XCoreStackView::addPage(const QVariant &item, const QVariantMap &props)
{
    XCoreStackElement *page = XCoreStackElement::fromVariant(this, XQml::toVariant(item));
    if (!page)
        return nullptr;
    // The page is loaded before it joins m_pages, so a page without an item never enters the
    // stack.
    if (!page->load(props)) {
        delete page;
        return nullptr;
    }
    m_pages.append(page);
    // Handlers already see the new depth here, although the callers emit depthChanged only
    // afterwards.
    emit itemLoaded(page->item());
    return page;
}

// Called after beginTransition. With an effect, this is where the entering item becomes visible,
// since beginTransition shows it only on the immediate path.
void XCoreStackView::makeCurrent(XCoreStackElement *page)
{
    QQuickItem *item = page ? page->item() : nullptr;
    if (item == m_currentItem)
        return;
    m_currentItem = item;
    if (item)
        item->setVisible(true);
    emit currentItemChanged();
}

QQuickItem *XCoreStackView::push(const QVariant &item, const QVariantMap &props, Operation op)
{
    abortTransition();
    setBusy(true);
    // Taken before addPage, which changes what m_pages.last() returns. The left page stays in the
    // stack and is only hidden.
    XCoreStackElement *leave = m_pages.isEmpty() ? nullptr : m_pages.last();
    const int oldDepth = depth();
    XCoreStackElement *page = addPage(item, props);
    if (oldDepth != depth())
        emit depthChanged();
    if (!page) {
        setBusy(false);
        return nullptr;
    }
    beginTransition(page, leave, op == Immediate);
    makeCurrent(page);
    return page->item();
}

// A missing or null target means the bottom page. Otherwise the target may be an index, a URL, a
// component or an item, and the search runs from the top, so of several pages made from one URL
// the uppermost wins. Text is tried both ways: "1" matches index 1 as well as a page whose URL is
// "1", whichever lies higher.
int XCoreStackView::findTarget(const QVariant &target) const
{
    const QVariant value = XQml::toVariant(target);
    if (!value.isValid() || value.isNull())
        return m_pages.isEmpty() ? -1 : 0;

    bool isNumber = false;
    int number = -1;
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QString>() || type.flags().testFlag(QMetaType::IsEnumeration) ||
        type == QMetaType::fromType<int>() || type == QMetaType::fromType<double>() ||
        type == QMetaType::fromType<qint64>() || type == QMetaType::fromType<uint>())
        number = value.toInt(&isNumber);
    QUrl url;
    if (type == QMetaType::fromType<QString>())
        url = QUrl(value.toString(), QUrl::TolerantMode);
    else if (type == QMetaType::fromType<QUrl>())
        url = value.toUrl();
    QObject *object =
        type.flags().testFlag(QMetaType::PointerToQObject) ? value.value<QObject *>() : nullptr;

    for (int i = depth() - 1; i >= 0; --i) {
        const XCoreStackElement *page = m_pages.at(i);
        if (isNumber && number == i)
            return i;
        if (!url.isEmpty() && page->component() && page->component()->url() == url)
            return i;
        if (object && (object == page->component() || object == page->item()))
            return i;
    }
    return -1;
}

QQuickItem *XCoreStackView::popTo(const QVariant &target, Operation op)
{
    abortTransition();
    setBusy(true);
    if (depth() < 2) {
        setBusy(false);
        return nullptr;
    }
    XCoreStackElement *leave = m_pages.last();
    const int position = findTarget(target);
    if (position < 0) {
        qmlInfo(this) << "popTo: invalid target: " << XQml::toVariant(target);
        setBusy(false);
        return nullptr;
    }
    if (position == depth() - 1) {
        // Already on top: nothing to go back from.
        setBusy(false);
        return leave->item();
    }
    // With four pages and position 1, pages 3 and 2 move to m_removed and the depth becomes 2.
    // They are not deleted here because leave is one of them and beginTransition still needs its
    // item.
    while (depth() > position + 1)
        m_removed.append(m_pages.takeLast());
    emit depthChanged();
    XCoreStackElement *page = m_pages.at(position);
    beginTransition(page, leave, op == Immediate);
    makeCurrent(page);
    return page->item();
}

QQuickItem *XCoreStackView::pop(Operation op)
{
    if (depth() < 2) {
        // Even when nothing can be popped, a running switch is brought to its end.
        abortTransition();
        return nullptr;
    }
    return popTo(depth() - 2, op);
}

QQuickItem *XCoreStackView::replaceTo(const QVariant &target, const QVariant &item,
                                      const QVariantMap &props, Operation op)
{
    abortTransition();
    setBusy(true);
    XCoreStackElement *leave = nullptr;
    const int oldDepth = depth();
    if (!m_pages.isEmpty()) {
        leave = m_pages.last();
        const int position = findTarget(target);
        if (position < 0) {
            qmlInfo(this) << "replaceTo: invalid target: " << XQml::toVariant(target);
            setBusy(false);
            return nullptr;
        }
        // The target goes too, unlike in popTo: with four pages and position 1, pages 3, 2 and 1
        // are taken off, the new page lands at 1 and the depth falls from 4 to 2. Replacing only
        // the top leaves the depth equal, so depthChanged stays silent.
        while (depth() > position)
            m_removed.append(m_pages.takeLast());
    }
    XCoreStackElement *page = addPage(item, props);
    if (oldDepth != depth())
        emit depthChanged();
    if (!page) {
        setBusy(false);
        return nullptr;
    }
    beginTransition(page, leave, op == Immediate);
    makeCurrent(page);
    return page->item();
}

QQuickItem *XCoreStackView::replace(const QVariant &item, const QVariantMap &props, Operation op)
{
    if (m_pages.isEmpty())
        return push(item, props, op);
    return replaceTo(depth() - 1, item, props, op);
}

void XCoreStackView::clear()
{
    abortTransition();
    setBusy(true);
    if (m_currentItem) {
        // Reset and announced by hand, because the QPointer would turn null without a signal once
        // the item is deleted.
        m_currentItem = nullptr;
        emit currentItemChanged();
    }
    qDeleteAll(std::exchange(m_pages, {}));
    emit depthChanged();
    setBusy(false);
}

QQuickItem *XCoreStackView::get(int index) const
{
    return index >= 0 && index < depth() ? m_pages.at(index)->item() : nullptr;
}

// Calls the callback with item and index from the top down and returns the item of the first page
// it accepts. A page whose item is gone is passed as null.
QQuickItem *XCoreStackView::find(const QJSValue &callback) const
{
    QQmlEngine *engine = XCoreContext::instance()->engine();
    if (!engine || !callback.isCallable())
        return nullptr;
    for (int i = depth() - 1; i >= 0; --i) {
        QQuickItem *item = m_pages.at(i)->item();
        const QJSValue value = item ? engine->toScriptValue(item) : QJSValue(QJSValue::NullValue);
        if (callback.call({value, i}).toBool())
            return item;
    }
    return nullptr;
}

void XCoreStackView::destroyRemoved()
{
    qDeleteAll(std::exchange(m_removed, {}));
}

void XCoreStackView::beginTransition(XCoreStackElement *enter, XCoreStackElement *leave,
                                     bool immediate)
{
    setBusy(true);
    QQuickItem *enterItem = enter ? enter->item() : nullptr;
    QQuickItem *leaveItem = leave ? leave->item() : nullptr;
    emit itemActivated(enterItem);
    if (!m_transitionEffect || immediate) {
        if (enterItem)
            enterItem->setVisible(true);
        // The same item on both pages stays shown.
        if (leaveItem && leaveItem != enterItem) {
            emit itemDeactivated(leaveItem);
            leaveItem->setVisible(false);
        }
        destroyRemoved();
        setBusy(false);
        return;
    }
    // Kept for endTransition, which runs later and has no arguments. Both pages live until then:
    // they are in m_pages or in m_removed.
    m_entering = enter;
    m_leaving = leave;
    m_transitionEffect->setProperty("enterItem", QVariant::fromValue(enterItem));
    m_transitionEffect->setProperty("exitItem", QVariant::fromValue(leaveItem));
    QMetaObject::invokeMethod(m_transitionEffect, "start");
}

void XCoreStackView::endTransition()
{
    // Makes a second call harmless, such as a stopped() that arrives after abortTransition has
    // already ended the switch.
    if (!m_busy)
        return;
    if (m_transitionEffect) {
        // The effect lets go of both items before destroyRemoved may delete the leaving one.
        m_transitionEffect->setProperty("enterItem", QVariant::fromValue<QQuickItem *>(nullptr));
        m_transitionEffect->setProperty("exitItem", QVariant::fromValue<QQuickItem *>(nullptr));
    }
    QQuickItem *enterItem = m_entering ? m_entering->item() : nullptr;
    QQuickItem *leaveItem = m_leaving ? m_leaving->item() : nullptr;
    if (enterItem)
        enterItem->setVisible(true);
    if (leaveItem && leaveItem != enterItem) {
        emit itemDeactivated(leaveItem);
        leaveItem->setVisible(false);
    }
    // Cleared before destroyRemoved, which may delete the page m_leaving points to.
    m_entering = nullptr;
    m_leaving = nullptr;
    destroyRemoved();
    setBusy(false);
}

// An effect that emits stopped() from within stop() has already run endTransition when the call
// returns, and busy is then false.
void XCoreStackView::abortTransition()
{
    if (!m_busy)
        return;
    if (m_transitionEffect) {
        QMetaObject::invokeMethod(m_transitionEffect, "stop");
        // An effect that does not report stopped() at once must not leave the switch half
        // done: the next one would take over its pages.
        if (m_busy)
            endTransition();
    } else {
        endTransition();
    }
}

void XCoreStackView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Covered pages are resized as well, so they fit when they come back; pages in m_removed keep
    // their size.
    for (XCoreStackElement *page : std::as_const(m_pages)) {
        if (QQuickItem *item = page->item())
            item->setSize(newGeometry.size());
    }
}

void XCoreStackView::componentComplete()
{
    QQuickItem::componentComplete();
    // Runs once QML has set the initial properties, so an initialItem written later is stored but
    // not pushed. Immediate keeps the first page from being animated.
    push(m_initialItem, {}, Immediate);
}
