/*
 * Checks how NativeDrm lists the connected outputs from a folder laid out like the kernel's
 * /sys/class/drm, and how it pairs the kernel's connector names with the names a display server
 * gives its screens. The walk runs on a DrmTree filled by the test, so it needs no graphics
 * hardware. The pairing takes two lists of names and is driven by a table of naming habits.
 */
#include <drmtree.h>
#include <native/nativedrm.h>
#include <sim/edidbuilder.h>

#include <QDir>
#include <QTest>

class TestNativeDrm : public QObject
{
    Q_OBJECT

private slots:
    void connectorWalk();
    void noTree();
    void screensOfOutputs_data();
    void screensOfOutputs();
};

void TestNativeDrm::connectorWalk()
{
    const QByteArray edidA = EdidBuilder().setName(QStringLiteral("KX270Q")).build();
    const QByteArray edidB = EdidBuilder().setName(QStringLiteral("KX320U")).build();
    DrmTree tree;
    QVERIFY(tree.isValid());
    // The status ends in a line break, as sysfs gives it, so it has to be trimmed or compared with
    // the break.
    QVERIFY(tree.addConnector(QStringLiteral("card0-HDMI-A-1"), "connected\n", edidA,
                              QStringLiteral("i2c-4")));
    // "disconnected" contains "connected": a search for the word instead of a comparison would
    // list this one.
    QVERIFY(tree.addConnector(QStringLiteral("card0-HDMI-A-2"), "disconnected\n", QByteArray(),
                              QStringLiteral("i2c-5")));
    QVERIFY(tree.addConnector(QStringLiteral("card0-DP-10"), "connected\n", edidB, {},
                              QStringLiteral("i2c-12")));
    // An output without an EDID stays in the list with an empty one; it is found[0] below.
    QVERIFY(tree.addConnector(QStringLiteral("card0-DP-2"), "connected\n", std::nullopt,
                              QStringLiteral("i2c-7")));
    QVERIFY(tree.addConnector(QStringLiteral("card1-eDP-1"), "connected\n", edidA));
    // The link names something that is not a bus: the child adapter is used.
    QVERIFY(tree.addConnector(QStringLiteral("card1-DP-3"), "connected\n", edidB,
                              QStringLiteral("not-a-bus"), QStringLiteral("i2c-9")));
    // Neither an EDID nor a bus makes up for a status other than connected.
    QVERIFY(tree.addConnector(QStringLiteral("card0-VGA-1"), "unknown\n", edidA,
                              QStringLiteral("i2c-2")));
    // Not connectors.
    QVERIFY(QDir(tree.root()).mkpath(QStringLiteral("card0")));
    QVERIFY(QDir(tree.root()).mkpath(QStringLiteral("renderD128")));
    QVERIFY(tree.write(QStringLiteral("version"), "drm 1.1.0\n"));

    const QList<NativeDrmConnector> found = NativeDrm::connectedConnectors(tree.root());
    QStringList names;
    for (const NativeDrmConnector &c : found)
        names << c.name;
    // Sorted by card, then by connector with numbers taken as numbers: DP-2 stands before DP-10,
    // which plain text order would turn round. The indexes used below rest on this order.
    QCOMPARE(names, (QStringList{QStringLiteral("card0-DP-2"), QStringLiteral("card0-DP-10"),
                                 QStringLiteral("card0-HDMI-A-1"), QStringLiteral("card1-DP-3"),
                                 QStringLiteral("card1-eDP-1")}));
    QCOMPARE(found[0].outputName, QStringLiteral("DP-2"));
    QCOMPARE(found[0].i2cBus, 7);
    QVERIFY(found[0].edid.isEmpty());
    QCOMPARE(found[1].i2cBus, 12);
    QCOMPARE(found[1].edid, edidB);
    // Only the card's part is cut off; the dashes within HDMI-A-1 stay.
    QCOMPARE(found[2].outputName, QStringLiteral("HDMI-A-1"));
    QCOMPARE(found[2].i2cBus, 4);
    QCOMPARE(found[2].edid, edidA);
    QCOMPARE(found[3].i2cBus, 9);
    // Neither a link nor a child adapter was given, and -1 stands for no bus.
    QCOMPARE(found[4].i2cBus, -1);
    QCOMPARE(found[4].outputName, QStringLiteral("eDP-1"));
}

void TestNativeDrm::noTree()
{
    QVERIFY(NativeDrm::connectedConnectors(QStringLiteral("/nonexistent/drm")).isEmpty());
}

