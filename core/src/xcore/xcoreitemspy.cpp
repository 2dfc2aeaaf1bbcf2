/*
 * Computes where the spy lies in the coordinates of the master's parent and writes that place to
 * the master. rewire() rebuilds the set of watched items whenever the master, the source or a
 * parent link changes, and ends in update() once a common ancestor is found. Signals from watched
 * items and from the spy itself also lead to update(), which compares the transform and source
 * size with the cached ones and calls apply() if they differ. placement() holds the pure
 * arithmetic that splits a transform into size, rotation and position.
 */
#include "xcoreitemspy.h"

#include <QMatrix3x3>
#include <QQuaternion>
#include <QQuickWindow>

#include <array>
#include <cmath>

namespace {

// The tolerance is relative: 100 and 100.00000000001 are equal, since 1e-11 * 1e12 = 10 is at most
// 100. Zero equals only zero, as the right side is then 0.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Much coarser than fuzzyEqual(): 1 and 1.000001 count as the same (about 0.1 against 1), 1 and
// 1.001 do not (100 against 1). Two zeros do not differ.
bool floatDiffers(float a, float b)
{
    return std::abs(a - b) * 100000.f > std::min(std::abs(a), std::abs(b));
}

using Vec3 = std::array<double, 3>;

double dot(const Vec3 &a, const Vec3 &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 minus(const Vec3 &a, const Vec3 &b, double f)
{
    return {a[0] - f * b[0], a[1] - f * b[1], a[2] - f * b[2]};
}

Vec3 normalized(const Vec3 &a)
{
    const double length = std::sqrt(dot(a, a));
    // A zero vector, as from a scale of 0, is returned unchanged; dividing by its length would
    // spread NaN into the size.
    if (length == 0)
        return a;
    return {a[0] / length, a[1] / length, a[2] / length};
}

QQuickItem *rootOf(QQuickItem *item)
{
    while (item && item->parentItem())
        item = item->parentItem();
    return item;
}

} // namespace

XCoreItemSpy::XCoreItemSpy(QQuickItem *parent) : QQuickItem(parent)
{
    connect(this, &QQuickItem::parentChanged, this, &XCoreItemSpy::onOwnParentChanged);
    // The spy's own place is what the master copies.
    connect(this, &QQuickItem::xChanged, this, &XCoreItemSpy::update);
    connect(this, &QQuickItem::yChanged, this, &XCoreItemSpy::update);
    connect(this, &QQuickItem::scaleChanged, this, &XCoreItemSpy::update);
    connect(this, &QQuickItem::rotationChanged, this, &XCoreItemSpy::update);
    connect(this, &QQuickItem::transformOriginChanged, this, &XCoreItemSpy::update);
}

XCoreItemSpy::~XCoreItemSpy()
{
    // The connections to other items are cut while the members still exist; QObject's own cleanup
    // runs only after they are gone.
    unwatchAll();
    disconnect(m_masterGone);
    disconnect(m_sourceGone);
}

QQuickItem *XCoreItemSpy::source() const
{
    // After an explicit source is destroyed this gives null; the spy does not go back to its
    // parent until setSource(nullptr) is called.
    return m_followsParent ? parentItem() : m_source.data();
}

void XCoreItemSpy::setSource(QQuickItem *source)
{
    if (source) {
        // Naming the current parent explicitly still counts as a change, because the spy then
        // stops following later parents.
        if (!m_followsParent && source == m_source)
            return;
        disconnect(m_sourceGone);
        m_source = source;
        m_followsParent = false;
        m_sourceGone = connect(source, &QObject::destroyed, this, &XCoreItemSpy::onSourceDestroyed);
    } else {
        if (m_followsParent)
            return;
        disconnect(m_sourceGone);
        m_source = nullptr;
        m_followsParent = true;
    }
    rewire();
    emit sourceChanged();
}

void XCoreItemSpy::setMaster(QQuickItem *master)
{
    if (m_master == master)
        return;
    disconnect(m_masterGone);
    m_master = master;
    if (master)
        m_masterGone = connect(master, &QObject::destroyed, this, &XCoreItemSpy::onMasterDestroyed);
    rewire();
    emit masterChanged();
}

void XCoreItemSpy::onOwnParentChanged()
{
    // With an explicit source the spy's own parent plays no part in source(), so there is nothing
    // to announce.
    if (!m_followsParent)
        return;
    rewire();
    emit sourceChanged();
}

// A destroyed master or source is already gone from its guarded pointer: the spy stops
// following and touches nothing of it.
void XCoreItemSpy::onMasterDestroyed()
{
    rewire();
    emit masterChanged();
}

void XCoreItemSpy::onSourceDestroyed()
{
    rewire();
    emit sourceChanged();
}

void XCoreItemSpy::unwatchAll()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_watched.clear();
}

