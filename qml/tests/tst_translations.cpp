#include <childprocess.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>
#include <testpaths.h>

// The built-in translations: both sets for all 15 languages, German complete; and the built-in
// legal documents, one of each kind for every language and for no other.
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
    void legalDocumentsEveryLanguage_data();
    void legalDocumentsEveryLanguage();
};

namespace {

// The languages the settings page offers, as the build read them from it.
const QStringList kLanguages =
    qEnvironmentVariable("MCCS_LANGUAGES").split(u',', Qt::SkipEmptyParts);

const QString kSources = TestPaths::fromEnvironment("MCCS_TRANSLATIONS_DIR");

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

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

// The licence agreement and the consent built in for each language ("+<language>" folders), and
// the languages the script that writes them knows, are those the settings page offers.
void TestTranslations::legalDocumentsEveryLanguage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("licence agreement") << "eula";
    QTest::newRow("consent") << "gdpr";
}

void TestTranslations::legalDocumentsEveryLanguage()
{
    QFETCH(QString, kind);
    const QString folder = ":/" + kind;
    QVERIFY(QFile::exists(folder + "/" + kind + ".html"));
    QVERIFY(QFile::exists(folder + "/" + kind + ".version"));
    QStringList present;
    for (const QString &entry : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QVERIFY2(entry.startsWith('+'), qPrintable(folder + "/" + entry));
        QVERIFY2(QFile::exists(folder + "/" + entry + "/" + kind + ".html"),
                 qPrintable(folder + "/" + entry));
        present.append(entry.mid(1));
    }
    QCOMPARE(sorted(present), sorted(kLanguages));

    // The script's own list, as python3 reads it (its main() does not run).
    SKIP_CHILD_UNDER_TSAN();
    const ChildProcess::Result script =
        ChildProcess::python("import runpy, sys\n"
                             "print(','.join(runpy.run_path(sys.argv[1])['TEXTS']))\n",
                             {TestPaths::fromEnvironment("MCCS_LEGAL_DOCUMENTS_SCRIPT")});
    QVERIFY(script.ok());
    const QStringList written =
        QString::fromUtf8(script.out).trimmed().split(u',', Qt::SkipEmptyParts);
    QCOMPARE(sorted(written), sorted(kLanguages));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
