// Screens, windows, languages, value conversions and QML object access of the framework context.

#include "xcorecontext.h"

#include <xenvironment.h>
#include <xplatform.h>
#include <xqml.h>
#include <xs.h>

#include <QPointF>
#include <QQmlComponent>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>

namespace {

// A text "a<separator>b" as two numbers (unreadable ones 0); false with fewer than two parts.
bool readPair(const QString &text, QChar separator, double *first, double *second)
{
    // Empty parts are kept, so ",5" still has two parts and reads as 0 and 5. Parts after the
    // second are ignored.
    const QStringList parts = text.split(separator, Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return false;
    *first = parts.at(0).toDouble();
    *second = parts.at(1).toDouble();
    return true;
}

} // namespace

void XCoreContext::setPreferredScreen(const QString &name)
{
    if (name == preferredScreen())
        return;
    // The name is stored before the full-screen call, so that call can already work with the new
    // choice. The context's window, if there is one, is sent to full screen whatever state it was
    // in.
    XPlatform::setPreferredScreen(name);
    if (m_window)
        XPlatform::enterFullScreen(m_window);
    emit preferredScreenChanged();
}

void XCoreContext::requestActivate(QQuickWindow *win)
{
    // QML can pass null for a window that does not exist yet; such a call does nothing, here and
    // in the two methods below.
    if (win)
        XPlatform::requestActivate(win);
}

void XCoreContext::enterFullScreen(QQuickWindow *win)
{
    if (win)
        XPlatform::enterFullScreen(win);
}

void XCoreContext::exitFullScreen(QQuickWindow *win, int visibility)
{
    if (win)
        XPlatform::exitFullScreen(win, visibility);
}

bool XCoreContext::requestOrientation(const QString &screenName, int orientation)
{
    // QML hands over a plain number, which has to be one of the Qt::ScreenOrientation values.
    return XPlatform::requestOrientation(screenName, Qt::ScreenOrientation(orientation));
}

// Lists the locale first and then ever more general names, so a caller can take the first one it
// has a translation for. "zh_Hans_CN" gives "zh_Hans_CN", "zh_Hans", "zh".
QStringList XCoreContext::uiLanguages(const QString &locale) const
{
    QString name = locale.isEmpty() ? XEnvironment::language() : locale;
    // A Windows interface locale always names a language; Linux's C locale is English.
    if (name == QLatin1String("C") || name == QLatin1String("POSIX"))
        name = QStringLiteral("en");
    QStringList languages{name};
    // The two traditional Chinese locales skip the loop below, which would add plain "zh" to their
    // list. Hong Kong falls back to Taiwan instead.
    if (name == QLatin1String("zh_TW"))
        return languages;
    if (name == QLatin1String("zh_HK")) {
        languages.append(QStringLiteral("zh_TW"));
        return languages;
    }
    // Scanning from the end puts the longest prefix first, and stopping before index 0 means a
    // leading underscore cannot add an empty name.
    for (qsizetype i = name.size() - 1; i > 0; --i) {
        if (name.at(i) == QLatin1Char('_'))
            languages.append(name.left(i));
    }
    return languages;
}

QString XCoreContext::localeFontName(const QString &font)
{
    const QString cached = m_fontNames.value(font);
    // An empty answer does not count as cached, so a font without a name is looked up again on the
    // next call.
    if (!cached.isEmpty())
        return cached;
    const QString name = XPlatform::localeFontName(font);
    m_fontNames.insert(font, name);
    return name;
}

QVariant XCoreContext::asColor(const QVariant &v) const
{
    if (v.canConvert<QColor>())
        return QVariant(v.value<QColor>());
    const QColor color = QColor::fromString(v.toString());
    return color.isValid() ? QVariant(color) : QVariant();
}

// Text has the form "10,20". An invalid variant comes back when the comma is missing, while an
// unreadable number just reads as 0: "10,abc" gives (10, 0).
QVariant XCoreContext::asPoint(const QVariant &v) const
{
    if (v.canConvert<QPointF>())
        return QVariant(v.toPointF());
    double x = 0, y = 0;
    return readPair(v.toString(), QLatin1Char(','), &x, &y) ? QVariant(QPointF(x, y)) : QVariant();
}

// Works like asPoint but with an "x" between the numbers: "640x480" gives 640 by 480, and "640"
// alone gives an invalid variant.
QVariant XCoreContext::asSize(const QVariant &v) const
{
    if (v.canConvert<QSizeF>())
        return QVariant(v.toSizeF());
    double width = 0, height = 0;
    return readPair(v.toString(), QLatin1Char('x'), &width, &height)
               ? QVariant(QSizeF(width, height))
               : QVariant();
}

QVariant XCoreContext::asRect(const QVariant &v) const
{
    if (v.canConvert<QRectF>())
        return QVariant(v.toRectF());
    // Static, so the pattern is built once. It must match the whole text: "10,20,640x480" gives
    // position (10, 20) and size 640 by 480. Unlike readPair it refuses empty parts, but
    // unreadable ones still become 0.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("([^,]+),([^,]+),([^x]+)x(.+)")));
    const QRegularExpressionMatch match = form.match(v.toString());
    if (!match.hasMatch())
        return QVariant();
    return QVariant(QRectF(match.captured(1).toDouble(), match.captured(2).toDouble(),
                           match.captured(3).toDouble(), match.captured(4).toDouble()));
}

double XCoreContext::colorBlackness(const QColor &color) const
{
    // The black share of CMYK is 1 minus the largest of red, green and blue, here weighted by
    // opacity. An opaque grey of 51 in each channel gives about 0.8; at half opacity it gives
    // about 0.4.
    return color.toCmyk().blackF() * color.alphaF();
}

QString XCoreContext::colorHex(const QColor &color) const
{
    return XS::colorHex(color);
}

QColor XCoreContext::colorBlend(const QColor &fg, const QColor &bg, double f, double a) const
{
    return XS::colorBlend(fg, bg, f, a);
}

QColor XCoreContext::colorBlend(const QColor &color, double a) const
{
    return XS::colorBlend(color, a);
}

QString XCoreContext::formatDuration(qlonglong duration, int step_ms, bool fixedFormat) const
{
    return XS::formatDuration(duration, step_ms, fixedFormat);
}

qlonglong XCoreContext::parseDuration(const QString &text) const
{
    return XS::parseDuration(text);
}

QObject *XCoreContext::findObject(QObject *parent, const QString &name, bool deep) const
{
    if (!parent)
        return nullptr;
    if (deep) {
        // findChild looks only below the object it is called on, so the deep search tests the
        // parent itself first. The shallow search does not consider the parent.
        if (parent->objectName() == name)
            return parent;
        return parent->findChild<QObject *>(name, Qt::FindChildrenRecursively);
    }
    return parent->findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
}

QQmlComponent *XCoreContext::createComponent(const QString &qmlName, QObject *parent)
{
    QQmlComponent *component = XQml::createComponent(m_engine, qmlName);
    // With a parent, the component is deleted together with it through Qt's object tree. Without
    // one, its ownership stays as XQml::createComponent left it.
    if (component && parent)
        component->setParent(parent);
    return component;
}

bool XCoreContext::hasQmlProperty(QObject *obj, const QString &path) const
{
    return XQml::hasQmlProperty(obj, path);
}

QVariant XCoreContext::qmlProperty(QObject *obj, const QString &path) const
{
    return XQml::qmlProperty(obj, path);
}

bool XCoreContext::setQmlProperty(QObject *obj, const QString &path, const QJSValue &value)
{
    return XQml::setQmlProperty(obj, path, value);
}