void XCoreItemSpy::watch(QQuickItem *item)
{
    // The spy's own signals are connected for life in the constructor, and an item already listed
    // must not be connected twice, or one move would run update() twice.
    if (!item || item == this || m_watched.contains(item))
        return;
    m_watched.append(item);
    m_connections.append(connect(item, &QQuickItem::parentChanged, this, &XCoreItemSpy::rewire));
    m_connections.append(connect(item, &QQuickItem::windowChanged, this, &XCoreItemSpy::rewire));
    // The master's geometry is written by apply(); listening to it would feed the spy its own
    // output. Only its parent and window matter.
    if (item == m_master)
        return;
    m_connections.append(connect(item, &QQuickItem::xChanged, this, &XCoreItemSpy::update));
    m_connections.append(connect(item, &QQuickItem::yChanged, this, &XCoreItemSpy::update));
    m_connections.append(connect(item, &QQuickItem::widthChanged, this, &XCoreItemSpy::update));
    m_connections.append(connect(item, &QQuickItem::heightChanged, this, &XCoreItemSpy::update));
    m_connections.append(connect(item, &QQuickItem::scaleChanged, this, &XCoreItemSpy::update));
    m_connections.append(connect(item, &QQuickItem::rotationChanged, this, &XCoreItemSpy::update));
    m_connections.append(
        connect(item, &QQuickItem::transformOriginChanged, this, &XCoreItemSpy::update));
}

void XCoreItemSpy::rewire()
{
    unwatchAll();
    // The path may be new while the numbers are the same, so the next update() has to write to the
    // master regardless.
    m_cached = false;
    QQuickItem *master = m_master;
    QQuickItem *src = source();
    watch(master);
    watch(src);
    if (!master || !master->parentItem() || !src)
        return;

    // Climbs from the master's parent to the first proper ancestor of the source. With root > A >
    // B > master and root > C > source it passes B and A and stops at root; the loops below then
    // watch B, A and C.
    QQuickItem *common = master->parentItem();
    while (common && !common->isAncestorOf(src))
        common = common->parentItem();
    // The master and the source are already watched, so a change of parent on either brings the
    // spy back here.
    if (!common)
        return;
    watch(common);
    for (QQuickItem *item = master->parentItem(); item && item != common; item = item->parentItem())
        watch(item);
    for (QQuickItem *item = src->parentItem(); item && item != common; item = item->parentItem())
        watch(item);
    update();
}

void XCoreItemSpy::update()
{
    QQuickItem *master = m_master;
    QQuickItem *src = source();
    if (!master || !master->parentItem() || !src)
        return;
    // An item's x and y are relative to its parent, so the transform has to end in the parent's
    // coordinates, not in the master's.
    QQuickItem *target = master->parentItem();
    // Items of different trees have no transform between them.
    if (rootOf(this) != rootOf(target))
        return;
    bool ok = false;
    const QTransform transform = itemTransform(target, &ok);
    if (!ok)
        return;
    const double width = src->width();
    const double height = src->height();
    // Stops signals that leave the result unchanged, such as a move of the common ancestor, which
    // shifts both sides alike.
    if (m_cached && width == m_width && height == m_height && sameTransform(transform, m_transform))
        return;
    m_transform = transform;
    m_width = width;
    m_height = height;
    m_cached = true;
    apply(transform, QSizeF(width, height));
}

void XCoreItemSpy::apply(const QTransform &transform, const QSizeF &sourceSize)
{
    // The master's own scale is left alone: scaling goes into width and height, and the factors
    // are published separately for content that must scale itself.
    const Placement p = placement(transform, sourceSize, m_master->transformOrigin());
    m_master->setX(p.x);
    m_master->setY(p.y);
    m_master->setWidth(p.width);
    m_master->setHeight(p.height);
    m_master->setRotation(p.rotation);
    if (floatDiffers(m_masterXScale, float(p.xScale))) {
        m_masterXScale = float(p.xScale);
        emit masterXScaleChanged();
    }
    if (floatDiffers(m_masterYScale, float(p.yScale))) {
        m_masterYScale = float(p.yScale);
        emit masterYScaleChanged();
    }
}

