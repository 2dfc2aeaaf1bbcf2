/*
 * Checks XNetworkContext against a simulated machine: which addresses count as usable, how an
 * interface is named, when statusChanged and accessibleChanged fire, how TLS errors are reported,
 * and what happens to the objects on its network thread at destruction. A fresh OsFixture supplies
 * the clock and interface list for each test row. Tests change the list, emit a platform
 * connectivity notification where needed, then move the clock; the context refreshes on its own
 * thread and its signals come back queued to the application thread. That is why counters are read
 * only after the clock has moved, the network thread is flushed and events are processed.
 */
#include <logcapture.h>
#include <osfixture.h>
#include <testpaths.h>

#include <sim/simmachine.h>
#include <sim/simnetworkinterfaces.h>
#include <xdispatch.h>
#include <xdownloadlimit.h>
#include <xenvironment.h>
#include <xnetworkcontext.h>
#include <xplatformnotifications.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslKey>
#include <QSslServer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using Interface = OsNetworkInterfaces::Interface;
using Interfaces = QList<Interface>;
// Lists of this type travel through the test table as metatype values, by way of addColumn and
// QFETCH.
Q_DECLARE_METATYPE(OsNetworkInterfaces::Interface)

namespace {

// Replaces the whole flag set instead of adding to it, so a row must name each flag it wants to
// keep. The interface is taken by value, which leaves the caller's copy unchanged.
Interface withFlags(Interface iface, QNetworkInterface::InterfaceFlags flags)
{
    iface.flags = flags;
    return iface;
}

Interface named(Interface iface, const QString &friendlyName)
{
    iface.friendlyName = friendlyName;
    return iface;
}

Interface up(const QString &name, const QStringList &addresses,
             QNetworkInterface::InterfaceType type = QNetworkInterface::Ethernet)
{
    return SimNetworkInterfaces::up(name, addresses, type);
}

// Counts the context's signals on the application thread (they arrive queued).
struct SignalCount
{
    int status = 0;
    // Counts emissions, not the current state: it also grows when the address changes while the
    // machine stays connected.
    int accessible = 0;
};

} // namespace

class TestXNetworkContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void usableAddresses_data();
    void usableAddresses();
    void networkInterfaceAndName_data();
    void networkInterfaceAndName();
    void setUpOnTheNetworkThread();
    void transferTimeout_data();
    void transferTimeout();
    void firstRefreshAfterSetUp();
    void offlineRefreshesAlwaysReport();
    void newAddressWhileConnected();
    void connectivityEventsAreDebounced();
    void tlsErrorsAreLoggedAndNotIgnored();
    void destructionLeavesTheNetworkThreadClean();
    // Last: the instance stays and refreshes whenever a later test moves the clock.
    void instanceIsOneObjectOnTheApplicationThread();

private:
    // Swaps the simulated list without announcing it. A test that wants an existing context to
    // refresh again must emit networkConnectivityChanged and let the debounce delay pass.
    void setInterfaces(const Interfaces &list)
    {
        m_os.world->networkInterfaces().setInterfaces(list);
    }
    // The receiver is this test object, which lives on the application thread, so the counters
    // change during processEvents and need no locking. Call it before the first advance, or the
    // initial refresh goes uncounted.
    void count(XNetworkContext &context, SignalCount &counts)
    {
        connect(&context, &XNetworkContext::statusChanged, this, [&counts] { ++counts.status; });
        connect(&context, &XNetworkContext::accessibleChanged, this,
                [&counts] { ++counts.accessible; });
    }
    // Moves the clock, waits until the network thread has run what became due, and delivers
    // the signals it emitted.
    void advance(XNetworkContext &context, qint64 ms)
    {
        // The order matters: the flush returns after the due work has run, and only then are its
        // signals in this thread's queue for processEvents to deliver. Counters can therefore be
        // compared right after the call.
        m_os.advance(ms);
        context.dispatch()->flush();
        QCoreApplication::processEvents();
    }

    OsFixture m_os;
};

void TestXNetworkContext::initTestCase()
{
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
}

