/*
 * Checks that the native list of network interfaces is the one Qt reports, entry by entry and in
 * the same order, and that the readable name falls back to the plain name while no friendly name
 * is set. The last checks use an invalid and a simulated interface, so they hold on a machine with
 * any network setup.
 */
#include <native/nativenetworkinterfaces.h>
#include <osnetworkinterfaces.h>
#include <sim/simnetworkinterfaces.h>

#include <QNetworkInterface>
#include <QTest>

class TestOsNetworkInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void nativeNetworkInterfacesAreQtsList();
};

void TestOsNetworkInterfaces::nativeNetworkInterfacesAreQtsList()
{
    const QList<QNetworkInterface> qt = QNetworkInterface::allInterfaces();
    const QList<OsNetworkInterfaces::Interface> list = NativeNetworkInterfaces().all();
    // The sizes are compared first because the loop uses one index for both lists; a failed
    // QCOMPARE leaves the function, so qt.at(i) stays in range.
    QCOMPARE(list.size(), qt.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const OsNetworkInterfaces::Interface &iface = list.at(i);
        QCOMPARE(iface.name, qt.at(i).name());
        QCOMPARE(iface.humanReadableName(), qt.at(i).humanReadableName());
        QCOMPARE(iface.type, qt.at(i).type());
        QCOMPARE(iface.flags, qt.at(i).flags());
        QCOMPARE(iface.addresses.size(), qt.at(i).addressEntries().size());
        for (qsizetype a = 0; a < iface.addresses.size(); ++a)
            QCOMPARE(iface.addresses.at(a), qt.at(i).addressEntries().at(a).ip());
    }
    QVERIFY(!OsNetworkInterfaces::Interface::fromQt(QNetworkInterface()).isValid());
    OsNetworkInterfaces::Interface named = SimNetworkInterfaces::up("eth1", {"192.0.2.1"});
    QCOMPARE(named.humanReadableName(), QStringLiteral("eth1"));
    named.friendlyName = QStringLiteral("Wired");
    QCOMPARE(named.humanReadableName(), QStringLiteral("Wired"));
}

QTEST_GUILESS_MAIN(TestOsNetworkInterfaces)
#include "tst_osnetworkinterfaces.moc"
