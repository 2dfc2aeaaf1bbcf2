#include <logcapture.h>
#include <osfixture.h>
#include <testpaths.h>

#include <xcorefontpool.h>
#include <xenvironment.h>

#include <QFont>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(XCorePlugin)

// What the tests look at besides the font object: the log, the font database and the
// substitution table.
class FontProbe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl dataFolder READ dataFolder CONSTANT)

public:
    QUrl dataFolder() const { return QUrl::fromLocalFile(TestPaths::data() + "/fonts/"); }
    // Starts a new capture: the test runner installs its own message handler when a test file
    // starts, after this object was made.
    Q_INVOKABLE void clearLog()
    {
        m_log.reset();
        m_log = std::make_unique<LogCapture>();
    }
    Q_INVOKABLE int logCount(const QString &part) const { return m_log ? m_log->count(part) : 0; }
    Q_INVOKABLE bool hasFamily(const QString &family) const
    {
        return QFontDatabase::families().contains(family);
    }
    Q_INVOKABLE QStringList substitutes(const QString &family) const
    {
        return QFont::substitutes(family);
    }

private:
    std::unique_ptr<LogCapture> m_log;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    // The fixture folder "map" stands for the system's font folders: the font map holds the
    // family "Xtest Sans" (Regular and Bold) and nothing else.
    void applicationAvailable()
    {
        XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
        m_os = OsFixture::install();
        XCoreFontPool::setFontFolders({TestPaths::data() + "/fonts/map"});
        // What a missing family falls back to, made visible.
        QFont::insertSubstitutions(QStringLiteral("sans-serif"), {QStringLiteral("DejaVu Sans")});
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterType<FontProbe>("XTest", 1, 0, "FontProbe");
    }

private:
    OsFixture m_os;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_xcorefont, Setup)

#include "tst_xcorefont.moc"
