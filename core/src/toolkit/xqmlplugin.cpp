#include "xqmlplugin.h"

#include <xenvironment.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QResource>
#include <QTranslator>
#include <QUrl>

#include <utility>

XQmlPlugin::XQmlPlugin(QObject *parent) : QQmlExtensionPlugin(parent) {}

XQmlPlugin::~XQmlPlugin()
{
    if (QCoreApplication::closingDown())
        return;
    XEnvironment::removeTranslations(m_translators);
    if (!m_resourcePath.isEmpty())
        QResource::unregisterResource(m_resourcePath, QString());
}

void XQmlPlugin::unregisterTypes() {}

void XQmlPlugin::registerTypes(const char *) {}

void XQmlPlugin::initializeEngine(QQmlEngine *, const char *uri)
{
    const QString module = QString::fromUtf8(uri);
    const QFileInfo translations(QStringLiteral(":/translations/%1").arg(module));
    if (translations.isDir()) {
        // A further engine brings its own set; the earlier one would otherwise stay
        // installed twice over and never be removed.
        XEnvironment::removeTranslations(std::exchange(m_translators, {}));
        m_translators = XEnvironment::installTranslations(translations.absoluteFilePath());
    }

    // Where the engine found the module's qmldir; still the one way to learn it here.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QUrl base = baseUrl();
    QT_WARNING_POP
    if (base.isLocalFile()) {
        const QFileInfo resource(QStringLiteral("%1/%2.xres").arg(base.toLocalFile(), module));
        if (resource.isFile() && resource.absoluteFilePath() != m_resourcePath) {
            m_resourcePath = resource.absoluteFilePath();
            QResource::registerResource(m_resourcePath, QString());
        }
    }
}
