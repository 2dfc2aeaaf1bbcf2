#include <native/nativedrm.h>
#include <sim/edidbuilder.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A stand-in for /sys/class/drm: connector folders with their files, the ddc links pointing
// at bus folders beside them as sysfs's links do.
class DrmTree
{
public:
    DrmTree() { QVERIFY(m_dir.isValid()); }

    QString root() const { return m_dir.path(); }

    void addConnector(const QString &name, const QByteArray &status,
                      const std::optional<QByteArray> &edid, const QString &ddcLink = {},
                      const QString &i2cChild = {})
    {
        QDir dir(m_dir.path());
        QVERIFY(dir.mkpath(name));
        write(name + QStringLiteral("/status"), status);
        if (edid)
            write(name + QStringLiteral("/edid"), *edid);
        if (!ddcLink.isEmpty()) {
            QVERIFY(dir.mkpath(QStringLiteral("bus/") + ddcLink));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("bus/") + ddcLink),
                                dir.filePath(name + QStringLiteral("/ddc"))));
        }
        if (!i2cChild.isEmpty())
            QVERIFY(dir.mkpath(name + QLatin1Char('/') + i2cChild));
    }

    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

class TestNativeDrm : public QObject
{
    Q_OBJECT

private slots:
    void connectorWalk();
    void noTree();
    void monitorName_data();
    void monitorName();
};

void TestNativeDrm::connectorWalk()
{
    const QByteArray edidA = EdidBuilder().setName(QStringLiteral("KX270Q")).build();
    const QByteArray edidB = EdidBuilder().setName(QStringLiteral("KX320U")).build();
    DrmTree tree;
    tree.addConnector(QStringLiteral("card0-HDMI-A-1"), "connected\n", edidA,
                      QStringLiteral("i2c-4"));
    tree.addConnector(QStringLiteral("card0-HDMI-A-2"), "disconnected\n", QByteArray(),
                      QStringLiteral("i2c-5"));
    tree.addConnector(QStringLiteral("card0-DP-10"), "connected\n", edidB, {},
                      QStringLiteral("i2c-12"));
    tree.addConnector(QStringLiteral("card0-DP-2"), "connected\n", std::nullopt,
                      QStringLiteral("i2c-7"));
    tree.addConnector(QStringLiteral("card1-eDP-1"), "connected\n", edidA);
    // The link names something that is not a bus: the child adapter is used.
    tree.addConnector(QStringLiteral("card1-DP-3"), "connected\n", edidB,
                      QStringLiteral("not-a-bus"), QStringLiteral("i2c-9"));
    tree.addConnector(QStringLiteral("card0-VGA-1"), "unknown\n", edidA, QStringLiteral("i2c-2"));
    // Not connectors.
    QVERIFY(QDir(tree.root()).mkpath(QStringLiteral("card0")));
    QVERIFY(QDir(tree.root()).mkpath(QStringLiteral("renderD128")));
    tree.write(QStringLiteral("version"), "drm 1.1.0\n");

    const QList<NativeDrmConnector> found = NativeDrm::connectedConnectors(tree.root());
    QStringList names;
    for (const NativeDrmConnector &c : found)
        names << c.name;
    QCOMPARE(names, (QStringList{QStringLiteral("card0-DP-2"), QStringLiteral("card0-DP-10"),
                                 QStringLiteral("card0-HDMI-A-1"), QStringLiteral("card1-DP-3"),
                                 QStringLiteral("card1-eDP-1")}));
    QCOMPARE(found[0].outputName, QStringLiteral("DP-2"));
    QCOMPARE(found[0].i2cBus, 7);
    QVERIFY(found[0].edid.isEmpty());
    QCOMPARE(found[1].i2cBus, 12);
    QCOMPARE(found[1].edid, edidB);
    QCOMPARE(found[2].outputName, QStringLiteral("HDMI-A-1"));
    QCOMPARE(found[2].i2cBus, 4);
    QCOMPARE(found[2].edid, edidA);
    QCOMPARE(found[3].i2cBus, 9);
    QCOMPARE(found[4].i2cBus, -1);
    QCOMPARE(found[4].outputName, QStringLiteral("eDP-1"));
}

void TestNativeDrm::noTree()
{
    QVERIFY(NativeDrm::connectedConnectors(QStringLiteral("/nonexistent/drm")).isEmpty());
}

void TestNativeDrm::monitorName_data()
{
    QTest::addColumn<QByteArray>("edid");
    QTest::addColumn<QString>("name");
    QTest::newRow("name") << EdidBuilder().setName(QStringLiteral("KX270Q")).build()
                          << QStringLiteral("KX270Q");
    QTest::newRow("thirteen characters")
        << EdidBuilder().setName(QStringLiteral("KX270Q GAMING")).build()
        << QStringLiteral("KX270Q GAMING");
    QTest::newRow("no name descriptor") << EdidBuilder().build() << QString();
    QTest::newRow("name in the last slot")
        << EdidBuilder().setDescriptor(3, 0xFC, "KX320U\n").build() << QStringLiteral("KX320U");
    QTest::newRow("control bytes") << EdidBuilder()
                                          .setDescriptor(0, 0xFC,
                                                         "KX\x01\x7F"
                                                         "1\n")
                                          .build()
                                   << QStringLiteral("KX  1");
    QTest::newRow("short block")
        << EdidBuilder().setName(QStringLiteral("KX270Q")).build().left(100) << QString();
    QByteArray badHeader = EdidBuilder().setName(QStringLiteral("KX270Q")).build();
    badHeader[1] = 0;
    QTest::newRow("bad header") << badHeader << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestNativeDrm::monitorName()
{
    QFETCH(QByteArray, edid);
    QFETCH(QString, name);
    QCOMPARE(NativeDrm::monitorName(edid), name);
}

QTEST_GUILESS_MAIN(TestNativeDrm)
#include "tst_nativedrm.moc"
