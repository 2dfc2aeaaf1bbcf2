/*
 * Checks the built-in options by two routes. The first asks XEnvironment for each expected key,
 * one data row at a time, and compares presence, type and text. The second parses the XML resource
 * directly and scans every option element for an address, so it also covers options the table of
 * expected values lacks. The first route depends on init() having emptied the user's settings and
 * local data and dropped the shared environment, because each row initializes it afresh.
 */
#include <osfixture.h>

#include <prismlaneversion.h>
#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

// The application's built-in option file (the resource ":/mccs.env").
class TestMccsOptions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row, so no row sees the environment of
    // the one before.
    void init();
    void cleanup();

    void builtInOptions_data();
    void builtInOptions();
    void noServerIsNamed();

private:
    OsFixture m_os;
};

void TestMccsOptions::init()
{
    // The fixture is installed before the cached identity and the environment are dropped, so
    // whatever is worked out again is worked out under it.
    m_os = OsFixture::install();
    XPlatform::resetIdentityCache();
    XEnvironmentPrivate::destroy();
    // QSettings() and AppLocalDataLocation both derive their place from these two names, so they
    // must be set before the two clean-ups below.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmar"));
    QCoreApplication::setApplicationName(QStringLiteral("Arcwell"));
    QSettings().clear();
    // No option file of the user's may hide what is built in.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .removeRecursively();
}

void TestMccsOptions::cleanup()
{
    XEnvironmentPrivate::destroy();
}

void TestMccsOptions::builtInOptions_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // No server is named: a deployment names its own, and without one nothing is asked.
    const QString none;
    const QList<QPair<const char *, QString>> rows = {
        {"server.location", "world.production"},
        {"ota.api.prefix", ""},
        {"ota.api.world.staging", none},
        {"ota.api.world.production", none},
        {"ota.api.china.staging", none},
        {"ota.api.china.production", none},
        {"ota.api.appkey", ""},
        {"ota.api.appsecret", ""},
        {"location.api", none},
        {"location.api.key", ""},
        {"appupdate.token.main.world", "mccs"},
        {"appupdate.token.main.china", "mccs.cn"},
        {"notify.series-k.world", "mccs.notify.k"},
        {"notify.series-k.china", "mccs.notify.k.cn"},
        {"appupdate.token.support.model.world", "mccs.support.model.list"},
        {"appupdate.token.support.model.china", "mccs.support.model.list.cn"},
        {"apprequest.api.world.production", none},
        {"apprequest.api.china.production", none},
        {"apprequest.api.world.staging", none},
        {"apprequest.api.china.staging", none},
        {"app.auto_start.arg", "--autostart"},
        {"support.url", none},
        {"help.url", none},
        {"analytics.matomo.token.world.production", ""},
        {"analytics.matomo.token.world.staging", ""},
        {"analytics.matomo.token.china.production", ""},
        {"analytics.matomo.token.china.staging", ""},
        {"analytics.matomo.api.world.production", none},
        {"analytics.matomo.api.world.staging", none},
        {"analytics.matomo.api.china.production", none},
        {"analytics.matomo.api.china.staging", none},
        {"analytics.matomo.idsite.world.production", "33"},
        {"analytics.matomo.idsite.world.staging", "32"},
        {"analytics.matomo.idsite.china.production", "2"},
        {"analytics.matomo.idsite.china.staging", "10"},
        {"font.sans-serif.ru", "Noto Sans"},
        {"network.transfer-timeout", "60000"},
        {"network.transfer-timeout.retry", "true"},
    };
    for (const auto &[key, expected] : rows)
        QTest::newRow(key) << QString::fromLatin1(key) << expected;
}

void TestMccsOptions::builtInOptions()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                             QStringLiteral(PRISMLANE_VERSION));
    const QVariant value = XEnvironment::env(key);
    // An absent key yields an invalid QVariant, and its toString() is empty too. Without this
    // check a missing option would pass in a row that expects no text.
    QVERIFY2(value.isValid(), "missing from the built-in option file");
    // Options are kept as text: "60000" and "true" must not arrive as a number or a bool, which
    // toString() below would hide.
    QCOMPARE(value.metaType(), QMetaType::fromType<QString>());
    QCOMPARE(value.toString(), expected);
}

// Read as another program would: no option anywhere in the file holds an address, so a build
// without a deployment's options sends nothing anywhere.
void TestMccsOptions::noServerIsNamed()
{
    QFile file(QStringLiteral(":/mccs.env"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int options = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"option")
            continue;
        ++options;
        // The key is taken first, because readElementText() moves the reader on to the end tag,
        // where the attributes are gone.
        const QString key = xml.attributes().value(QStringLiteral("key")).toString();
        const QString value = xml.readElementText();
        // The first test catches an address with any scheme, the second a placeholder host written
        // without one.
        QVERIFY2(!value.contains(QStringLiteral("://")) &&
                     !value.contains(QStringLiteral("example.invalid")),
                 qPrintable(key + " = " + value));
    }
    // A parse error also makes atEnd() true, so the loop may have stopped before the later options
    // were looked at.
    QVERIFY(!xml.hasError());
    // Guards against a pass in which the loop matched no element at all.
    QVERIFY2(options > 0, "no option read");
}

QTEST_GUILESS_MAIN(TestMccsOptions)

#include "tst_mccsoptions.moc"
