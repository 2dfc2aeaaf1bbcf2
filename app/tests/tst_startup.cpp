#include <logcapture.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(MccsPlugin)
Q_IMPORT_QML_PLUGIN(Mccs_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmar_Common_GdprPlugin)
Q_IMPORT_QML_PLUGIN(VmProgramPlugin)

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void mainFileOfTheModule();
};

// The root window comes from module "Mccs" at its fixed address, and the program's modules
// are found through the one import path "qrc:///qml".
void TestStartup::mainFileOfTheModule()
{
    LogCapture log;
    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:///qml");
    engine.load(QUrl("qrc:///qml/Mccs/main.qml"));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    QVERIFY(QMetaObject::invokeMethod(window, "triggeredFromOtherInstance"));
    QVERIFY(window->isVisible());

    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Mccs\nimport VmProgram 1.0\n"
                      "QtObject { property var entry: VmAppSetting {} }\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(object->property("entry").value<QObject *>());
    QVERIFY2(log.count(".qml") == 0, qPrintable(log.texts().join('\n')));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
