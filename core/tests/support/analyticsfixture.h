#pragma once

#include <osfixture.h>
#include <testhttpserver.h>

#include <sim/simnetworkinterfaces.h>
#include <xcoreanalytics.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xnetworkcontext.h>
#include <xplatformnotifications.h>
#include <xsingleton.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <memory>

// What the analytics tests share: a simulated computer on a manual clock with a network the
// analytics count as accessible, the test server as endpoint, and the end of every piece of
// analytics work (the worker thread, batches in flight and what they log) before the test
// case ends, since Qt Test aborts on a line logged after it.
//
// Call initTestCase, init, cleanup and cleanupTestCase from the test's functions of the same
// names; a test deletes the back ends it made before cleanup runs.
struct AnalyticsFixture
{
    OsFixture os;
    std::unique_ptr<TestHttpServer> server;

    static void initTestCase()
    {
        XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                                 QStringLiteral("1.0.39.0"));
        XNetworkContext::instance();
    }

    void init()
    {
        os = OsFixture::install();
        server = std::make_unique<TestHttpServer>();
        for (const QString &name :
             {QStringLiteral("MatomoAnalytics.log"), QStringLiteral("GoogleAnalytics.log")}) {
            QFile::remove(homeFile(name));
            QFile::remove(homeFile(name + QStringLiteral(".old")));
        }
        QSettings().remove(QStringLiteral("Analytics/uuid"));
        setAccessible(true);
    }

    void cleanup()
    {
        settleNetwork();
        server.reset();
    }

    // Ends the front (the back ends must be gone already), waits for the worker thread to
    // end and lets the network thread write what it still has to log.
    void cleanupTestCase()
    {
        QPointer<QThread> worker;
        if (XCoreAnalytics *front = XSingleton<XCoreAnalytics>::existing())
            worker = front->dispatch()->thread();
        XCoreAnalytics::resetInstance();
        if (worker)
            worker->wait(10000);
        settleNetwork();
    }

    static QString homeFile(const QString &name)
    {
        return XEnvironment::homePath() + QLatin1Char('/') + name;
    }

    // Makes the network context see the machine connected or not.
    void setAccessible(bool accessible)
    {
        QList<OsNetworkInterfaces::Interface> interfaces{SimNetworkInterfaces::loopback()};
        if (accessible)
            interfaces.append(
                SimNetworkInterfaces::up(QStringLiteral("eth0"), {QStringLiteral("192.0.2.10")}));
        os.world->networkInterfaces().setInterfaces(interfaces);
        emit XPlatformNotifications::instance()->networkConnectivityChanged();
        os.advance(3000);
        XNetworkContext::instance()->dispatch()->flush();
        QVERIFY(QTest::qWaitFor(
            [&] { return XNetworkContext::instance()->isAccessible() == accessible; }));
        QCoreApplication::processEvents();
    }

    // Lets the records posted so far reach the back end of dispatch and its file.
    static void settle(const QSharedPointer<XDispatch> &dispatch)
    {
        XCoreAnalytics::instance()->dispatch()->flush();
        if (dispatch)
            dispatch->flush();
        QCoreApplication::processEvents();
    }

    // Moves the clock and waits until what became due has run on the analytics thread and
    // what it sent has reached the network thread.
    void advance(qint64 ms, const QSharedPointer<XDispatch> &dispatch)
    {
        os.advance(ms);
        settle(dispatch);
        settleNetwork();
    }

    static void settleNetwork()
    {
        XNetworkContext::instance()->dispatch()->flush();
        QCoreApplication::processEvents();
    }
};
