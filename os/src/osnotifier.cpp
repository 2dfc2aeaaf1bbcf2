/*
 * Reads a toast's XML in one forward pass and, separately, judges whether a link may be opened.
 * parse keeps a link whatever its scheme or host, so a caller has to ask isOpenableLink itself
 * before opening it.
 */
#include "osnotifier.h"

#include <QXmlStreamReader>

OsNotifier::~OsNotifier() = default;

OsNotifier::Toast OsNotifier::parse(const QString &toastXml)
{
    Toast toast;
    bool haveText = false;
    bool haveAction = false;
    QXmlStreamReader xml(toastXml);
    bool root = true;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        // The first start element is read for its duration alone, whatever its name, so a root is
        // not taken for a text or action.
        if (root) {
            root = false;
            toast.longDuration =
                attributes.value(QLatin1String("duration")) == QLatin1String("long");
            continue;
        }
        // The flag, not the text, marks the element as found: an empty first text element still
        // keeps later ones out.
        if (!haveText && xml.name() == QLatin1String("text")) {
            haveText = true;
            toast.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (!haveAction && xml.name() == QLatin1String("action") &&
                   attributes.value(QLatin1String("activationType")) == QLatin1String("protocol")) {
            haveAction = true;
            toast.buttonText = attributes.value(QLatin1String("content")).toString();
            toast.link =
                QUrl(attributes.value(QLatin1String("arguments")).toString(), QUrl::StrictMode);
        }
    }
    return toast;
}

bool OsNotifier::isOpenableLink(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    return link.isValid() && !link.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
