#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>
#include <testpaths.h>

// The built-in translations: both sets for all 15 languages, German complete.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyLanguage_data();
    void everyLanguage();
    void germanComplete_data();
    void germanComplete();
    void sameTextsEverywhere();
};

namespace {

// The languages the settings page offers, as the build read them from it.
const QStringList kLanguages =
    qEnvironmentVariable("MCCS_LANGUAGES").split(u',', Qt::SkipEmptyParts);

const QString kSources = TestPaths::fromEnvironment("MCCS_TRANSLATIONS_DIR");

struct Message
{
    QString context;
    QString source;
    QString translation;
    bool finished = false;
};

// Read with Qt's XML reader, not with Qt's translation tools.
QList<Message> readTs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            current = Message{context, xml.readElementText(), {}, false};
        } else if (xml.name() == u"translation") {
            current.finished = xml.attributes().value("type").isEmpty();
            current.translation = xml.readElementText();
            messages.append(current);
        }
    }
    return messages;
}

} // namespace

void TestTranslations::initTestCase()
{
    // Without the build's list every table below would be empty, and pass.
    QVERIFY2(kLanguages.contains("en") && kLanguages.contains("ar"),
             qPrintable("MCCS_LANGUAGES: " + kLanguages.join(',')));
}

void TestTranslations::everyLanguage_data()
{
    QTest::addColumn<QString>("file");
    for (const QString &language : kLanguages) {
        QTest::newRow(qPrintable("MCCS_" + language)) << "MCCS_" + language;
        QTest::newRow(qPrintable("XCore_" + language)) << "XCore_" + language;
    }
}

void TestTranslations::everyLanguage()
{
    QFETCH(QString, file);
    QVERIFY(QFile::exists(":/translations/" + file + ".qm"));
    QTranslator translator;
    QVERIFY(translator.load(file, ":/translations"));
}

void TestTranslations::germanComplete_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("MCCS_de") << "MCCS_de";
    QTest::newRow("XCore_de") << "XCore_de";
}

void TestTranslations::germanComplete()
{
    QFETCH(QString, file);
    const QList<Message> messages = readTs(kSources + "/" + file + ".ts");
    QVERIFY(!messages.isEmpty());
    QTranslator translator;
    QVERIFY(translator.load(file, ":/translations"));
    for (const Message &m : messages) {
        QVERIFY2(m.finished && !m.translation.isEmpty(), qPrintable(m.context + ": " + m.source));
        // Placeholders survive translation.
        static const QRegularExpression placeholder("%\\d");
        QCOMPARE(m.translation.count(placeholder), m.source.count(placeholder));
        QCOMPARE(translator.translate(m.context.toUtf8(), m.source.toUtf8()), m.translation);
    }
}

// Every language's file lists the same texts, so none was left out of an update.
void TestTranslations::sameTextsEverywhere()
{
    for (const QString &set : {QStringLiteral("MCCS_"), QStringLiteral("XCore_")}) {
        QSet<QString> reference;
        for (const Message &m : readTs(kSources + "/" + set + "en.ts"))
            reference.insert(m.context + "|" + m.source);
        QVERIFY(!reference.isEmpty());
        for (const QString &language : kLanguages) {
            QSet<QString> texts;
            for (const Message &m : readTs(kSources + "/" + set + language + ".ts"))
                texts.insert(m.context + "|" + m.source);
            QCOMPARE(texts, reference);
        }
    }
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
