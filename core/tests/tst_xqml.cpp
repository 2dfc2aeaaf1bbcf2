/*
 * Checks the XQml helpers that turn a short text such as "QtQuick.Controls 2.15/Button" into a QML
 * component, find the context and engine of an object, and read, write and convert QML properties.
 * Each test and data row gets its own QQmlEngine from init(), and cleanup() destroys it after the
 * objects local to the test have gone. The parsing rows pin down the accepted syntax, and the
 * component rows build on it with the statically linked XTestModule. The property test is one long
 * sequence in which later values depend on earlier writes.
 */
#include <logcapture.h>

#include <xqml.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// A static plugin has to be imported by name, otherwise the linker may leave it out and
// XTestModule would not be found.
Q_IMPORT_QML_PLUGIN(XTestModulePlugin)

class TestXQml : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void parseImport_data();
    void parseImport();
    void createComponent_data();
    void createComponent();
    void lookups();
    void properties();
    void toVariant();

private:
    // Made anew for each test, so that global objects and loaded types from one do not reach the
    // next.
    std::unique_ptr<QQmlEngine> m_engine;
};

void TestXQml::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    // Lets the engine find modules that are built into the program as resources.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
}

void TestXQml::cleanup()
{
    m_engine.reset();
}

// A version part of -1 means that the spec did not give it. In rows with ok false the last four
// columns are fillers, as parseImport() returns before it compares them.
void TestXQml::parseImport_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::newRow("bare") << "Rectangle" << true << "QtQuick"
                          << "Rectangle" << -1 << -1;
    QTest::newRow("bare major") << "Rectangle 2" << true << "QtQuick"
                                << "Rectangle" << 2 << -1;
    QTest::newRow("bare full") << "Rectangle 2.15" << true << "QtQuick"
                               << "Rectangle" << 2 << 15;
    // A name starting with "Qt." is kept whole as the type and gets no module, unlike other bare
    // names, which fall back to QtQuick.
    QTest::newRow("Qt. prefix") << "Qt.Rectangle" << true << ""
                                << "Qt.Rectangle" << -1 << -1;
    // The version may follow the module or the type; this row and the next give the same result.
    QTest::newRow("version first") << "QtQuick.Controls 2.15/Button" << true << "QtQuick.Controls"
                                   << "Button" << 2 << 15;
    QTest::newRow("version last") << "QtQuick.Controls/Button 2.15" << true << "QtQuick.Controls"
                                  << "Button" << 2 << 15;
    QTest::newRow("no version") << "QtQuick.Controls/Button" << true << "QtQuick.Controls"
                                << "Button" << -1 << -1;
    QTest::newRow("trailing slash") << "QtQuick.Controls/" << false << ""
                                    << "" << 0 << 0;
    QTest::newRow("leading space") << " Rectangle" << false << ""
                                   << "" << 0 << 0;
    QTest::newRow("empty") << "" << false << ""
                           << "" << 0 << 0;
    // Text that would add statements of its own to a QML import is not a valid spec.
    QTest::newRow("injection") << "QtQuick; Item {}" << false << ""
                               << "" << 0 << 0;
}

void TestXQml::parseImport()
{
    QFETCH(QString, spec);
    QFETCH(bool, ok);
    // Marker values that show whether a failed parse writes to its outputs.
    QString module = "untouched";
    QString type = "untouched";
    int major = 0;
    int minor = 0;
    QCOMPARE(XQml::parseImport(spec, &module, &type, &major, &minor), ok);
    if (!ok) {
        QCOMPARE(module, QStringLiteral("untouched"));
        return;
    }
    QTEST(module, "module");
    QTEST(type, "type");
    QTEST(major, "major");
    QTEST(minor, "minor");
    QVERIFY(XQml::parseImport(spec, nullptr, &type)); // null outputs are skipped
}

// "made" says whether a component is returned at all, "ready" whether it compiled. A spec that
// does not parse gives null, while a well-formed one that names something unknown gives a
// component in the error state.
void TestXQml::createComponent_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("made");
    QTest::addColumn<bool>("ready");
    QTest::newRow("module type") << "XTestModule/Widget" << true << true;
    QTest::newRow("module type with version") << "XTestModule 1.0/Widget" << true << true;
    QTest::newRow("bare QtQuick type") << "Rectangle 2" << true << true;
    // The spec parses but carries no module, so there is no import that could supply the type.
    QTest::newRow("no module") << "Qt.Rectangle" << true << false;
    QTest::newRow("unknown type") << "XTestModule/Missing" << true << false;
    QTest::newRow("unknown module") << "NoSuchModule/Widget" << true << false;
    QTest::newRow("bad spec") << "XTestModule/" << false << false;
}

void TestXQml::createComponent()
{
    QFETCH(QString, spec);
    QFETCH(bool, made);
    QFETCH(bool, ready);
    std::unique_ptr<QQmlComponent> component(XQml::createComponent(m_engine.get(), spec));
    QCOMPARE(bool(component), made);
    if (!component)
        return;
    // Without a parent the component belongs to the caller, so the unique_ptr is its one owner.
    QVERIFY(!component->parent());
    QCOMPARE(component->isReady(), ready);
    // Not ready has to mean failed: a component still loading would be neither ready nor in error.
    QCOMPARE(component->isError(), !ready);
    if (ready) {
        std::unique_ptr<QObject> object(component->create());
        QVERIFY2(object, qPrintable(component->errorString()));
        if (spec.startsWith("XTestModule"))
            QCOMPARE(object->property("label").toString(), QStringLiteral("widget"));
    }
    QVERIFY(!XQml::createComponent(nullptr, spec));
}

