#include <osfixture.h>

#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

// The application's built-in option file (the resource ":/mccs.env").
class TestMccsOptions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void builtInOptions_data();
    void builtInOptions();

private:
    OsFixture m_os;
};

void TestMccsOptions::init()
{
    m_os = OsFixture::install();
    XPlatform::resetIdentityCache();
    XEnvironmentPrivate::destroy();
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
    QTest::addColumn<QString>("expected"); // a value, or a pattern in slashes

    const QString url = QStringLiteral("/^https://[a-z.-]+\\.example\\.invalid%1$/");
    const QString host = url.arg(QString());
    const QList<QPair<const char *, QString>> rows = {
        {"server.location", "world.production"},
        {"ota.api.prefix", ""},
        {"ota.api.world.staging", host},
        {"ota.api.world.production", host},
        {"ota.api.china.staging", host},
        {"ota.api.china.production", host},
        {"ota.api.appkey", ""},
        {"ota.api.appsecret", ""},
        {"location.api", url.arg("/json/")},
        {"location.api.key", ""},
        {"appupdate.token.main.world", "mccs"},
        {"appupdate.token.main.china", "mccs.cn"},
        {"notify.series-k.world", "mccs.notify.k"},
        {"notify.series-k.china", "mccs.notify.k.cn"},
        {"appupdate.token.support.model.world", "mccs.support.model.list"},
        {"appupdate.token.support.model.china", "mccs.support.model.list.cn"},
        {"apprequest.api.world.production", url.arg("/api/")},
        {"apprequest.api.china.production", url.arg("/api/")},
        {"apprequest.api.world.staging", url.arg("/api/")},
        {"apprequest.api.china.staging", url.arg("/api/")},
        {"app.auto_start.arg", "--autostart"},
        {"analytics.matomo.token.world.production", ""},
        {"analytics.matomo.token.world.staging", ""},
        {"analytics.matomo.token.china.production", ""},
        {"analytics.matomo.token.china.staging", ""},
        {"analytics.matomo.api.world.production", url.arg("/matomo.php")},
        {"analytics.matomo.api.world.staging", url.arg("/matomo.php")},
        {"analytics.matomo.api.china.production", url.arg("/matomo.php")},
        {"analytics.matomo.api.china.staging", url.arg("/matomo.php")},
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
                             QStringLiteral("1.0.39.0"));
    const QVariant value = XEnvironment::env(key);
    QVERIFY2(value.isValid(), "missing from the built-in option file");
    QCOMPARE(value.metaType(), QMetaType::fromType<QString>());
    if (expected.startsWith(QLatin1Char('/'))) {
        const QRegularExpression pattern(expected.mid(1, expected.size() - 2));
        QVERIFY2(pattern.match(value.toString()).hasMatch(), qPrintable(value.toString()));
    } else {
        QCOMPARE(value.toString(), expected);
    }
}

QTEST_GUILESS_MAIN(TestMccsOptions)

#include "tst_mccsoptions.moc"
