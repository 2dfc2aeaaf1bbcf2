#include "xcorepolygon.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtDebug>

#include <array>
#include <cmath>
#include <numbers>

namespace {

bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

const std::array<double, 256> &sineTable()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int j = 0; j < 256; ++j)
            t[j] = std::sin(2 * std::numbers::pi * j / 256);
        return t;
    }();
    return table;
}

int wrap(long long k)
{
    return int(((k % 256) + 256) % 256);
}

qreal distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

bool samePoints(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

} // namespace

XCorePolygon::XCorePolygon(QObject *parent) : QObject(parent) {}

XCorePolygon::~XCorePolygon() = default;

qreal XCorePolygon::tableSin(qreal radians)
{
    const auto &t = sineTable();
    const long long k = static_cast<long long>(radians * 128 / std::numbers::pi);
    const double d = radians - k * std::numbers::pi / 128;
    const double s = t[wrap(k)];
    const double c = t[wrap(k + 64)];
    return s + (c - 0.5 * s * d) * d;
}

qreal XCorePolygon::tableCos(qreal radians)
{
    const auto &t = sineTable();
    const long long k = static_cast<long long>(radians * 128 / std::numbers::pi);
    const double d = radians - k * std::numbers::pi / 128;
    const double s = t[wrap(k)];
    const double c = t[wrap(k + 64)];
    return c - (s + 0.5 * c * d) * d;
}

QList<QPointF> XCorePolygon::ellipsePoints(const QRectF &rect, int n)
{
    QList<QPointF> points;
    if (n <= 0)
        return points;
    points.reserve(n);
    const QPointF centre = rect.center();
    const qreal rx = rect.width() / 2;
    const qreal ry = rect.height() / 2;
    for (int i = 0; i < n; ++i) {
        const qreal theta = (i * 360.0 / n - 90) * std::numbers::pi / 180;
        points.append(centre + QPointF(rx * tableCos(theta), ry * tableSin(theta)));
    }
    return points;
}

QList<QPointF> XCorePolygon::starPoints(const QRectF &rect, int n, qreal radiusRatio)
{
    QList<QPointF> points;
    if (n <= 0)
        return points;
    points.reserve(2 * n);
    const QPointF centre = rect.center();
    const qreal rx = rect.width() / 2;
    const qreal ry = rect.height() / 2;
    for (int i = 0; i < n; ++i) {
        const qreal outer = (i * 360.0 / n - 90) * std::numbers::pi / 180;
        const qreal inner = outer + (180.0 / n) * std::numbers::pi / 180;
        points.append(centre + QPointF(rx * tableCos(outer), ry * tableSin(outer)));
        points.append(centre + QPointF(rx * radiusRatio * tableCos(inner),
                                       ry * radiusRatio * tableSin(inner)));
    }
    return points;
}

QList<QPointF> XCorePolygon::thickLine(const QPointF &s, const QPointF &e, qreal lineWidth)
{
    const qreal h = lineWidth / 2;
    if (s == e)
        return {s + QPointF(-h, -h), s + QPointF(h, -h), s + QPointF(h, h), s + QPointF(-h, h)};
    const qreal length = distance(s, e);
    const QPointF u = (e - s) / length;
    const QPointF n(-u.y(), u.x());
    return {s - h * u + h * n, s - h * u - h * n, e + h * u - h * n, e + h * u + h * n};
}

QList<QPointF> XCorePolygon::simplified(const QList<QPointF> &points, qreal threshold)
{
    if (points.size() <= 2)
        return points;
    QList<QPointF> kept{points.first()};
    QPointF anchor = points.first();
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const QPointF &p = points.at(i);
        const QPointF &q = points.at(i + 1);
        const qreal detour = distance(p, anchor) + distance(q, p) - distance(q, anchor);
        if (detour > threshold) {
            kept.append(p);
            anchor = p;
        }
    }
    kept.append(points.last());
    return kept;
}

QList<QPointF> XCorePolygon::toPoints(const QVariant &data)
{
    if (data.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        const auto *poly = qobject_cast<const XCorePolygon *>(data.value<QObject *>());
        return poly ? poly->points() : QList<QPointF>();
    }
    if (data.metaType() == QMetaType::fromType<QList<QPointF>>())
        return data.value<QList<QPointF>>();
    if (data.metaType() == QMetaType::fromType<QPolygonF>())
        return data.value<QPolygonF>();

    const QVariantList list = data.toList();
    QList<QPointF> points;
    if (list.isEmpty())
        return points;
    const QMetaType first = list.first().metaType();
    if (first == QMetaType::fromType<QPointF>() || first == QMetaType::fromType<QPoint>()) {
        points.reserve(list.size());
        for (const QVariant &value : list)
            points.append(value.toPointF());
        return points;
    }
    points.reserve(list.size() / 2);
    for (qsizetype i = 0; i + 1 < list.size(); i += 2)
        points.append(QPointF(list.at(i).toDouble(), list.at(i + 1).toDouble()));
    return points;
}