void TestNativeDrm::screensOfOutputs_data()
{
    QTest::addColumn<QStringList>("outputs"); // the kernel's connector names
    QTest::addColumn<QStringList>("screens");
    QTest::addColumn<QStringList>("shown"); // the screen per output, empty for none

    // The screens come in another order than the outputs, so pairing by position would fail.
    QTest::newRow("the kernel's names (Wayland, modesetting)")
        << QStringList{"DP-1", "HDMI-A-1", "eDP-1"} << QStringList{"eDP-1", "HDMI-A-1", "DP-1"}
        << QStringList{"DP-1", "HDMI-A-1", "eDP-1"};
    QTest::newRow("HDMI without its letter")
        << QStringList{"HDMI-A-1", "HDMI-A-2"} << QStringList{"HDMI-2", "HDMI-1"}
        << QStringList{"HDMI-1", "HDMI-2"};
    QTest::newRow("no dash before the number") << QStringList{"DP-1", "HDMI-A-1", "eDP-1", "VGA-1"}
                                               << QStringList{"VGA1", "eDP1", "HDMI1", "DP1"}
                                               << QStringList{"DP1", "HDMI1", "eDP1", "VGA1"};
    // The 0 shows that this server counts from 0, so DisplayPort-1 is the kernel's DP-2, although
    // its number equals that of DP-1.
    QTest::newRow("counted from 0") << QStringList{"DP-1", "DP-2", "HDMI-A-1"}
                                    << QStringList{"HDMI-A-0", "DisplayPort-1", "DisplayPort-0"}
                                    << QStringList{"DisplayPort-0", "DisplayPort-1", "HDMI-A-0"};
    QTest::newRow("the DisplayPort spelling counts from 0")
        << QStringList{"DP-2"} << QStringList{"DisplayPort-1"} << QStringList{"DisplayPort-1"};
    // The 0 of DVI-D-0 counts for the other types too: HDMI-A-1 is the kernel's HDMI-A-2.
    QTest::newRow("a 0 among the screens counts from 0")
        << QStringList{"DVI-D-1", "HDMI-A-2"} << QStringList{"HDMI-A-1", "DVI-D-0"}
        << QStringList{"DVI-D-0", "HDMI-A-1"};
    // The numbers 2 and 1 differ, but once DP-1 is paired a single HDMI is left on each side.
    QTest::newRow("the only one of its type left")
        << QStringList{"DP-1", "HDMI-A-2"} << QStringList{"DP-1", "HDMI-1"}
        << QStringList{"DP-1", "HDMI-1"};
    // With two candidates on each side a pairing would be a guess, so both outputs stay without a
    // screen.
    QTest::newRow("two of a type with other numbers stay apart")
        << QStringList{"DP-1", "DP-2"} << QStringList{"DP-5", "DP-6"} << QStringList{"", ""};
    QTest::newRow("another type") << QStringList{"DP-1"} << QStringList{"HDMI-1"}
                                  << QStringList{""};
    QTest::newRow("screens not named after outputs")
        << QStringList{"DP-1", "HDMI-A-1"} << QStringList{"Left", "Right"} << QStringList{"", ""};
    // DP-1-1 is the only DisplayPort screen, yet the rule of the only one left must not apply to a
    // name with a second number.
    QTest::newRow("a hub's port only by its own name")
        << QStringList{"DP-3"} << QStringList{"DP-1-1"} << QStringList{""};
    // A screen is given out once, to the first output that matches.
    QTest::newRow("one screen, two cards' connectors of that name")
        << QStringList{"DP-1", "DP-1"} << QStringList{"DP-1"} << QStringList{"DP-1", ""};
    QTest::newRow("no screens") << QStringList{"DP-1"} << QStringList{} << QStringList{""};
    QTest::newRow("no connectors") << QStringList{} << QStringList{"DP-1"} << QStringList{};
}

void TestNativeDrm::screensOfOutputs()
{
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, screens);
    QFETCH(QStringList, shown);
    QStringList found;
    // The result has one index per output, in the outputs' order, negative for no screen. The null
    // string used for none equals the table's "" in Qt's comparison.
    for (int index : NativeDrm::screensOfOutputs(outputs, screens))
        found << (index >= 0 ? screens.at(index) : QString());
    QCOMPARE(found, shown);
}

QTEST_GUILESS_MAIN(TestNativeDrm)
#include "tst_nativedrm.moc"
