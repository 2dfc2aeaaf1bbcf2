#include <osfixture.h>
#include <testpaths.h>

#include <xcorecontext.h>
#include <xenvironment.h>

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// Hands the framework context to the QML tests as the singleton "Context" of "XCoreTest".
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        m_os = OsFixture::install();
        XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (!m_context) {
            m_context = std::make_unique<XCoreContext>();
            qmlRegisterSingletonInstance("XCoreTest", 1, 0, "Context", m_context.get());
        }
        m_context->setEngine(engine);
        engine->rootContext()->setContextProperty("testDataFolder",
                                                  QUrl::fromLocalFile(TestPaths::data()));
    }

private:
    OsFixture m_os;
    std::unique_ptr<XCoreContext> m_context;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_xcorecontextqml, Setup)

#include "tst_xcorecontextqml.moc"
