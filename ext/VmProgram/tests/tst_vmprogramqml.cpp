#include <probe.h>
#include <vmprogramcontext.h>
#include <vmprograminitializer.h>

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(VmProgramPlugin)
Q_IMPORT_QML_PLUGIN(VmProgramTestPlugin)

// The QML module "VmProgram" as start-up registers it, on a small simulated computer.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        Probe::installWorld();
        VmProgramInitializer::init();
        VmProgramInitializer::init(); // a second call registers nothing more
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        connect(engine, &QQmlEngine::warnings, engine,
                [](const QList<QQmlError> &) { Probe::countWarning(); });
    }
    void cleanupTestCase() { VmProgramContext::destroyInstance(); }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_vmprogramqml, Setup)

#include "tst_vmprogramqml.moc"
