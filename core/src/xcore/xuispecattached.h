#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class XUISpec;
class XUISpecLayout;
class XUnit;
Q_MOC_INCLUDE("xuispec.h")
Q_MOC_INCLUDE("xuispeclayout.h")
Q_MOC_INCLUDE("xunit.h")

// What XUISpec attaches to any object: the nearest layout's spec and units, the scale that
// undoes the layout's scaling for images, and, inside a popup, the scale that undoes the
// scaling of the items above it.
class XUISpecAttached : public QObject
{
    Q_OBJECT
    Q_PROPERTY(XUISpecLayout *layout READ layout NOTIFY specChanged FINAL)
    Q_PROPERTY(XUISpec *spec READ spec NOTIFY specChanged FINAL)
    Q_PROPERTY(XUnit *unit READ unit NOTIFY specChanged FINAL)
    Q_PROPERTY(double imageScale READ imageScale NOTIFY imageScaleChanged FINAL)
    Q_PROPERTY(double popupScale READ popupScale NOTIFY popupScaleChanged FINAL)
    QML_ELEMENT
    QML_UNCREATABLE("XUISpecAttached is attached through XUISpec.")

public:
    explicit XUISpecAttached(QObject *parent);
    ~XUISpecAttached() override;

    XUISpecLayout *layout() const;
    XUISpec *spec() const { return m_spec; }
    XUnit *unit() const;
    double imageScale() const;
    double popupScale() const { return m_popupScale; }

signals:
    void specChanged();
    void imageScaleChanged();
    void popupScaleChanged();

private:
    void rebind();
    void watch(QObject *object);
    void onWatchedDestroyed(QObject *object);
    void onSpecDestroyed();
    void setSpec(XUISpec *spec);

    QPointer<XUISpec> m_spec;
    double m_popupScale = 1.0;
    QSet<QObject *> m_watched;
};
