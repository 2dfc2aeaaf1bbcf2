/*
 * Walks from the attached object up the item tree to find the nearest layout's spec, and on the
 * way collects the inverse of the scales above a popup. The items and popups on the path are
 * watched, and a change of parent or, within a popup, of scale runs the whole walk again from
 * scratch. The result goes through setSpec, which moves the signal connections to the new spec and
 * announces it, so bindings stay current when objects are reparented.
 */
#include "xuispecattached.h"

#include "xuispec.h"
#include "xuispeclayout.h"
#include "xunit.h"

#include <QQuickItem>
#include <QtQuickTemplates2/private/qquickpopup_p.h>

#include <cmath>

namespace {

bool fuzzyEqual(double a, double b)
{
    // The tolerance is relative: 1 and 1 + 1e-13 count as equal (0.1 <= 1), 1 and 1 + 1e-11 do
    // not, and zero equals only zero.
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

XUISpecAttached::XUISpecAttached(QObject *parent) : QObject(parent)
{
    rebind();
}

XUISpecAttached::~XUISpecAttached() = default;

XUISpecLayout *XUISpecAttached::layout() const
{
    return m_spec ? qobject_cast<XUISpecLayout *>(m_spec->owner()) : nullptr;
}

XUnit *XUISpecAttached::unit() const
{
    return m_spec ? m_spec->unit() : nullptr;
}

double XUISpecAttached::imageScale() const
{
    return m_spec ? 1 / m_spec->unit()->dp() : 1;
}

void XUISpecAttached::watch(QObject *object)
{
    if (!object || m_watched.contains(object))
        return;
    m_watched.insert(object);
    connect(object, &QObject::destroyed, this, &XUISpecAttached::onWatchedDestroyed);
}

void XUISpecAttached::onWatchedDestroyed(QObject *object)
{
    m_watched.remove(object);
}

void XUISpecAttached::rebind()
{
    // Dropping the old connections first keeps a repeated walk from stacking a second set on the
    // same items.
    for (QObject *object : std::as_const(m_watched))
        disconnect(object, nullptr, this, nullptr);
    m_watched.clear();

    XUISpec *found = nullptr;
    QQuickItem *item = nullptr;
    bool inPopup = false;
    double popupScale = 1;
    QObject *attachee = parent();
    if (auto *spec = qobject_cast<XUISpec *>(attachee)) {
        found = spec;
        item = spec->owner() ? spec->owner()->parentItem() : nullptr;
    } else if (auto *popup = qobject_cast<QQuickPopup *>(attachee)) {
        item = popup->popupItem();
        watch(popup);
        connect(popup, &QQuickPopup::parentChanged, this, &XUISpecAttached::rebind);
        inPopup = true;
    } else {
        item = qobject_cast<QQuickItem *>(attachee);
    }

    while (item) {
        watch(item);
        connect(item, &QQuickItem::parentChanged, this, &XUISpecAttached::rebind);
        if (!found) {
            if (auto *layout = qobject_cast<XUISpecLayout *>(item))
                found = layout->spec();
        }
        QQuickItem *next = item->parentItem();
        if (inPopup) {
            // With scales 0.5 and 0.8 on the path the result is 1 / 0.5 / 0.8 = 2.5.
            popupScale /= item->scale();
            connect(item, &QQuickItem::scaleChanged, this, &XUISpecAttached::rebind);
        } else if (auto *popup = qobject_cast<QQuickPopup *>(item->parent())) {
            watch(popup);
            connect(popup, &QQuickPopup::parentChanged, this, &XUISpecAttached::rebind);
            inPopup = true;
            // The walk goes on at the popup's own item, so items between the content and that item
            // add no scale.
            if (QQuickItem *own = popup->popupItem(); own && own != item)
                next = own;
        }
        item = next;
    }

    setSpec(found);
    if (!fuzzyEqual(popupScale, m_popupScale)) {
        m_popupScale = popupScale;
        emit popupScaleChanged();
    }
}

void XUISpecAttached::setSpec(XUISpec *spec)
{
    if (m_spec == spec)
        return;
    if (m_spec) {
        disconnect(m_spec, nullptr, this, nullptr);
        disconnect(m_spec->unit(), nullptr, this, nullptr);
    }
    m_spec = spec;
    emit specChanged();
    emit imageScaleChanged();
    if (spec) {
        connect(spec->unit(), &XUnit::dpChanged, this, &XUISpecAttached::imageScaleChanged);
        connect(spec, &QObject::destroyed, this, &XUISpecAttached::onSpecDestroyed);
    }
}

void XUISpecAttached::onSpecDestroyed()
{
    // The guarded pointer is already clear.
    m_spec = nullptr;
    emit specChanged();
    emit imageScaleChanged();
}
