#include "mccsdocumentlinks.h"

#include <QAbstractTextDocumentLayout>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariantMap>

namespace {

// The rectangles the characters from start up to end cover in the laid-out block: one a line.
QList<QRectF> rangeRects(const QTextBlock &block, int start, int end)
{
    QList<QRectF> rects;
    const QTextLayout *layout = block.layout();
    QAbstractTextDocumentLayout *documentLayout = block.document()->documentLayout();
    if (!layout || !documentLayout)
        return rects;
    const QPointF origin = documentLayout->blockBoundingRect(block).topLeft();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int from = qMax(start, block.position() + line.textStart());
        const int to = qMin(end, block.position() + line.textStart() + line.textLength());
        if (from >= to)
            continue;
        // Right to left, the end lies left of the start.
        const qreal a = line.cursorToX(from - block.position());
        const qreal b = line.cursorToX(to - block.position());
        rects.append(
            QRectF(origin.x() + qMin(a, b), origin.y() + line.y(), qAbs(b - a), line.height()));
    }
    return rects;
}

} // namespace

MCCSDocumentLinks::MCCSDocumentLinks(QObject *parent) : QObject(parent) {}

QQuickTextDocument *MCCSDocumentLinks::document() const
{
    return m_document;
}

void MCCSDocumentLinks::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    if (m_text) {
        disconnect(m_text, nullptr, this, nullptr);
        if (m_text->documentLayout())
            disconnect(m_text->documentLayout(), nullptr, this, nullptr);
    }
    m_document = document;
    m_text = document ? document->textDocument() : nullptr;
    if (m_text) {
        connect(m_text, &QTextDocument::contentsChanged, this, &MCCSDocumentLinks::scheduleUpdate);
        // Laid out anew: at another width the lines break elsewhere.
        if (QAbstractTextDocumentLayout *layout = m_text->documentLayout())
            connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this,
                    &MCCSDocumentLinks::scheduleUpdate);
    }
    scheduleUpdate();
    emit documentChanged();
}

void MCCSDocumentLinks::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QMetaObject::invokeMethod(this, &MCCSDocumentLinks::update, Qt::QueuedConnection);
}

void MCCSDocumentLinks::update()
{
    m_updateScheduled = false;
    QVariantList links;
    QString href;
    QList<QRectF> rects;
    // A link whose format changes within it comes in several fragments, and one over a line
    // break in several blocks: the fragments in a row with one target are one link.
    int linkEnd = -1;
    const auto finish = [&] {
        if (href.isEmpty())
            return;
        QRectF bounds;
        QVariantList list;
        for (const QRectF &r : std::as_const(rects)) {
            bounds = bounds.united(r);
            list.append(r);
        }
        links.append(QVariantMap{{QStringLiteral("href"), href},
                                 {QStringLiteral("rects"), list},
                                 {QStringLiteral("bounds"), bounds}});
        href.clear();
        rects.clear();
    };
    for (QTextBlock block = m_text ? m_text->begin() : QTextBlock(); block.isValid();
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString target = format.isAnchor() ? format.anchorHref() : QString();
            const int start = fragment.position();
            const int end = start + fragment.length();
            // (A block's end counts one position: the next block starts one further on.)
            if (target != href || (start != linkEnd && start != linkEnd + 1))
                finish();
            if (target.isEmpty())
                continue;
            href = target;
            rects.append(rangeRects(block, start, end));
            linkEnd = end;
        }
    }
    finish();
    if (links == m_links)
        return;
    m_links = links;
    emit linksChanged();
}
