/*
 * Gives the item a z of 10000, above siblings with lower values, and signals real flag changes.
 */
#include "xcoreoverlayview.h"

XCoreOverlayView::XCoreOverlayView(QQuickItem *parent) : QQuickItem(parent)
{
    setZ(10000);
}

XCoreOverlayView::~XCoreOverlayView() = default;

void XCoreOverlayView::setOverlayed(bool overlayed)
{
    if (m_overlayed == overlayed)
        return;
    m_overlayed = overlayed;
    emit overlayedChanged();
}
