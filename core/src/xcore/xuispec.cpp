/*
 * Works out where a layout and its content go inside a frame, and keeps the settings this depends
 * on. Setters ignore values that do not differ, store the others, emit the change signal and then
 * ask the unit to update, the owner to polish, or both. geometryInput collects the settings
 * together with the unit's dp, and the static geometry turns them into rectangles without touching
 * an object. Two scales meet here: a length in virtual units divided by dp is a length in frame
 * units.
 */
#include "xuispec.h"

#include "xuispecattached.h"
#include "xunit.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>

namespace {

// The tolerance is relative, about one part in 10^12: 1920 and 1920.000000001 are equal, 1920 and
// 1920.00000001 are not. Against 0 only an exact 0 matches, and NaN equals nothing, so storing NaN
// always counts as a change.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

enum class Align { None, Start, End, Center };

// Filling a direction counts as centring in it.
Align alignment(int policy, int start, int end, int center)
{
    const int fill = start | end;
    // Tested first, because a fill value contains both the start and the end bit and would
    // otherwise be taken for Start. Start also wins over centring: AlignLeft with AlignHCenter is
    // 5 and gives Start.
    if ((policy & fill) == fill)
        return Align::Center;
    if (policy & start)
        return Align::Start;
    if (policy & end)
        return Align::End;
    if (policy & center)
        return Align::Center;
    return Align::None;
}

// The result is in virtual units. An explicit length comes first, even 0, then the filled frame,
// then the extent of the children; following the content switches filling off. Since inner is in
// frame units it is multiplied by dp: 940 at dp 2 gives 1880.
double contentLength(const std::optional<double> &explicitLength, bool fills, bool followsContent,
                     double inner, double dp, double children, const std::optional<double> &max,
                     const std::optional<double> &min)
{
    double length = children;
    if (explicitLength)
        length = *explicitLength;
    else if (fills && !followsContent)
        length = inner * dp;
    if (max)
        length = std::min(length, *max);
    // Applied after the maximum, so the minimum wins when they conflict: 1920 with maximum 1000
    // and minimum 1200 becomes 1200.
    if (min)
        length = std::max(length, *min);
    return length;
}

// One direction of steps 6 and 7: the margins give way to an oversized layout, then the
// layout is placed inside what remains of them.
double place(Align align, double frame, double length, double start, double end, bool followMargins)
{
    // Without followMargins the margins yield only when the layout is longer than the whole frame.
    // With it they yield sooner: frame 100, margins 10 and 10, length 90 give a region of 80 and
    // an excess of 10.
    const double region = followMargins ? frame - start - end : frame;
    const double d = length - region;
    if (d > 0) {
        double fromEnd = 0;
        double fromStart = 0;
        if (align == Align::Start) {
            // The far margin gives way first and the near one takes the rest, possibly going below
            // 0. In the example above end drops to 0 and the layout stays at 10; with length 120
            // the excess is 40, start becomes -20 and the layout spans -20 to 100.
            fromEnd = std::min(d, end);
            fromStart = d - fromEnd;
        } else if (align == Align::End) {
            fromStart = std::min(d, start);
            fromEnd = d - fromStart;
        } else {
            // Each side should give half, but end gives no more than it has and start covers the
            // remainder: an excess of 10 with an end margin of 2 takes 2 from end and 8 from
            // start.
            fromEnd = std::min(d / 2, end);
            fromStart = d - fromEnd;
        }
        start -= fromStart;
        end -= fromEnd;
    }
    switch (align) {
    case Align::Start:
        return start;
    case Align::End:
        return frame - end - length;
    case Align::Center:
        return start + (frame - start - end - length) / 2;
    case Align::None:
        break;
    }
    // Without an alignment the layout sits at the frame's origin, whatever the margins are.
    return 0;
}

} // namespace

// The owner is the parent of the spec and the spec the parent of the unit, so destroying the owner
// destroys both.
XUISpec::XUISpec(QQuickItem *owner) : QObject(owner), m_owner(owner), m_unit(new XUnit(this)) {}

XUISpec::~XUISpec() = default;

XUISpecAttached *XUISpec::qmlAttachedProperties(QObject *object)
{
    return new XUISpecAttached(object);
}