void TestXQml::lookups()
{
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nItem { Item { objectName: \"inner\" } }", QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY(root);
    auto *item = qobject_cast<QQuickItem *>(root.get());

    // Made in code and reparented under a QML item: the parent's context and engine.
    auto *loose = new QObject;
    QVERIFY(!XQml::findContext(loose));
    QVERIFY(!XQml::findEngine(loose));
    // Sets just the QObject parent. The object has no context of its own, so the lookup has to
    // climb to the item, which now also owns it and deletes it with the root.
    loose->setParent(item);
    QCOMPARE(XQml::findContext(loose), qmlContext(item));
    QCOMPARE(XQml::findEngine(loose), m_engine.get());
    QVERIFY(!XQml::findContext(nullptr));
    QVERIFY(!XQml::findEngine(nullptr));
}

void TestXQml::properties()
{
    std::unique_ptr<QQmlComponent> component(
        XQml::createComponent(m_engine.get(), "XTestModule/Widget"));
    std::unique_ptr<QObject> widget(component->create());
    QVERIFY(widget);

    QVERIFY(XQml::hasQmlProperty(widget.get(), "size"));
    QVERIFY(XQml::hasQmlProperty(widget.get(), "width"));
    QVERIFY(!XQml::hasQmlProperty(widget.get(), "nothing"));
    // "doubled" is computed from "size": 6 at the start, and 20 once "size" is set to 10 below.
    QCOMPARE(XQml::qmlProperty(widget.get(), "doubled").toInt(), 6);
    QVERIFY(!XQml::qmlProperty(widget.get(), "nothing").isValid());

    QVERIFY(XQml::setQmlProperty(widget.get(), "size", QJSValue(10)));
    QCOMPARE(XQml::qmlProperty(widget.get(), "doubled").toInt(), 20);

    LogCapture log;
    QVERIFY(!XQml::setQmlProperty(widget.get(), "doubled", QJSValue(1)));
    QVERIFY(!XQml::setQmlProperty(widget.get(), "nothing", QJSValue(1)));
    // A read-only property and a missing one are refused with the same "is not writable" message,
    // so that text is counted twice and the one naming "doubled" once.
    QCOMPARE(log.count("[FAIL] property \"doubled\" of"), 1);
    QCOMPARE(log.count("is not writable"), 2);

    // A Qt.binding() function installs a binding that follows its inputs.
    m_engine->globalObject().setProperty("w", m_engine->newQObject(widget.get()));
    // The widget belongs to the unique_ptr; the engine's garbage collector must not delete it
    // after it has been exposed to JavaScript.
    QQmlEngine::setObjectOwnership(widget.get(), QQmlEngine::CppOwnership);
    const QJSValue binding = m_engine->evaluate("Qt.binding(function() { return w.size + 100 })");
    QVERIFY(!binding.isError());
    QVERIFY(XQml::setQmlProperty(widget.get(), "follower", binding));
    // "size" is still 10 from above, so the binding gives 10 + 100. Setting it to 1 below gives
    // 101 without another write to "follower".
    QCOMPARE(XQml::qmlProperty(widget.get(), "follower").toInt(), 110);
    QVERIFY(XQml::setQmlProperty(widget.get(), "size", QJSValue(1)));
    QCOMPARE(XQml::qmlProperty(widget.get(), "follower").toInt(), 101);
    // A plain value replaces the binding.
    QVERIFY(XQml::setQmlProperty(widget.get(), "follower", QJSValue(7)));
    QVERIFY(XQml::setQmlProperty(widget.get(), "size", QJSValue(2)));
    // With the binding still in place this would be 2 + 100 = 102.
    QCOMPARE(XQml::qmlProperty(widget.get(), "follower").toInt(), 7);

    // JavaScript values arrive as plain variants.
    QVERIFY(XQml::setQmlProperty(widget.get(), "bag", m_engine->evaluate("({a: [1, 2]})")));
    QCOMPARE(XQml::qmlProperty(widget.get(), "bag").toMap().value("a").toList().size(), 2);
}

void TestXQml::toVariant()
{
    const QJSValue array = m_engine->evaluate("[1, 'two', {x: 3}]");
    const QVariant converted = XQml::toVariant(QVariant::fromValue(array));
    // The type itself is compared, because a QJSValue left inside the variant could still convert
    // to a list when asked.
    QCOMPARE(converted.metaType(), QMetaType::fromType<QVariantList>());
    QCOMPARE(converted.toList().size(), 3);
    // Conversion goes into nested values: the object at index 2 has become a map.
    QCOMPARE(converted.toList().at(2).toMap().value("x").toInt(), 3);
    // A variant that holds no JavaScript value passes through unchanged.
    QCOMPARE(XQml::toVariant(QVariant(42)), QVariant(42));
    QVERIFY(XQml::crashReport("/tmp/crash").isEmpty());
}

QTEST_MAIN(TestXQml)
#include "tst_xqml.moc"
