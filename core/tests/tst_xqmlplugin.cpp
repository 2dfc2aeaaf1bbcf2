#include "xplugintestplugin.h"
#include <osfixture.h>
#include <testfiles.h>
#include <testpaths.h>

#include <xenvironment.h>
#include <xqmlplugin.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPluginLoader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/private/qqmlextensionplugin_p.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QTranslator>

#include <memory>

Q_IMPORT_QML_PLUGIN(XPluginTestPlugin)

namespace {

const QString kGreeting = QStringLiteral(":/xres/greeting.txt");
QString buildModuleFolder()
{
    return TestPaths::binary() + "/xplugin/XPluginTest";
}

XPluginTestPlugin *staticPlugin()
{
    const QList<QObject *> plugins = QPluginLoader::staticInstances();
    for (QObject *plugin : plugins) {
        if (auto *p = qobject_cast<XPluginTestPlugin *>(plugin))
            return p;
    }
    return nullptr;
}

bool importModule(QQmlEngine &engine)
{
    QQmlComponent component(&engine);
    component.setData("import XPluginTest\nProbe {}\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errors();
    return object != nullptr;
}

// Translators of the application; removed ones go with the next deferred deletes.
qsizetype translatorCount()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QCoreApplication::instance()->findChildren<QTranslator *>().size();
}

QString translated()
{
    return QCoreApplication::translate("Probe", "Welcome");
}

QByteArray greeting()
{
    return TestFiles::read(kGreeting);
}

// A plugin as the engine makes it for a module whose qmldir lies at base.
std::unique_ptr<XPluginTestPlugin> pluginAt(const QUrl &base)
{
    auto plugin = std::make_unique<XPluginTestPlugin>();
    QQmlExtensionPluginPrivate::get(plugin.get())->baseUrl = base;
    return plugin;
}

} // namespace

class TestXQmlPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void importedByEngine();
    void baseFolders_data();
    void baseFolders();
    void undoneWhenDestroyed();
    void noTranslationsFolder();

private:
    OsFixture m_os;
};

void TestXQmlPlugin::initTestCase()
{
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    QVERIFY(QFileInfo(buildModuleFolder() + "/XPluginTest.xres").isFile());
}

void TestXQmlPlugin::init()
{
    m_os = OsFixture::install();
    QVERIFY(greeting().isEmpty());
}

// Found through its qmldir in the resources: the module's translations come in; no external
// resource file is looked for beside a resource location.
void TestXQmlPlugin::importedByEngine()
{
    QCOMPARE(translated(), QStringLiteral("Welcome"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QVERIFY(importModule(engine));
    XPluginTestPlugin *plugin = staticPlugin();
    QVERIFY(plugin);
    QVERIFY(qobject_cast<XQmlPlugin *>(plugin));
    QCOMPARE(translated(), QStringLiteral("Welcome (module)"));
    QVERIFY(greeting().isEmpty());

    // A second engine brings no second set of translators.
    QQmlEngine other;
    other.addImportPath(QStringLiteral("qrc:/"));
    QVERIFY(importModule(other));
    QCOMPARE(translated(), QStringLiteral("Welcome (module)"));
}

void TestXQmlPlugin::baseFolders_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<bool>("registered");

    QTest::newRow("local folder with the file") << QUrl::fromLocalFile(buildModuleFolder()) << true;
    QTest::newRow("local folder without it") << QUrl::fromLocalFile(TestPaths::data()) << false;
    // The same file name in the resources does not count: the base must be a local folder.
    QTest::newRow("resource base") << QUrl(QStringLiteral("qrc:/XPluginTest")) << false;
    QTest::newRow("no base") << QUrl() << false;
}

void TestXQmlPlugin::baseFolders()
{
    QFETCH(QUrl, base);
    QFETCH(bool, registered);
    QQmlEngine engine;
    {
        auto plugin = pluginAt(base);
        plugin->initializeEngine(&engine, "XPluginTest");
        QCOMPARE(greeting(), registered ? QByteArray("hello from outside\n") : QByteArray());
    }
    QVERIFY(greeting().isEmpty());
}

void TestXQmlPlugin::undoneWhenDestroyed()
{
    QQmlEngine engine;
    const qsizetype before = translatorCount();
    auto plugin = pluginAt(QUrl::fromLocalFile(buildModuleFolder()));
    plugin->initializeEngine(&engine, "XPluginTest");
    QCOMPARE(translatorCount(), before + 1);
    // Initialising the same engine again neither doubles the translators nor the resource.
    plugin->initializeEngine(&engine, "XPluginTest");
    QCOMPARE(translatorCount(), before + 1);
    QVERIFY(!greeting().isEmpty());

    plugin.reset();
    QCOMPARE(translatorCount(), before);
    QVERIFY(greeting().isEmpty());
    // The engine's own plugin still holds its set.
    QCOMPARE(translated(), QStringLiteral("Welcome (module)"));
}

void TestXQmlPlugin::noTranslationsFolder()
{
    QQmlEngine engine;
    const qsizetype before = translatorCount();
    auto plugin = pluginAt(QUrl());
    plugin->initializeEngine(&engine, "Mccs");
    QCOMPARE(translatorCount(), before);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestXQmlPlugin test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xqmlplugin.moc"