void TestXNetworkContext::init()
{
    // Runs before each data row too, so clock and interfaces start afresh. Tests that never call
    // setInterfaces rely on the fixture's default list having a usable address.
    m_os = OsFixture::install();
    // A null value removes the option, so a timeout set by one transferTimeout row cannot leak
    // into the next test.
    XEnvironment::envRef("network.transfer-timeout") = QVariant();
}

void TestXNetworkContext::usableAddresses_data()
{
    // The second column is the expected result without IPv6, the third the result with it.
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<QStringList>("ipv4");
    QTest::addColumn<QStringList>("all");

    const Interface lo = SimNetworkInterfaces::loopback();
    const auto upRunning = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    QTest::newRow("none") << Interfaces{} << QStringList{} << QStringList{};
    // Addresses in the 169.254 and fe80 link-local ranges do not count, even on an interface that
    // is up and running.
    QTest::newRow("loopback and link-local only")
        << Interfaces{lo, up("eth0", {"169.254.10.2", "fe80::1"})} << QStringList{}
        << QStringList{};
    // The IPv4 list is empty but the full one is not, so this row must still end up accessible.
    QTest::newRow("global IPv6 only") << Interfaces{lo, up("eth0", {"fe80::2", "2001:db8::5"})}
                                      << QStringList{} << QStringList{"2001:db8::5"};
    // Being up and running are both required; this row and the next each drop one of the two
    // flags.
    QTest::newRow("up, not running")
        << Interfaces{withFlags(up("eth0", {"192.0.2.1"}), QNetworkInterface::IsUp)}
        << QStringList{} << QStringList{};
    QTest::newRow("running, not up")
        << Interfaces{withFlags(up("eth0", {"192.0.2.1"}), QNetworkInterface::IsRunning)}
        << QStringList{} << QStringList{};
    // The flag alone rules the interface out: its address is an ordinary one and it is up and
    // running.
    QTest::newRow("loopback flag")
        << Interfaces{withFlags(up("tap0", {"192.0.2.1"}),
                                upRunning | QNetworkInterface::IsLoopBack)}
        << QStringList{} << QStringList{};
    QTest::newRow("no name") << Interfaces{up("", {"192.0.2.1"})} << QStringList{} << QStringList{};
    // Here the interface qualifies and the filter has to work on the addresses themselves.
    QTest::newRow("loopback address on a usable interface")
        << Interfaces{up("eth0", {"127.0.0.2", "::1"})} << QStringList{} << QStringList{};
    // Results follow interface order, then entry order: eth0 gives its IPv4, loses its fe80 entry
    // and gives its global IPv6, then wlan0 adds one more.
    QTest::newRow("interfaces and entries in order")
        << Interfaces{lo, up("eth0", {"192.0.2.1", "fe80::1", "2001:db8::1"}),
                      up("wlan0", {"198.51.100.7"}, QNetworkInterface::Wifi)}
        << QStringList{"192.0.2.1", "198.51.100.7"}
        << QStringList{"192.0.2.1", "2001:db8::1", "198.51.100.7"};
}

void TestXNetworkContext::usableAddresses()
{
    QFETCH(Interfaces, interfaces);
    QFETCH(QStringList, ipv4);
    QFETCH(QStringList, all);
    QCOMPARE(XNetworkContext::usableAddresses(interfaces, false), ipv4);
    QCOMPARE(XNetworkContext::usableAddresses(interfaces, true), all);

    // The context reads the same list through the os layer and refreshes with IPv6.
    setInterfaces(interfaces);
    XNetworkContext context;
    // networkAddresses reads the list directly and answers before the first refresh, while the
    // status is still unknown.
    QCOMPARE(context.networkAddresses(false), ipv4);
    QCOMPARE(context.status(), XNetworkContext::StatusUnknown);
    advance(context, 50);
    QCOMPARE(context.isAccessible(), !all.isEmpty());
    QCOMPARE(context.status(), all.isEmpty() ? XNetworkContext::StatusNotAccessible
                                             : XNetworkContext::StatusAccessible);
}

