#include "quicktestsupport.h"

#include <monitorworld.h>

#include <context.h>
#include <xenvironment.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QtQuickTest>

#include <cstdio>

QuickTestSupport::QuickTestSupport(QObject *parent) : QObject(parent) {}

void QuickTestSupport::install()
{
    m_os = OsFixture::install();
    m_server = std::make_unique<TestHttpServer>();
    m_server->route(QStringLiteral("/json/"),
                    TestHttpServer::Response::json(
                        R"({"status": "success", "countryCode": "DE", "lat": 52.5, "lon": 13.4})"));
    XEnvironment::envRef("location.api") = m_server->url(QStringLiteral("/json/")).toString();
}

void QuickTestSupport::attach(QQmlEngine *engine)
{
    connect(engine, &QQmlEngine::quit, this, [this] {
        ++m_quitRequests;
        emit quitRequestsChanged();
    });
}

QString QuickTestSupport::language() const
{
    return QLocale::system().name().section(QLatin1Char('_'), 0, 0);
}

void QuickTestSupport::advance(int ms)
{
    m_os.advance(ms);
}

void QuickTestSupport::resetWorld()
{
    m_os.world = std::make_shared<SimWorld>();
    Os::installWorld(m_os.world);
}

int QuickTestSupport::addMonitor(const QString &model, const QString &product)
{
    return MonitorWorld::addDisplay(*m_os.world, {MonitorWorld::kx(model, product)});
}

void QuickTestSupport::clearSettings()
{
    QSettings().clear();
}

void QuickTestSupport::resetQuitRequests()
{
    m_quitRequests = 0;
    emit quitRequestsChanged();
}

QString QuickTestSupport::grab(QQuickWindow *window, const QString &name)
{
    if (!window)
        return {};
    const QImage image = window->grabWindow();
    if (image.isNull())
        return {};
    const QString folder =
        QStringLiteral(PRISMLANE_TEST_BINARY_DIR "/screenshots/%1").arg(QLocale::system().name());
    QDir().mkpath(folder);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, name);
    return image.save(path) ? path : QString();
}

namespace {

class Setup : public QObject
{
    Q_OBJECT

public:
    explicit Setup(QuickTestSupport *support) : m_support(support) {}
    int warningCount() const { return m_warnings; }

public slots:
    void applicationAvailable()
    {
        XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
        m_support->install();
        Context::installFactory();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:///qml"));
        Context::instance()->setEngine(engine);
        m_support->attach(engine);
        // Warnings outside the test functions (loading a file) fail the run too.
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors) {
                const QtMsgType type = error.messageType();
                if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
                    continue;
                std::fprintf(stderr, "QML warning: %s\n", qPrintable(error.toString()));
                ++m_warnings;
            }
        });
    }

private:
    QuickTestSupport *m_support;
    int m_warnings = 0;
};

} // namespace

int QuickTestMain::run(int argc, char **argv, const char *name, const char *sourceDir, bool widgets)
{
    // The application object the program has: the tray and the file dialogs need widgets.
    std::unique_ptr<QCoreApplication> app;
    if (widgets)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QGuiApplication>(argc, argv);
    auto *support = new QuickTestSupport(app.get());
    qmlRegisterSingletonInstance("PrismlaneTest", 1, 0, "TestSupport", support);
    Setup setup(support);
    const int result = quick_test_main_with_setup(argc, argv, name, sourceDir, &setup);
    if (result == 0 && setup.warningCount() > 0) {
        std::fprintf(stderr, "FAIL: %d QML warnings\n", setup.warningCount());
        return 1;
    }
    return result;
}

#include "quicktestsupport.moc"
