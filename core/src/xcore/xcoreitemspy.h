#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <QTransform>

// Makes another item, the master, follow a source item on screen: the master gets the
// position and rotation the spy has in the master's parent's coordinates and the source's size
// scaled the same way, even across branches of the item tree. The source is the spy's own
// parent unless one is set. Every item on the path between them is watched.
class XCoreItemSpy : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(QQuickItem *master READ master WRITE setMaster NOTIFY masterChanged FINAL)
    Q_PROPERTY(float masterXScale READ masterXScale NOTIFY masterXScaleChanged FINAL)
    Q_PROPERTY(float masterYScale READ masterYScale NOTIFY masterYScaleChanged FINAL)
    QML_ELEMENT

public:
    // Where the master goes for a transform from the spy into the master's parent.
    struct Placement
    {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        double rotation = 0;
        double xScale = 1;
        double yScale = 1;
    };

    explicit XCoreItemSpy(QQuickItem *parent = nullptr);
    ~XCoreItemSpy() override;

    QQuickItem *source() const;
    void setSource(QQuickItem *source);
    QQuickItem *master() const { return m_master; }
    void setMaster(QQuickItem *master);
    float masterXScale() const { return m_masterXScale; }
    float masterYScale() const { return m_masterYScale; }

    static Placement placement(const QTransform &transform, const QSizeF &sourceSize,
                               QQuickItem::TransformOrigin origin);
    // Entry by entry within a relative tolerance of 1e-12.
    static bool sameTransform(const QTransform &a, const QTransform &b);

signals:
    void sourceChanged();
    void masterChanged();
    void masterXScaleChanged();
    void masterYScaleChanged();

private:
    void rewire();
    void watch(QQuickItem *item);
    void unwatchAll();
    void update();
    void apply(const QTransform &transform, const QSizeF &sourceSize);
    void onOwnParentChanged();
    void onMasterDestroyed();
    void onSourceDestroyed();

    QPointer<QQuickItem> m_source;
    QPointer<QQuickItem> m_master;
    QList<QPointer<QQuickItem>> m_watched;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_masterGone;
    QMetaObject::Connection m_sourceGone;
    QTransform m_transform;
    double m_width = 0;
    double m_height = 0;
    // False after a rewire: the next update applies even when nothing moved.
    bool m_cached = false;
    float m_masterXScale = 1.0f;
    float m_masterYScale = 1.0f;
    bool m_followsParent = true;
};