void TestXNetworkContext::networkInterfaceAndName_data()
{
    QTest::addColumn<QString>("localAddress");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("name");

    // An empty local address picks the first interface with a usable IPv4 address. eth0 comes
    // first but has only a link-local one, so wlan0 is chosen.
    QTest::newRow("first with IPv4") << ""
                                     << ""
                                     << "wlan0"
                                     << "wlan0";
    // For the Wi-Fi interface the wireless profile takes precedence over the interface name.
    QTest::newRow("wireless network name") << ""
                                           << "Office"
                                           << "wlan0"
                                           << "Office";
    // The profile is set here as well, but eth1 is not wireless, so its friendly name is used.
    QTest::newRow("friendly name") << "198.51.100.5"
                                   << "Office"
                                   << "eth1"
                                   << "Dock";
    QTest::newRow("IPv6 address") << "2001:db8::20"
                                  << ""
                                  << "wlan0"
                                  << "wlan0";
    // eth0 does own this address, yet a link-local one identifies no interface.
    QTest::newRow("only link-local") << "169.254.3.3"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("loopback") << "127.0.0.1"
                              << "Office"
                              << ""
                              << "";
    QTest::newRow("owned by none") << "203.0.113.9"
                                   << ""
                                   << ""
                                   << "";
    // Starts with the whole of eth1's address, ending in 50 instead of 5, so a prefix match would
    // wrongly find eth1.
    QTest::newRow("not exact") << "198.51.100.50"
                               << ""
                               << ""
                               << "";
}

void TestXNetworkContext::networkInterfaceAndName()
{
    QFETCH(QString, localAddress);
    QFETCH(QString, profile);
    QFETCH(QString, interface);
    QFETCH(QString, name);
    setInterfaces({SimNetworkInterfaces::loopback(), named(up("eth0", {"169.254.3.3"}), "Wired"),
                   up("wlan0", {"192.0.2.20", "2001:db8::20"}, QNetworkInterface::Wifi),
                   named(up("eth1", {"198.51.100.5"}), "Dock")});
    m_os.world->machine().setWirelessProfile(profile);
    XNetworkContext context;
    // When nothing matches, the returned interface has an empty name.
    QCOMPARE(context.networkInterface(localAddress).name, interface);
    QCOMPARE(context.networkName(localAddress), name);
}

