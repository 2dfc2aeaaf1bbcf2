/*
 * Runs a polish pass that asks the spec for a geometry and applies it to whatever carries the
 * layout: the layout itself under a followed parent, the enclosing popup, or else the window. A
 * pass is scheduled when the component is complete, when the bounds of the content change and when
 * the units change. It changes nothing while the parent or screen it needs is absent or the
 * geometry is not valid. The content is fitted by scaling the content item, not by resizing what
 * is declared inside.
 */
#include "xuispeclayout.h"

#include "xunit.h"

#include <QQuickWindow>
#include <QScreen>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuickTemplates2/private/qquickpopup_p.h>

#include <cmath>

namespace {

// Horizontal alignments, and vertical ones with XUISpec::FollowParent.
constexpr int horizontalBits = 1 | 2 | 4 | 8 | 16;
constexpr int verticalBits = 32 | 64 | 128 | 256;

} // namespace

XUISpecLayout::XUISpecLayout(QQuickItem *parent)
    : QQuickItem(parent), m_spec(new XUISpec(this)), m_contentItem(new QQuickItem(this))
{
    // The bounds of what is declared inside decide a size that follows the content.
    connect(m_contentItem, &QQuickItem::childrenRectChanged, this, &QQuickItem::polish);
}

XUISpecLayout::~XUISpecLayout()
{
    // The parent and window changes of the teardown need no more units.
    unit()->unwire();
}

XUnit *XUISpecLayout::unit() const
{
    return m_spec->unit();
}

QQmlListProperty<QObject> XUISpecLayout::contentData()
{
    return QQuickItemPrivate::get(m_contentItem)->data();
}

bool XUISpecLayout::isPopup(const QObject *object)
{
    return qobject_cast<const QQuickPopup *>(object) != nullptr;
}

QQuickItem *XUISpecLayout::popupItem(QObject *popup)
{
    auto *p = qobject_cast<QQuickPopup *>(popup);
    return p ? p->popupItem() : nullptr;
}

QObject *XUISpecLayout::enclosingPopup(QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (isPopup(item->parent()))
            return item->parent();
    }
    return nullptr;
}

void XUISpecLayout::componentComplete()
{
    QQuickItem::componentComplete();
    // Wiring waits until the declared properties are set, so the first units come from the
    // declared policy and virtual size.
    unit()->wire();
    // Units that keep their defaults schedule no pass of their own.
    polish();
}

// An axis is placed when the policy has an alignment for it, and a movable one only on the first
// pass, so later passes leave it where it was moved. A call uses up that first pass, which is why
// updatePolish calls this only after the geometry proved valid.
void XUISpecLayout::positionRule(bool *applyX, bool *applyY)
{
    const int policy = m_spec->policy();
    const bool first = !m_positioned;
    *applyX = (policy & horizontalBits) && (first || !(policy & XUISpec::MovableX));
    *applyY = (policy & verticalBits) && (first || !(policy & XUISpec::MovableY));
    m_positioned = true;
}

void XUISpecLayout::applyContent(const XUISpec::Geometry &g)
{
    m_contentItem->setPosition(g.contentPosition);
    m_contentItem->setSize(g.contentSize);
    m_contentItem->setScale(g.contentScale);
}

void XUISpecLayout::updatePolish()
{
    if (!m_spec->active())
        return;
    const int policy = m_spec->policy();
    const auto geometry = [this] {
        return XUISpec::geometry(m_spec->geometryInput(m_contentItem->childrenRect().size()));
    };

    if (policy & XUISpec::FollowParent) {
        if (!parentItem())
            return;
        const XUISpec::Geometry g = geometry();
        if (!g.valid)
            return;
        bool applyX = false;
        bool applyY = false;
        positionRule(&applyX, &applyY);
        if (applyX && applyY)
            setPosition(g.layout.topLeft());
        else if (applyX)
            setX(g.layout.x());
        else if (applyY)
            setY(g.layout.y());
        setSize(g.layout.size());
        applyContent(g);
        return;
    }

    if (auto *popup = qobject_cast<QQuickPopup *>(enclosingPopup(this))) {
        if (!popup->parentItem())
            return;
        const XUISpec::Geometry g = geometry();
        if (!g.valid)
            return;
        if (policy & XUISpec::ClearInset) {
            popup->setLeftInset(0);
            popup->setTopInset(0);
            popup->setRightInset(0);
            popup->setBottomInset(0);
        }
        // The padding is cleared before it is read below, so that the zeros enter the popup's
        // position and size.
        if (policy & XUISpec::ClearPadding) {
            popup->setLeftPadding(0);
            popup->setTopPadding(0);
            popup->setRightPadding(0);
            popup->setBottomPadding(0);
        }
        bool applyX = false;
        bool applyY = false;
        positionRule(&applyX, &applyY);
        // The layout sits inside the padding, so the popup starts that much earlier: x 100 with a
        // left padding of 12 puts the popup at 88, and its width grows by both side paddings.
        if (applyX)
            popup->setX(g.layout.x() - popup->leftPadding());
        if (applyY)
            popup->setY(g.layout.y() - popup->topPadding());
        popup->setWidth(popup->leftPadding() + g.layout.width() + popup->rightPadding());
        popup->setHeight(popup->topPadding() + g.layout.height() + popup->bottomPadding());
        // The popup carries the placement, so the layout stays at the origin inside it.
        setPosition(QPointF(0, 0));
        setSize(g.layout.size());
        applyContent(g);
        return;
    }

    QQuickWindow *win = window();
    if (!win || !win->screen())
        return;
    const XUISpec::Geometry g = geometry();
    if (!g.valid)
        return;
    bool applyX = false;
    bool applyY = false;
    positionRule(&applyX, &applyY);
    // The frame is the screen: positions count from its corner.
    const QPoint origin = win->screen()->geometry().topLeft();
    const QRectF r = g.layout;
    if (applyX && applyY) {
        // Half of what rounding moves the corner goes into the size: x 10.4 and width 100.4 give x
        // 10 and width round(100.4 + 0.2) = 101.
        const double x = std::round(r.x());
        const double y = std::round(r.y());
        const int width = int(std::round(r.width() + (r.x() - x) / 2));
        const int height = int(std::round(r.height() + (r.y() - y) / 2));
        win->setGeometry(QRect(origin + QPoint(int(x), int(y)), QSize(width, height)));
    } else {
        if (applyX)
            win->setX(origin.x() + int(r.x()));
        else if (applyY)
            win->setY(origin.y() + int(r.y()));
        // The size follows on every pass, even when neither coordinate is applied.
        win->resize(int(std::round(r.width())), int(std::round(r.height())));
    }
    setPosition(QPointF(0, 0));
    setSize(g.layout.size());
    applyContent(g);
}