bool XCoreItemSpy::sameTransform(const QTransform &a, const QTransform &b)
{
    return fuzzyEqual(a.m11(), b.m11()) && fuzzyEqual(a.m12(), b.m12()) &&
           fuzzyEqual(a.m13(), b.m13()) && fuzzyEqual(a.m21(), b.m21()) &&
           fuzzyEqual(a.m22(), b.m22()) && fuzzyEqual(a.m23(), b.m23()) &&
           fuzzyEqual(a.m31(), b.m31()) && fuzzyEqual(a.m32(), b.m32()) &&
           fuzzyEqual(a.m33(), b.m33());
}

XCoreItemSpy::Placement XCoreItemSpy::placement(const QTransform &transform,
                                                const QSizeF &sourceSize,
                                                QQuickItem::TransformOrigin origin)
{
    double d0 = 1;
    double d1 = 1;
    double angle = 0;
    // A pure translation skips the decomposition and keeps factors of exactly 1 and an angle of 0.
    if (transform.type() > QTransform::TxTranslate) {
        // The upper-left 3x3 part of the 4x4 form, column by column.
        const Vec3 m0{transform.m11(), transform.m12(), 0};
        const Vec3 m1{transform.m21(), transform.m22(), 0};
        const Vec3 m2{0, 0, 1};
        // Gram-Schmidt gives the rotation of the QDU decomposition.
        Vec3 q0 = normalized(m0);
        // Removing the part of m1 along q0 leaves a right angle between the axes. Shear is lost
        // here, as size and rotation cannot express it.
        Vec3 q1 = normalized(minus(m1, q0, dot(q0, m1)));
        Vec3 q2 = normalized(minus(minus(m2, q0, dot(q0, m2)), q1, dot(q1, m2)));
        const Vec3 cross{q1[1] * q2[2] - q1[2] * q2[1], q1[2] * q2[0] - q1[0] * q2[2],
                         q1[0] * q2[1] - q1[1] * q2[0]};
        // A negative triple product means a mirrored basis. A quaternion can hold only a proper
        // rotation, so all three columns are negated to turn the determinant positive.
        if (dot(q0, cross) < 0) {
            for (Vec3 *q : {&q0, &q1, &q2})
                *q = {-(*q)[0], -(*q)[1], -(*q)[2]};
        }
        // The scale factors are the lengths along the new axes. A turn by 90 degrees with scale 2
        // has m0 = (0, 2, 0) and m1 = (-2, 0, 0), giving 2, 2 and an angle of 90; a 100 x 50
        // source becomes 200 x 100.
        d0 = dot(q0, m0);
        d1 = dot(q1, m1);
        // QMatrix3x3 is filled row by row; q0, q1, q2 are its columns.
        const float rows[9] = {float(q0[0]), float(q1[0]), float(q2[0]), float(q0[1]), float(q1[1]),
                               float(q2[1]), float(q0[2]), float(q1[2]), float(q2[2])};
        angle = QQuaternion::fromRotationMatrix(QMatrix3x3(rows)).toEulerAngles().z();
    }

    Placement p;
    p.width = sourceSize.width() * d0;
    p.height = sourceSize.height() * d1;
    p.rotation = angle;
    p.xScale = d0;
    p.yScale = d1;

    double ox = 0;
    double oy = 0;
    switch (origin) {
    case QQuickItem::TopLeft:
        break;
    case QQuickItem::Top:
        ox = p.width / 2;
        break;
    case QQuickItem::TopRight:
        ox = p.width;
        break;
    case QQuickItem::Left:
        oy = p.height / 2;
        break;
    case QQuickItem::Center:
        ox = p.width / 2;
        oy = p.height / 2;
        break;
    case QQuickItem::Right:
        ox = p.width;
        oy = p.height / 2;
        break;
    case QQuickItem::BottomLeft:
        oy = p.height;
        break;
    case QQuickItem::Bottom:
        ox = p.width / 2;
        oy = p.height;
        break;
    case QQuickItem::BottomRight:
        ox = p.width;
        oy = p.height;
        break;
    }
    // toEulerAngles() gives degrees, std::cos and std::sin take radians.
    const double a = angle * 0.017453292519943295;
    const double tx = transform.dx();
    const double ty = transform.dy();
    // The item turns about its transform origin, so x and y are chosen to land its rotated
    // top-left corner on (tx, ty). For 200 x 100 at 90 degrees about the centre, ox = 100 and oy =
    // 50 give x = tx - 150 and y = ty + 50.
    p.x = tx + std::cos(a) * ox - std::sin(a) * oy - ox;
    p.y = ty + std::cos(a) * oy + std::sin(a) * ox - oy;
    return p;
}
