/*
 * Runs QML tests against the shared XCoreContext on a clock that moves only by hand. Once the
 * application exists, Setup prepares the environment and installs the clock; each engine then gets
 * both objects as context properties, so the scripts can call advance and see what becomes due.
 */
#include <osfixture.h>

#include <xcorecontext.h>
#include <xenvironment.h>

#include <QCoreApplication>
#include <QEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// The manual clock as the QML tests see it.
class TestClock : public QObject
{
    Q_OBJECT

public:
    explicit TestClock(const OsFixture &os) : m_os(os) {}

    // Moves the clock and runs what became due, after deleting what was destroyed.
    Q_INVOKABLE void advance(int ms)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_os.advance(ms);
    }

private:
    OsFixture m_os;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
        m_clock = std::make_unique<TestClock>(OsFixture::install());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("Context"),
                                                  XCoreContext::instance());
        // A context property does not take ownership, so m_clock has to outlive its use by the
        // engine.
        engine->rootContext()->setContextProperty(QStringLiteral("TestClock"), m_clock.get());
    }

private:
    std::unique_ptr<TestClock> m_clock;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_xcorecontextcallbacks, Setup)

#include "tst_xcorecontextcallbacks.moc"
