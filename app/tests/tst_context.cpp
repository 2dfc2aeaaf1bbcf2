#include <osfixture.h>

#include <context.h>
#include <xcorecontext.h>
#include <xdispatch.h>
#include <xenvironment.h>

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <thread>
#include <vector>

class TestContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void factoryMakesTheApplicationContext();
    void monitorBusyFromOtherThreads();
    void settingFilesPath();

private:
    OsFixture m_os;
};

void TestContext::initTestCase()
{
    m_os = OsFixture::install();
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
}

void TestContext::factoryMakesTheApplicationContext()
{
    Context::installFactory();
    Context::installFactory();

    std::atomic<bool> go{false};
    std::atomic<XCoreContext *> seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = i % 2 ? XCoreContext::instance() : Context::instance();
        });
    }
    go = true;
    for (std::thread &t : threads)
        t.join();
    XCoreContext *framework = XCoreContext::instance();
    QVERIFY(qobject_cast<Context *>(framework));
    QCOMPARE(Context::instance(), framework);
    for (const auto &s : seen)
        QCOMPARE(s.load(), framework);
    QCOMPARE(framework->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(framework->parent(), nullptr);
}

void TestContext::monitorBusyFromOtherThreads()
{
    Context *context = Context::instance();
    QVERIFY(context);
    QVERIFY(!context->isMonitorBusy());
    std::atomic<bool> done{false};
    XDispatch::runInBackground(context, [context, &done] {
        context->setMonitorBusy(true);
        done.store(true);
    });
    QTRY_VERIFY(done.load());
    QVERIFY(context->isMonitorBusy());

    const QSharedPointer<XDispatch> background = XDispatch::named("background");
    bool seenBusy = false;
    background->flush(nullptr, [&] {
        seenBusy = context->isMonitorBusy();
        context->setMonitorBusy(false);
    });
    QVERIFY(seenBusy);
    QVERIFY(!context->isMonitorBusy());
    // QML reaches it too.
    QVERIFY(QMetaObject::invokeMethod(context, "setMonitorBusy", Q_ARG(bool, true)));
    QVERIFY(context->isMonitorBusy());
    context->setMonitorBusy(false);
}

void TestContext::settingFilesPath()
{
    QCOMPARE(Context::settingFilesPath(), QCoreApplication::applicationDirPath() + "/SettingFiles");
}

QTEST_GUILESS_MAIN(TestContext)
#include "tst_context.moc"
