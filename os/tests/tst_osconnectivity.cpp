/*
 * Checks the scripted and the native source of connectivity flags. The scripted one hands flags to
 * its listener during the call that sets them. The native one translates Qt's reachability into
 * flags and reports later, from the event loop, so its test has to let events run.
 */
#include <native/nativeconnectivity.h>
#include <osconnectivity.h>
#include <sim/simconnectivity.h>

#include <QTest>

class TestOsConnectivity : public QObject
{
    Q_OBJECT

private slots:
    void simSourcesReportToTheirListener();
    void connectivityFlagsOfReachability_data();
    void connectivityFlagsOfReachability();
    void nativeListenerHearsTheBackendOnTheNextTurn();
};

void TestOsConnectivity::simSourcesReportToTheirListener()
{
    SimConnectivity connectivity(OsConnectivity::Disconnected);
    QList<quint32> flags;
    // These flags are not kept for a later listener: the list below holds just the two later
    // reports.
    connectivity.setFlags(OsConnectivity::Ipv4Internet); // nobody listens yet
    connectivity.setListener([&](quint32 f) { flags.append(f); });
    connectivity.setFlags(0x440);
    // Equal flags are reported again, so a listener has to cope with repeats.
    connectivity.setFlags(0x440);
    QCOMPARE(flags, (QList<quint32>{0x440, 0x440}));
    QCOMPARE(connectivity.flags(), 0x440u);
}

void TestOsConnectivity::connectivityFlagsOfReachability_data()
{
    using R = QNetworkInformation::Reachability;
    QTest::addColumn<R>("reachability");
    QTest::addColumn<quint32>("flags");
    QTest::newRow("disconnected") << R::Disconnected << quint32(0);
    QTest::newRow("local") << R::Local << quint32(OsConnectivity::Ipv4Subnet);
    QTest::newRow("site") << R::Site << quint32(OsConnectivity::Ipv4LocalNetwork);
    QTest::newRow("online") << R::Online << quint32(OsConnectivity::Ipv4Internet);
    QTest::newRow("unknown") << R::Unknown << quint32(OsConnectivity::Ipv4NoTraffic);
}

void TestOsConnectivity::connectivityFlagsOfReachability()
{
    // The type must be the one the column was added with, or QFETCH fails the test.
    QFETCH(QNetworkInformation::Reachability, reachability);
    QFETCH(quint32, flags);
    QCOMPARE(NativeConnectivity::flagsOf(reachability), flags);
}

// The backend attaches once the event loop turns, and says what it sees then: the program's
// start-up does not wait for it, and its first answer arrives as a change.
void TestOsConnectivity::nativeListenerHearsTheBackendOnTheNextTurn()
{
    NativeConnectivity connectivity;
    QList<quint32> flags;
    connectivity.setListener([&](quint32 f) { flags.append(f); });
    // Nothing may arrive from within setListener itself; the next line runs the event loop until
    // the first report is there.
    QVERIFY(flags.isEmpty());
    QTRY_COMPARE(flags.size(), 1);
    // Qt's instance() is null until a backend is loaded, so it is read only after the report has
    // shown that one is.
    QCOMPARE(flags.first(),
             NativeConnectivity::flagsOf(QNetworkInformation::instance()->reachability()));

    // A listener replaced before its turn came is never called.
    QList<quint32> dropped;
    connectivity.setListener([&](quint32 f) { dropped.append(f); });
    // No event has run since the line before, so the first report to that listener is still due
    // when it is removed.
    connectivity.setListener({});
    // Two turns also give a report that needs a second step the chance to show up.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(dropped.isEmpty());
}

// This main creates a QCoreApplication, whose event loop the native source depends on.
QTEST_GUILESS_MAIN(TestOsConnectivity)
#include "tst_osconnectivity.moc"
