#include <osfixture.h>
#include <testpaths.h>

#include <xcorecontext.h>
#include <xenvironment.h>

#include <QFile>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(XCorePlugin)

class Setup : public QObject
{
    Q_OBJECT

public:
    int warningCount() const { return m_warnings; }

public slots:
    void applicationAvailable()
    {
        XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
        m_os = OsFixture::install();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Pages made from URLs come from the context's engine.
        XCoreContext::instance()->setEngine(engine);
        // Warnings outside the test functions (loading a file) fail the run too.
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors) {
                const QtMsgType type = error.messageType();
                if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
                    continue;
                std::fprintf(stderr, "QML warning: %s\n", qPrintable(error.toString()));
                ++m_warnings;
            }
        });
    }

private:
    OsFixture m_os;
    int m_warnings = 0;
};

int main(int argc, char **argv)
{
    // One screen of the design size, so the layout units are whole numbers.
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" + QFile::encodeName(TestPaths::data()) + "/screen-hd.json");
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    const int result = quick_test_main_with_setup(argc, argv, "tst_xcoreitems", nullptr, &setup);
    if (result == 0 && setup.warningCount() > 0) {
        std::fprintf(stderr, "FAIL: %d QML warnings\n", setup.warningCount());
        return 1;
    }
    return result;
}

#include "tst_xcoreitems.moc"