QVariant XCorePolygon::data() const
{
    return QVariant::fromValue(m_points);
}

void XCorePolygon::setData(const QVariant &data)
{
    replace(toPoints(data));
}

void XCorePolygon::setPoints(const QList<QPointF> &points)
{
    replace(points);
}

void XCorePolygon::replace(const QList<QPointF> &points)
{
    if (points.size() != m_points.size()) {
        emit aboutToChange();
        m_points = points;
        emit changed();
        emit countChanged();
        return;
    }
    if (samePoints(points, m_points))
        return;
    emit aboutToChange();
    m_points = points;
    emit changed();
}

QPointF XCorePolygon::at(int index) const
{
    return index >= 0 && index < count() ? m_points.at(index) : QPointF();
}

void XCorePolygon::set(int index, const QPointF &pos)
{
    if (index < 0 || index >= count() || m_points.at(index) == pos)
        return;
    emit aboutToChange();
    m_points[index] = pos;
    emit changed();
}

int XCorePolygon::indexOf(const QPointF &pos, int from) const
{
    return int(m_points.indexOf(pos, from));
}

int XCorePolygon::lastIndexOf(const QPointF &pos, int from) const
{
    return int(m_points.lastIndexOf(pos, from));
}

QRectF XCorePolygon::boundingRect() const
{
    return QPolygonF(m_points).boundingRect();
}

QPointF XCorePolygon::takeAt(int index)
{
    if (index < 0 || index >= count())
        return {};
    emit aboutToChange();
    const QPointF point = m_points.takeAt(index);
    emit changed();
    emit countChanged();
    return point;
}

void XCorePolygon::append(const QPointF &pos)
{
    emit aboutToChange();
    m_points.append(pos);
    emit changed();
    emit countChanged();
}

void XCorePolygon::insert(int index, const QPointF &pos)
{
    // Like the other operations that take an index, one outside 0 .. count is ignored.
    if (index < 0 || index > count())
        return;
    emit aboutToChange();
    m_points.insert(index, pos);
    emit changed();
    emit countChanged();
}

bool XCorePolygon::removeAt(int index)
{
    if (index < 0 || index >= count())
        return false;
    takeAt(index);
    return true;
}

bool XCorePolygon::removeOne(const QPointF &pos)
{
    return removeAt(indexOf(pos));
}

bool XCorePolygon::move(int from, int to)
{
    if (from < 0 || from >= count() || to < 0 || to >= count())
        return false;
    emit aboutToChange();
    m_points.move(from, to);
    emit changed();
    return true;
}

void XCorePolygon::simplify(qreal threshold)
{
    const QList<QPointF> points = simplified(m_points, threshold);
    if (points.size() != m_points.size())
        replace(points);
}

void XCorePolygon::clear()
{
    if (m_points.isEmpty())
        return;
    replace({});
}

bool XCorePolygon::isClosed() const
{
    return !m_points.isEmpty() && m_points.first() == m_points.last();
}

void XCorePolygon::makeClosed()
{
    if (m_points.size() < 3 || m_points.first() == m_points.last())
        return;
    append(m_points.first());
}

QPolygonF XCorePolygon::polygonOf(const XCorePolygon *poly)
{
    return poly ? QPolygonF(poly->points()) : QPolygonF();
}

bool XCorePolygon::intersectsPoint(const QPointF &pos) const
{
    return QPolygonF(m_points).containsPoint(pos, Qt::WindingFill);
}

bool XCorePolygon::intersectsLine(const QPointF &lineStart, const QPointF &lineEnd,
                                  qreal lineWidth) const
{
    return QPolygonF(m_points).intersects(QPolygonF(thickLine(lineStart, lineEnd, lineWidth)));
}

bool XCorePolygon::intersectsRect(const QRectF &rect) const
{
    return QPolygonF(m_points).intersects(QPolygonF(rect));
}

bool XCorePolygon::intersectsPolygon(XCorePolygon *poly) const
{
    return QPolygonF(m_points).intersects(polygonOf(poly));
}

bool XCorePolygon::intersectsPath(XCorePolygon *path, qreal lineWidth) const
{
    const QPolygonF points = polygonOf(path);
    const QPolygonF self(m_points);
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (self.intersects(QPolygonF(thickLine(points.at(i - 1), points.at(i), lineWidth))))
            return true;
    }
    return false;
}

void XCorePolygon::translate(const QPointF &offset)
{
    if (m_points.isEmpty() || offset.isNull())
        return;
    emit aboutToChange();
    for (QPointF &point : m_points)
        point += offset;
    emit changed();
}

