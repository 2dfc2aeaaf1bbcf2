// The fields the program reads from an EDID, straight from its bytes.
#include <osedid.h>
#include <sim/edidbuilder.h>

#include <QTest>

class TestOsEdid : public QObject
{
    Q_OBJECT

private slots:
    void monitorName_data();
    void monitorName();
};

void TestOsEdid::monitorName_data()
{
    QTest::addColumn<QByteArray>("edid");
    QTest::addColumn<QString>("name");
    QTest::newRow("name") << EdidBuilder().setName(QStringLiteral("KX270Q")).build()
                          << QStringLiteral("KX270Q");
    // A descriptor has room for 13 bytes of text, so this name fills it and leaves no place for
    // the newline that ends shorter ones.
    QTest::newRow("thirteen characters")
        << EdidBuilder().setName(QStringLiteral("KX270Q GAMING")).build()
        << QStringLiteral("KX270Q GAMING");
    QTest::newRow("no name descriptor") << EdidBuilder().build() << QString();
    // Slots count from 0, so 3 is the last of the four descriptors; 0xFC is the tag of a monitor
    // name.
    QTest::newRow("name in the last slot")
        << EdidBuilder().setDescriptor(3, 0xFC, "KX320U\n").build() << QStringLiteral("KX320U");
    // 0x01 and 0x7F each come out as a space. The literal is split because a hex escape takes in
    // every hex digit after it, so 1 would become part of \x7F.
    QTest::newRow("control bytes") << EdidBuilder()
                                          .setDescriptor(0, 0xFC,
                                                         "KX\x01\x7F"
                                                         "1\n")
                                          .build()
                                   << QStringLiteral("KX  1");
    // 100 bytes are less than the 128 of a base block, so no name is taken from them.
    QTest::newRow("short block")
        << EdidBuilder().setName(QStringLiteral("KX270Q")).build().left(100) << QString();
    QByteArray badHeader = EdidBuilder().setName(QStringLiteral("KX270Q")).build();
    // The second byte of the fixed EDID header is 0xFF, so this block no longer counts as an EDID.
    badHeader[1] = 0;
    QTest::newRow("bad header") << badHeader << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestOsEdid::monitorName()
{
    QFETCH(QByteArray, edid);
    QFETCH(QString, name);
    QCOMPARE(OsEdid::monitorName(edid), name);
}

QTEST_GUILESS_MAIN(TestOsEdid)
#include "tst_osedid.moc"
