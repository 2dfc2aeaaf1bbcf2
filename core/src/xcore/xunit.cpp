/*
 * Computes how many virtual units one frame pixel stands for and keeps that current as the item's
 * surroundings change. wire connects the parent, window and screen, and their signals lead to
 * update, which picks the frame, derives the values, emits only what changed, hands the frame size
 * to the spec and polishes the layout item. unwire disconnects just the objects in the watched
 * set, so an object has to be entered there for its connections to be dropped.
 */
#include "xunit.h"

#include "xuispec.h"
#include "xuispeclayout.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

XUnit::XUnit(XUISpec *spec) : QObject(spec), m_spec(spec), m_item(spec->owner()) {}

XUnit::~XUnit() = default;

// The bound is taken per axis: a 1920x1080 screen and an 800x1200 parent give 800x1080. The window
// counts only without FollowParent.
QSizeF XUnit::frame(const QSizeF &screen, int policy, const std::optional<QSizeF> &parent,
                    const std::optional<QSizeF> &window)
{
    QSizeF size = screen;
    if (policy & XUISpec::FollowParent) {
        if (parent)
            size = size.boundedTo(*parent);
    } else if (window) {
        size = size.boundedTo(*window);
    }
    return size;
}

XUnit::Values XUnit::values(const QSizeF &frame, double devicePixelRatio, bool active,
                            double virtualWidth, double virtualHeight)
{
    Values v;
    // The smaller ratio wins. A virtual 1920x1080 in a 960x540 frame gives min(2, 2) = 2, a device
    // pixel ratio of 2 makes px 1, and one percent of the width is 2 * 960 / 100 = 19.2.
    v.dp = active ? std::min(virtualWidth / frame.width(), virtualHeight / frame.height()) : 1;
    v.px = v.dp / devicePixelRatio;
    v.percentWidth = v.dp * frame.width() / 100;
    v.percentHeight = v.dp * frame.height() / 100;
    return v;
}

void XUnit::update()
{
    if (!m_screen || !m_window || !m_item || !m_item->parentItem())
        return;
    const int policy = m_spec->policy();
    const bool inPopup = XUISpecLayout::enclosingPopup(m_item) != nullptr;
    const QSizeF frame =
        XUnit::frame(m_screen->size(), policy, m_item->parentItem()->size(),
                     inPopup ? std::optional<QSizeF>(QSizeF(m_window->size())) : std::nullopt);
    // An empty frame would make values divide by zero, so the last units stay.
    if (frame.width() <= 0 || frame.height() <= 0)
        return;

    const Values v = values(frame, m_screen->devicePixelRatio(), m_spec->active(),
                            m_spec->virtualWidth(), m_spec->virtualHeight());
    const bool dp = !fuzzyEqual(v.dp, m_values.dp);
    const bool px = !fuzzyEqual(v.px, m_values.px);
    const bool percentWidth = !fuzzyEqual(v.percentWidth, m_values.percentWidth);
    const bool percentHeight = !fuzzyEqual(v.percentHeight, m_values.percentHeight);
    // All values are stored before the first signal, so a handler that reads another unit already
    // gets the new one.
    if (dp)
        m_values.dp = v.dp;
    if (px)
        m_values.px = v.px;
    if (percentWidth)
        m_values.percentWidth = v.percentWidth;
    if (percentHeight)
        m_values.percentHeight = v.percentHeight;
    if (dp)
        emit dpChanged();
    if (px)
        emit pxChanged();
    if (percentWidth)
        emit percentWidthChanged();
    if (percentHeight)
        emit percentHeightChanged();

    m_spec->setFrameWidth(frame.width());
    m_spec->setFrameHeight(frame.height());
    if ((dp || px || percentWidth || percentHeight) && m_item)
        m_item->polish();
}

void XUnit::unwire()
{
    for (QObject *object : std::as_const(m_watched))
        disconnect(object, nullptr, this, nullptr);
    m_watched.clear();
}

void XUnit::wire()
{
    // This runs again on each parent change, so the former parent's connections have to go first.
    unwire();
    if (QQuickItem *parent = m_item->parentItem()) {
        connect(parent, &QQuickItem::widthChanged, this, &XUnit::onParentSizeChanged);
        connect(parent, &QQuickItem::heightChanged, this, &XUnit::onParentSizeChanged);
        watch(parent);
    }
    connect(m_item, &QQuickItem::parentChanged, this, &XUnit::wire);
    connect(m_item, &QQuickItem::windowChanged, this, &XUnit::trackWindow);
    trackWindow(m_item->window());
    watch(m_item);
}

void XUnit::trackWindow(QQuickWindow *window)
{
    // unwire leaves m_window in place, so a repeated wire can arrive here with the same window.
    // The unique connections below then restore what was dropped without doubling what remained.
    if (window != m_window) {
        if (m_window) {
            disconnect(m_window, nullptr, this, nullptr);
            m_watched.remove(m_window);
        }
        m_window = window;
    }
    if (!window)
        return;
    trackScreen(window->screen());
    connect(window, &QWindow::screenChanged, this, &XUnit::trackScreen, Qt::UniqueConnection);
    connect(window, &QWindow::widthChanged, this, &XUnit::onWindowSizeChanged,
            Qt::UniqueConnection);
    connect(window, &QWindow::heightChanged, this, &XUnit::onWindowSizeChanged,
            Qt::UniqueConnection);
    watch(window);
}

void XUnit::trackScreen(QScreen *screen)
{
    if (screen != m_screen) {
        if (m_screen) {
            disconnect(m_screen, nullptr, this, nullptr);
            m_watched.remove(m_screen);
        }
        m_screen = screen;
    }
    if (!screen)
        return;
    update();
    connect(screen, &QScreen::geometryChanged, this, &XUnit::update, Qt::UniqueConnection);
    watch(screen);
}

void XUnit::watch(QObject *object)
{
    if (!object || m_watched.contains(object))
        return;
    m_watched.insert(object);
    connect(object, &QObject::destroyed, this, &XUnit::onWatchedDestroyed);
}

void XUnit::onWatchedDestroyed(QObject *object)
{
    m_watched.remove(object);
}

void XUnit::onParentSizeChanged()
{
    // Without FollowParent the parent's size does not enter the frame.
    if (m_spec->policy() & XUISpec::FollowParent)
        update();
}

void XUnit::onWindowSizeChanged()
{
    // Only a layout in a popup is framed by the window. One that sizes its own window must not
    // recompute its units from that resize.
    if (!(m_spec->policy() & XUISpec::FollowParent) && m_item &&
        XUISpecLayout::enclosingPopup(m_item))
        update();
}