void XCorePolygon::scale(qreal sx, qreal sy, qreal oldPadding, qreal newPadding)
{
    if (m_points.isEmpty() ||
        (fuzzyEqual(sx, 1) && fuzzyEqual(sy, 1) && fuzzyEqual(oldPadding, newPadding)))
        return;
    emit aboutToChange();
    for (QPointF &point : m_points)
        point = QPointF((point.x() - oldPadding) * sx + newPadding,
                        (point.y() - oldPadding) * sy + newPadding);
    emit changed();
}

XCorePolygon *XCorePolygon::make(const QList<QPointF> &points, QObject *parent) const
{
    auto *poly = new XCorePolygon(parent);
    poly->m_points = points;
    // Without a parent the receiver owns it: in QML, the JavaScript engine, whose collector
    // leaves objects with a parent alone (and QML code may still destroy them).
    QQmlEngine::setObjectOwnership(poly, QQmlEngine::JavaScriptOwnership);
    return poly;
}

XCorePolygon *XCorePolygon::translated(const QPointF &offset, QObject *parent) const
{
    QList<QPointF> points = m_points;
    for (QPointF &point : points)
        point += offset;
    return make(points, parent);
}

XCorePolygon *XCorePolygon::scaled(qreal sx, qreal sy, qreal oldPadding, qreal newPadding,
                                   QObject *parent) const
{
    QList<QPointF> points = m_points;
    for (QPointF &point : points)
        point = QPointF((point.x() - oldPadding) * sx + newPadding,
                        (point.y() - oldPadding) * sy + newPadding);
    return make(points, parent);
}

XCorePolygon *XCorePolygon::united(XCorePolygon *poly, QObject *parent) const
{
    return make(QPolygonF(m_points).united(polygonOf(poly)), parent);
}

XCorePolygon *XCorePolygon::intersected(XCorePolygon *poly, QObject *parent) const
{
    return make(QPolygonF(m_points).intersected(polygonOf(poly)), parent);
}

XCorePolygon *XCorePolygon::subtracted(XCorePolygon *poly, QObject *parent) const
{
    return make(QPolygonF(m_points).subtracted(polygonOf(poly)), parent);
}

XCorePolygon *XCorePolygon::clone(QObject *parent) const
{
    return make(m_points, parent);
}

void XCorePolygon::makeRect(const QRectF &rect)
{
    replace(QPolygonF(rect));
}

void XCorePolygon::makeConvex(const QRectF &rect, int points)
{
    replace(ellipsePoints(rect, std::max(points, 3)));
}

void XCorePolygon::makeStar(const QRectF &rect, int points, qreal radiusRatio)
{
    replace(starPoints(rect, std::max(points, 3), radiusRatio));
}

void XCorePolygon::makeOval(const QRectF &rect, int steps)
{
    replace(ellipsePoints(rect, std::max(steps, 8)));
}

void XCorePolygon::makeLine(const QPointF &lineStart, const QPointF &lineEnd, qreal lineWidth)
{
    replace(thickLine(lineStart, lineEnd, lineWidth));
}

void XCorePolygon::forEach(const QJSValue &callback) const
{
    if (!callback.isCallable()) {
        qWarning() << "[FAIL] forEach callback is not callable";
        return;
    }
    const QList<QPointF> points = m_points;
    for (qsizetype i = 0; i < points.size(); ++i)
        callback.call({points.at(i).x(), points.at(i).y(), int(i)});
}

void XCorePolygon::mapEach(const QJSValue &callback)
{
    if (!callback.isCallable()) {
        qWarning() << "[FAIL] mapEach callback is not callable";
        return;
    }
    if (m_points.isEmpty())
        return;
    emit aboutToChange();
    QList<QPointF> points = m_points;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QVariant result =
            callback.call({points.at(i).x(), points.at(i).y(), int(i)}).toVariant();
        const QMetaType type = result.metaType();
        const bool isPoint =
            type == QMetaType::fromType<QPointF>() || type == QMetaType::fromType<QPoint>();
        points[i] = isPoint ? result.toPointF() : QPointF();
    }
    m_points = points;
    emit changed();
}

void XCorePolygon::mapFromItemToItem(QQuickItem *from, QQuickItem *to)
{
    if (m_points.isEmpty() || !to)
        return;
    emit aboutToChange();
    for (QPointF &point : m_points)
        point = from ? to->mapFromItem(from, point) : to->mapFromScene(point);
    emit changed();
}

void XCorePolygon::mapFromItemToScene(QQuickItem *from)
{
    if (m_points.isEmpty() || !from)
        return;
    emit aboutToChange();
    for (QPointF &point : m_points)
        point = from->mapToScene(point);
    emit changed();
}

void XCorePolygon::mapFromSceneToItem(QQuickItem *to)
{
    if (m_points.isEmpty() || !to)
        return;
    emit aboutToChange();
    for (QPointF &point : m_points)
        point = to->mapFromScene(point);
    emit changed();
}
