#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

class QTextDocument;

// The links of a rich-text document (a TextEdit's textDocument), for the keyboard: Qt Quick's
// text items offer no way to reach a link but the mouse. For each link, in the document's order:
// "href", its target; "rects", the rectangles its text covers as laid out, one a line (in the
// document's coordinates, which are the TextEdit's at its top-left alignment); "bounds", the
// rectangle around them. Followed as the document changes and is laid out anew (a new width).
class MCCSDocumentLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)

public:
    explicit MCCSDocumentLinks(QObject *parent = nullptr);

    QQuickTextDocument *document() const;
    void setDocument(QQuickTextDocument *document);
    QVariantList links() const { return m_links; }

signals:
    void documentChanged();
    void linksChanged();

private:
    // Once the current changes are done: a document changes in many steps.
    void scheduleUpdate();
    void update();

    QPointer<QQuickTextDocument> m_document;
    QPointer<QTextDocument> m_text;
    QVariantList m_links;
    bool m_updateScheduled = false;
};