XUISpec::Geometry XUISpec::geometry(const GeometryInput &in)
{
    Geometry g;
    const double dp = in.dp;
    // Written as a negation so that NaN is refused too. The returned geometry then keeps valid at
    // false.
    if (!(dp > 0) || !std::isfinite(dp))
        return g;
    // Margins are given in virtual units but placed in the frame, so 20 at dp 2 becomes 10.
    const double left = in.margins.left() / dp;
    const double top = in.margins.top() / dp;
    const double right = in.margins.right() / dp;
    const double bottom = in.margins.bottom() / dp;
    const double innerWidth = in.frame.width() - left - right;
    const double innerHeight = in.frame.height() - top - bottom;

    // Example: frame width 960, dp 2, side margins 20 and FillWidth give an inner width of 940, a
    // content width of 1880 and a layout width of 940, placed at x 10.
    const double w = contentLength(in.width, (in.policy & FillWidth) == FillWidth,
                                   in.policy & FollowContentWidth, innerWidth, dp,
                                   in.contentChildren.width(), in.maximumWidth, in.minimumWidth);
    const double h = contentLength(in.height, (in.policy & FillHeight) == FillHeight,
                                   in.policy & FollowContentHeight, innerHeight, dp,
                                   in.contentChildren.height(), in.maximumHeight, in.minimumHeight);
    const double layoutWidth = w / dp;
    const double layoutHeight = h / dp;

    const bool followMargins = in.policy & FollowMargins;
    const double x = place(alignment(in.policy, AlignLeft, AlignRight, AlignHCenter),
                           in.frame.width(), layoutWidth, left, right, followMargins);
    const double y = place(alignment(in.policy, AlignTop, AlignBottom, AlignVCenter),
                           in.frame.height(), layoutHeight, top, bottom, followMargins);

    g.valid = true;
    g.layout = QRectF(x, y, layoutWidth, layoutHeight);
    g.contentSize = QSizeF(w, h);
    // Puts the centre of the unscaled content on the centre of the layout, which fits scaling
    // about the centre. Content 1880 wide in a layout of 940 starts at -470, and at scale 0.5 it
    // covers exactly 0 to 940.
    g.contentPosition = QPointF(layoutWidth / 2 - w / 2, layoutHeight / 2 - h / 2);
    // min(layout width / w, layout height / h), which is 1 / dp even for empty content.
    g.contentScale = 1 / dp;
    return g;
}

XUISpec::GeometryInput XUISpec::geometryInput(const QSizeF &contentChildren) const
{
    GeometryInput in;
    in.policy = m_policy;
    in.frame = QSizeF(m_frameWidth, m_frameHeight);
    in.dp = m_unit->dp();
    // The optionals are copied directly, because the getters report 0 or -1 for an unset field and
    // geometry would take those as real lengths.
    in.width = m_width;
    in.height = m_height;
    in.minimumWidth = m_minimumWidth;
    in.minimumHeight = m_minimumHeight;
    in.maximumWidth = m_maximumWidth;
    in.maximumHeight = m_maximumHeight;
    // The getters are right here, since they put the common margin in place of an unset side.
    in.margins = QMarginsF(leftMargin(), topMargin(), rightMargin(), bottomMargin());
    in.contentChildren = contentChildren;
    return in;
}

void XUISpec::polishOwner()
{
    if (m_owner)
        m_owner->polish();
}

bool XUISpec::store(std::optional<double> &field, double value, void (XUISpec::*signal)())
{
    // An unset field always counts as changed, even if the value equals what its getter already
    // reported.
    if (field && fuzzyEqual(*field, value))
        return false;
    field = value;
    // Emitted after the field is written, so handlers read the new value.
    emit(this->*signal)();
    polishOwner();
    return true;
}

bool XUISpec::unset(std::optional<double> &field, void (XUISpec::*signal)())
{
    if (!field)
        return false;
    field.reset();
    emit(this->*signal)();
    polishOwner();
    return true;
}

void XUISpec::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    m_unit->update();
}

void XUISpec::setPolicy(int policy)
{
    if (m_policy == policy)
        return;
    m_policy = policy;
    emit policyChanged();
    // The frame the units come from depends on the policy.
    m_unit->update();
    // Needed even if the unit finds nothing to change, because geometry reads the alignment and
    // fill bits itself.
    polishOwner();
}