void TestXNetworkContext::setUpOnTheNetworkThread()
{
    XNetworkContext context;
    QThread *network = context.dispatch()->thread();
    QVERIFY(network != QThread::currentThread());
    QCOMPARE(network->objectName(), QStringLiteral("XNetworkContext"));
    QVERIFY(context.manager() && context.downloadLimit());
    QCOMPARE(context.manager()->thread(), network);
    QCOMPARE(context.downloadLimit()->thread(), network);
    // A QObject cannot have a parent living on another thread, so neither object is a child of the
    // context; the destruction test below checks how they are deleted instead.
    QCOMPARE(context.manager()->parent(), nullptr);
    QCOMPARE(context.downloadLimit()->parent(), nullptr);
    // Starts at a policy other than the expected one, so the comparison fails if the function is
    // not run. The flush runs it on the manager's thread and waits, which makes capturing a local
    // by reference valid.
    QNetworkRequest::RedirectPolicy policy = QNetworkRequest::ManualRedirectPolicy;
    context.dispatch()->flush(nullptr, [&] { policy = context.manager()->redirectPolicy(); });
    QCOMPARE(policy, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Lookup by name works only for registered types; signals that cross threads carry their
    // arguments as metatypes.
    QVERIFY(QMetaType::fromName("XNetworkContext::NetworkStatus").isValid());
    QVERIFY(QMetaType::fromName("QAbstractSocket::SocketError").isValid());
    QVERIFY(QMetaType::fromName("QNetworkReply*").isValid());
}

void TestXNetworkContext::transferTimeout_data()
{
    QTest::addColumn<QVariant>("option");
    QTest::addColumn<int>("timeout");
    // The option is text in milliseconds, and the manager is expected to hold the same number.
    QTest::newRow("30 s") << QVariant("30000") << 30000;
    QTest::newRow("built-in 60 s") << QVariant("60000") << 60000;
    // Zero switches the transfer timeout off in Qt. Text that is not a number, empty text and a
    // missing option are all expected to give the same result.
    QTest::newRow("zero") << QVariant("0") << 0;
    QTest::newRow("not a number") << QVariant("soon") << 0;
    QTest::newRow("empty") << QVariant("") << 0;
    QTest::newRow("absent") << QVariant() << 0;
}

void TestXNetworkContext::transferTimeout()
{
    QFETCH(QVariant, option);
    QFETCH(int, timeout);
    // Set before the context is constructed, so that it is in place when the manager is set up.
    XEnvironment::envRef("network.transfer-timeout") = option;
    XNetworkContext context;
    int actual = -1;
    context.dispatch()->flush(nullptr, [&] { actual = context.manager()->transferTimeout(); });
    QCOMPARE(actual, timeout);
}

void TestXNetworkContext::firstRefreshAfterSetUp()
{
    LogCapture log;
    XNetworkContext context;
    SignalCount counts;
    count(context, counts);
    // Stops one millisecond short of the 50 ms delay; the next step of 1 ms makes the refresh due.
    // Together they pin the delay exactly.
    advance(context, 49);
    QCOMPARE(context.status(), XNetworkContext::StatusUnknown);
    QCOMPARE(counts.status, 0);
    advance(context, 1);
    QCOMPARE(context.status(), XNetworkContext::StatusAccessible);
    QVERIFY(context.isAccessible());
    QCOMPARE(counts.status, 1);
    QCOMPARE(counts.accessible, 1);
    QCOMPARE(log.count("[NETWORK] status changed: XNetworkContext::StatusAccessible"), 1);
    // Nothing else is due.
    advance(context, 60000);
    QCOMPARE(counts.status, 1);
}

void TestXNetworkContext::offlineRefreshesAlwaysReport()
{
    // Loopback alone gives no usable address, so the machine counts as offline.
    setInterfaces({SimNetworkInterfaces::loopback()});
    LogCapture log;
    XNetworkContext context;
    SignalCount counts;
    count(context, counts);
    advance(context, 50);
    // Unknown to not accessible; the flag stays false.
    QCOMPARE(context.status(), XNetworkContext::StatusNotAccessible);
    QCOMPARE(counts.status, 1);
    QCOMPARE(counts.accessible, 0);
    // Each round repeats the same offline state and still reports it: one initial report plus two
    // gives 3, while the accessible count stays at 0.
    for (int i = 0; i < 2; ++i) {
        emit XPlatformNotifications::instance()->networkConnectivityChanged();
        advance(context, 3000);
    }
    QCOMPARE(counts.status, 3);
    QCOMPARE(counts.accessible, 0);
    QCOMPARE(log.count("[NETWORK] status changed: XNetworkContext::StatusNotAccessible"), 3);

    // Connected again: the flag flips.
    setInterfaces({up("eth0", {"192.0.2.30"})});
    emit XPlatformNotifications::instance()->networkConnectivityChanged();
    advance(context, 3000);
    QVERIFY(context.isAccessible());
    QCOMPARE(counts.status, 4);
    QCOMPARE(counts.accessible, 1);
    // And away: it flips back.
    setInterfaces({});
    emit XPlatformNotifications::instance()->networkConnectivityChanged();
    advance(context, 3000);
    QVERIFY(!context.isAccessible());
    QCOMPARE(counts.status, 5);
    QCOMPARE(counts.accessible, 2);
}

void TestXNetworkContext::newAddressWhileConnected()
{
    LogCapture log;
    XNetworkContext context;
    SignalCount counts;
    count(context, counts);
    advance(context, 50);
    QCOMPARE(counts.status, 1);
    QCOMPARE(counts.accessible, 1);

    // The same addresses again: nothing.
    emit XPlatformNotifications::instance()->networkConnectivityChanged();
    advance(context, 3000);
    QCOMPARE(counts.status, 1);
    QCOMPARE(counts.accessible, 1);
    // Matches the message without a status, so a report of any status would be counted.
    QCOMPARE(log.count("[NETWORK] status changed:"), 1);

    // Another network: both signals although the machine stayed connected.
    setInterfaces({up("wlan0", {"198.51.100.40"}, QNetworkInterface::Wifi)});
    // Being accessible before and after is not enough to stay silent; a changed address list is
    // reported as well.
    emit XPlatformNotifications::instance()->networkConnectivityChanged();
    advance(context, 3000);
    QVERIFY(context.isAccessible());
    QCOMPARE(counts.status, 2);
    QCOMPARE(counts.accessible, 2);
    QCOMPARE(log.count("[NETWORK] status changed: XNetworkContext::StatusAccessible"), 2);
}

void TestXNetworkContext::connectivityEventsAreDebounced()
{
    // Starts offline on purpose: an offline refresh reports even without a change, so the status
    // count equals the number of refreshes.
    setInterfaces({});
    XNetworkContext context;
    SignalCount counts;
    count(context, counts);
    advance(context, 50);
    QCOMPARE(counts.status, 1);

    LogCapture log;
    emit XPlatformNotifications::instance()->networkConnectivityChanged();
    advance(context, 1000);
    emit XPlatformNotifications::instance()->networkConnectivityChanged();
    // Each event is logged as it arrives; only the refresh is delayed.
    QCOMPARE(log.count("[NETWORK] platform connectivity changed"), 2);
    // The second event, at 1000 ms, restarts the 3000 ms wait. This step reaches 3999 ms, past the
    // first event's deadline of 3000, with no refresh yet; the next millisecond brings the single
    // one at 4000.
    advance(context, 2999);
    QCOMPARE(counts.status, 1);
    advance(context, 1);
    QCOMPARE(counts.status, 2);
    advance(context, 60000);
    QCOMPARE(counts.status, 2);
}

void TestXNetworkContext::tlsErrorsAreLoggedAndNotIgnored()
{
    // A server whose certificate, issued by a CA the request trusts, has merely expired.
    QFile keyFile(TestPaths::data() + "/tls/expired.key");
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> server =
        QSslCertificate::fromPath(TestPaths::data() + "/tls/expired.crt");
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(TestPaths::data() + "/tls/ca.crt");
    // fromPath returns an empty list when it finds nothing, so the sizes are checked before
    // first() is called.
    QCOMPARE(server.size(), 1);
    QCOMPARE(ca.size(), 1);
    QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
    serverConfig.setLocalCertificate(server.first());
    serverConfig.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    // The server asks for no client certificate, which leaves the client's check of the server as
    // the one under test.
    serverConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslServer tls;
    tls.setSslConfiguration(serverConfig);
    // With no port given the system picks a free one, read back through serverPort() for the URL
    // and the expected log line.
    QVERIFY(tls.listen(QHostAddress::LocalHost));

    LogCapture log;
    XNetworkContext context;
    // The query carries a key so the end of the test can check that it stays out of the log.
    const QUrl url(
        QStringLiteral("https://127.0.0.1:%1/files/list?key=k123secret").arg(tls.serverPort()));
    QSslConfiguration clientConfig = QSslConfiguration::defaultConfiguration();
    clientConfig.setCaCertificates(ca);
    // The reply is polled on the network thread rather than connected to: a functor slot
    // on it is released inside Qt's own HTTP thread, out of ThreadSanitizer's sight.
    QNetworkReply *reply = nullptr;
    // The request has to be started on the manager's own thread. The flush waits, so reply is set
    // when it returns.
    context.dispatch()->flush(nullptr, [&] {
        QNetworkRequest request(url);
        request.setSslConfiguration(clientConfig);
        reply = context.manager()->get(request);
    });
    // No QNetworkReply error has the value -1, so it marks a reply that has not finished; even
    // NoError, 0, would end the wait.
    int error = -1;
    auto finished = [&] {
        context.dispatch()->flush(nullptr, [&] {
            if (reply->isFinished())
                error = reply->error();
        });
        return error != -1;
    };
    // The TLS server lives on this thread and needs its event loop for the handshake. The retry
    // macro processes events between short flushes, where one long blocking wait would stall the
    // server.
    QTRY_VERIFY_WITH_TIMEOUT(finished(), 20000);
    context.dispatch()->flush(nullptr, [&] { delete reply; });
    // An ignored certificate error would have let the handshake succeed, so this code shows that
    // the request was really refused.
    QCOMPARE(error, int(QNetworkReply::SslHandshakeFailedError));
    // The expected line has the URL without its query and exactly one error in the list, the
    // expiry.
    const QString line =
        QStringLiteral("[FAIL] network request \"https://127.0.0.1:%1/files/list\" "
                       "ssl errors: QList(\"%2\")")
            .arg(tls.serverPort())
            .arg(QSslError(QSslError::CertificateExpired).errorString());
    QVERIFY2(log.contains(line), qPrintable(log.texts().join('\n')));
    QVERIFY(!log.texts().join('\n').contains("k123secret"));
}

void TestXNetworkContext::destructionLeavesTheNetworkThreadClean()
{
    auto context = std::make_unique<XNetworkContext>();
    // This second reference keeps the dispatcher and its thread running after the context is gone.
    QSharedPointer<XDispatch> dispatch = context->dispatch();
    QThread *network = dispatch->thread();
    // Where the manager and the limit go: on the network thread, once it has finished.
    struct Seen
    {
        // Atomic because the network thread writes these fields while this thread polls them.
        std::atomic<bool> finished{false};
        std::atomic<QThread *> deletedOn[2] = {nullptr, nullptr};
    };
    // Static, so the slots capture nothing that the network thread would have to release.
    static Seen seen;
    seen.finished = false;
    seen.deletedOn[0] = seen.deletedOn[1] = nullptr;
    // A direct connection runs the slot on the ending thread as the signal is emitted. Qt handles
    // deferred deletions after that, so finished is already true when they happen.
    connect(
        network, &QThread::finished, network, [] { seen.finished = true; }, Qt::DirectConnection);
    QObject *owned[] = {context->manager(), context->downloadLimit()};
    for (int i = 0; i < 2; ++i) {
        // Stores the thread only if it has already finished. A deletion before that stores null,
        // and the wait at the end of the test would then time out.
        connect(
            owned[i], &QObject::destroyed, owned[i],
            [i] { seen.deletedOn[i] = seen.finished ? QThread::currentThread() : nullptr; },
            Qt::DirectConnection);
    }
    std::atomic<QThread *>(&deletedOn)[2] = seen.deletedOn;

    // The first refresh is still pending: it must never run on the deleted context.
    context.reset();
    // Reaches the moment the first refresh would have been due, and the flush waits for whatever
    // the network thread still runs.
    m_os.advance(50);
    dispatch->flush();
    QCoreApplication::processEvents();
    QCOMPARE(deletedOn[0].load(), nullptr);
    QCOMPARE(deletedOn[1].load(), nullptr);

    // Kept while somebody still holds the dispatcher; deleted when its thread ends.
    dispatch.reset();
    // The thread ends on its own time after the last reference is dropped, so the result is polled
    // for.
    QTRY_VERIFY(deletedOn[0].load() != nullptr && deletedOn[1].load() != nullptr);
    // The thread object may be gone by now; the pointer is only compared, not dereferenced.
    QCOMPARE(deletedOn[0].load(), network);
    QCOMPARE(deletedOn[1].load(), network);
}

void TestXNetworkContext::instanceIsOneObjectOnTheApplicationThread()
{
    std::atomic<XNetworkContext *> fromThreads[2] = {nullptr, nullptr};
    // Both threads may race to create the instance, and both must get the same pointer.
    std::thread a([&] { fromThreads[0] = XNetworkContext::instance(); });
    std::thread b([&] { fromThreads[1] = XNetworkContext::instance(); });
    a.join();
    b.join();
    XNetworkContext *instance = XNetworkContext::instance();
    QCOMPARE(fromThreads[0].load(), instance);
    QCOMPARE(fromThreads[1].load(), instance);
    // Holds whichever thread made the first call: the object must belong to the application
    // thread, not to a short-lived worker.
    QCOMPARE(instance->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(instance->parent(), nullptr);
}

// Provides a QCoreApplication without a GUI, which is enough for the queued signals and the TLS
// server.
QTEST_GUILESS_MAIN(TestXNetworkContext)
#include "tst_xnetworkcontext.moc"
