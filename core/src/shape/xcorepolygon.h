#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

class QQuickItem;
Q_MOC_INCLUDE(<QQuickItem>)

// A polygon for QML: an ordered list of points with change signals, editing, shape
// generators, simplification, hit tests, transformations, set operations and mapping between
// item coordinates. Points compare with Qt's fuzzy point equality.
class XCorePolygon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    Q_PROPERTY(QVariant data READ data WRITE setData NOTIFY changed FINAL)
    QML_ELEMENT

public:
    explicit XCorePolygon(QObject *parent = nullptr);
    ~XCorePolygon() override;

    int count() const { return int(m_points.size()); }
    QVariant data() const;
    void setData(const QVariant &data);
    const QList<QPointF> &points() const { return m_points; }
    void setPoints(const QList<QPointF> &points);

    Q_INVOKABLE QPointF get(int index) const { return at(index); }
    Q_INVOKABLE QPointF at(int index) const;
    Q_INVOKABLE void set(int index, const QPointF &pos);
    Q_INVOKABLE void set(int index, qreal x, qreal y) { set(index, QPointF(x, y)); }
    Q_INVOKABLE bool contains(const QPointF &pos) const { return m_points.contains(pos); }
    Q_INVOKABLE bool contains(qreal x, qreal y) const { return contains(QPointF(x, y)); }
    Q_INVOKABLE int indexOf(const QPointF &pos, int from = 0) const;
    Q_INVOKABLE int lastIndexOf(const QPointF &pos, int from = -1) const;
    Q_INVOKABLE QRectF boundingRect() const;
    Q_INVOKABLE QPointF takeAt(int index);
    Q_INVOKABLE void append(const QPointF &pos);
    Q_INVOKABLE void append(qreal x, qreal y) { append(QPointF(x, y)); }
    Q_INVOKABLE void insert(int index, const QPointF &pos);
    Q_INVOKABLE void insert(int index, qreal x, qreal y) { insert(index, QPointF(x, y)); }
    Q_INVOKABLE bool removeAt(int index);
    Q_INVOKABLE bool removeOne(const QPointF &pos);
    Q_INVOKABLE bool removeOne(qreal x, qreal y) { return removeOne(QPointF(x, y)); }
    Q_INVOKABLE bool move(int from, int to);
    Q_INVOKABLE void simplify(qreal threshold = 0.001);
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool isClosed() const;
    Q_INVOKABLE void makeClosed();

    Q_INVOKABLE bool intersectsPoint(const QPointF &pos) const;
    Q_INVOKABLE bool intersectsPoint(qreal x, qreal y) const
    {
        return intersectsPoint(QPointF(x, y));
    }
    Q_INVOKABLE bool intersectsLine(const QPointF &lineStart, const QPointF &lineEnd,
                                    qreal lineWidth) const;
    Q_INVOKABLE bool intersectsRect(const QRectF &rect) const;
    Q_INVOKABLE bool intersectsPolygon(XCorePolygon *poly) const;
    Q_INVOKABLE bool intersectsPath(XCorePolygon *path, qreal lineWidth) const;

    Q_INVOKABLE void translate(const QPointF &offset);
    Q_INVOKABLE void translate(qreal dx, qreal dy) { translate(QPointF(dx, dy)); }
    Q_INVOKABLE void scale(qreal sx, qreal sy, qreal oldPadding = 0, qreal newPadding = 0);
    Q_INVOKABLE XCorePolygon *translated(const QPointF &offset, QObject *parent = nullptr) const;
    Q_INVOKABLE XCorePolygon *translated(qreal dx, qreal dy, QObject *parent = nullptr) const
    {
        return translated(QPointF(dx, dy), parent);
    }
    Q_INVOKABLE XCorePolygon *scaled(qreal sx, qreal sy, qreal oldPadding = 0, qreal newPadding = 0,
                                     QObject *parent = nullptr) const;
    Q_INVOKABLE XCorePolygon *united(XCorePolygon *poly, QObject *parent = nullptr) const;
    Q_INVOKABLE XCorePolygon *intersected(XCorePolygon *poly, QObject *parent = nullptr) const;
    Q_INVOKABLE XCorePolygon *subtracted(XCorePolygon *poly, QObject *parent = nullptr) const;

    Q_INVOKABLE void makeRect(const QRectF &rect);
    Q_INVOKABLE void makeConvex(const QRectF &rect, int points);
    Q_INVOKABLE void makeStar(const QRectF &rect, int points, qreal radiusRatio = 0.5);
    Q_INVOKABLE void makeOval(const QRectF &rect, int steps = 24);
    Q_INVOKABLE void makeLine(const QPointF &lineStart, const QPointF &lineEnd, qreal lineWidth);
    Q_INVOKABLE XCorePolygon *clone(QObject *parent = nullptr) const;

    Q_INVOKABLE void forEach(const QJSValue &callback) const;
    Q_INVOKABLE void mapEach(const QJSValue &callback);
    Q_INVOKABLE void mapFromItemToItem(QQuickItem *from, QQuickItem *to);
    Q_INVOKABLE void mapFromItemToScene(QQuickItem *from);
    Q_INVOKABLE void mapFromSceneToItem(QQuickItem *to);

    // The geometry behind the generators, as plain functions.
    // n points on the rectangle's ellipse, the first at the top, clockwise on screen.
    static QList<QPointF> ellipsePoints(const QRectF &rect, int n);
    static QList<QPointF> starPoints(const QRectF &rect, int n, qreal radiusRatio);
    // The segment widened by half the width on both sides and lengthened by it at both ends.
    static QList<QPointF> thickLine(const QPointF &start, const QPointF &end, qreal lineWidth);
    static QList<QPointF> simplified(const QList<QPointF> &points, qreal threshold);
    // Sine and cosine from a 256-entry table with second-order correction.
    static qreal tableSin(qreal radians);
    static qreal tableCos(qreal radians);
    // Variant forms QML hands over: a polygon object, a point list, a QPolygonF, a list of
    // points or of numbers in pairs.
    static QList<QPointF> toPoints(const QVariant &data);

signals:
    void countChanged();
    void aboutToChange();
    void changed();

private:
    // Replaces the points, emitting what the change calls for.
    void replace(const QList<QPointF> &points);
    XCorePolygon *make(const QList<QPointF> &points, QObject *parent) const;
    static QPolygonF polygonOf(const XCorePolygon *poly);

    QList<QPointF> m_points;
};