void XUISpec::setVirtualWidth(double width)
{
    if (fuzzyEqual(m_virtualWidth, width))
        return;
    m_virtualWidth = width;
    emit virtualWidthChanged();
    m_unit->update();
}

void XUISpec::setVirtualHeight(double height)
{
    if (fuzzyEqual(m_virtualHeight, height))
        return;
    m_virtualHeight = height;
    emit virtualHeightChanged();
    m_unit->update();
}

bool XUISpec::setFrameWidth(double width)
{
    if (fuzzyEqual(m_frameWidth, width))
        return false;
    m_frameWidth = width;
    emit frameWidthChanged();
    polishOwner();
    return true;
}

bool XUISpec::setFrameHeight(double height)
{
    if (fuzzyEqual(m_frameHeight, height))
        return false;
    m_frameHeight = height;
    emit frameHeightChanged();
    polishOwner();
    return true;
}

void XUISpec::setWidth(double width)
{
    store(m_width, width, &XUISpec::widthChanged);
}

void XUISpec::resetWidth()
{
    // Only a reset lets the policy decide the width again; setting 0 fixes it at 0.
    unset(m_width, &XUISpec::widthChanged);
}

void XUISpec::setHeight(double height)
{
    store(m_height, height, &XUISpec::heightChanged);
}

void XUISpec::resetHeight()
{
    unset(m_height, &XUISpec::heightChanged);
}

void XUISpec::setMinimumWidth(double width)
{
    store(m_minimumWidth, width, &XUISpec::minimumWidthChanged);
}

void XUISpec::resetMinimumWidth()
{
    unset(m_minimumWidth, &XUISpec::minimumWidthChanged);
}

void XUISpec::setMinimumHeight(double height)
{
    store(m_minimumHeight, height, &XUISpec::minimumHeightChanged);
}

void XUISpec::resetMinimumHeight()
{
    unset(m_minimumHeight, &XUISpec::minimumHeightChanged);
}

// The getter reports -1 for no limit, but setting -1 is a real limit that caps the width at -1;
// resetMaximumWidth removes it.
void XUISpec::setMaximumWidth(double width)
{
    store(m_maximumWidth, width, &XUISpec::maximumWidthChanged);
}

void XUISpec::resetMaximumWidth()
{
    unset(m_maximumWidth, &XUISpec::maximumWidthChanged);
}

void XUISpec::setMaximumHeight(double height)
{
    store(m_maximumHeight, height, &XUISpec::maximumHeightChanged);
}

void XUISpec::resetMaximumHeight()
{
    unset(m_maximumHeight, &XUISpec::maximumHeightChanged);
}

void XUISpec::setMargins(double margins)
{
    if (fuzzyEqual(m_margins, margins))
        return;
    m_margins = margins;
    emit marginsChanged();
    // The sides without a margin of their own follow.
    if (!m_leftMargin)
        emit leftMarginChanged();
    if (!m_rightMargin)
        emit rightMarginChanged();
    if (!m_topMargin)
        emit topMarginChanged();
    if (!m_bottomMargin)
        emit bottomMarginChanged();
    // One request after all the signals covers the four sides.
    polishOwner();
}

void XUISpec::setLeftMargin(double margin)
{
    store(m_leftMargin, margin, &XUISpec::leftMarginChanged);
}

void XUISpec::resetLeftMargin()
{
    // With margins 8 and a left margin of 20, leftMargin goes from 20 back to 8.
    unset(m_leftMargin, &XUISpec::leftMarginChanged);
}

void XUISpec::setTopMargin(double margin)
{
    store(m_topMargin, margin, &XUISpec::topMarginChanged);
}

void XUISpec::resetTopMargin()
{
    unset(m_topMargin, &XUISpec::topMarginChanged);
}

void XUISpec::setRightMargin(double margin)
{
    store(m_rightMargin, margin, &XUISpec::rightMarginChanged);
}

void XUISpec::resetRightMargin()
{
    unset(m_rightMargin, &XUISpec::rightMarginChanged);
}

// A margin of 0 is still the side's own: with margins 8, setting 0 here gives 0 until the reset.
void XUISpec::setBottomMargin(double margin)
{
    store(m_bottomMargin, margin, &XUISpec::bottomMarginChanged);
}

void XUISpec::resetBottomMargin()
{
    unset(m_bottomMargin, &XUISpec::bottomMarginChanged);
}
