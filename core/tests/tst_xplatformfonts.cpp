/*
 * Tests how generic font names such as sans-serif or x-lobster are mapped to lists of installed
 * font families. The table-driven part hands the planner a made-up set of installed families, a
 * locale and an option lookup, so its rows do not depend on the machine's fonts. The last part
 * runs the real installation on a temporary folder and reads the result back from QFont, the
 * application font and the captured log. The environment is created once for all tests and
 * destroyed after them.
 */
#include <logcapture.h>

#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xplatform.h>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

class TestXPlatformFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void plan_data();
    void plan();
    void planCoversEveryNameInOrder();
    void installFonts();

private:
    QTemporaryDir m_dir;
};

void TestXPlatformFonts::initTestCase()
{
    XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                             QStringLiteral("1.0.39.0"));
}

void TestXPlatformFonts::cleanupTestCase()
{
    XEnvironmentPrivate::destroy();
}

void TestXPlatformFonts::plan_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("options"); // key=value
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("families");

    // Shared by the first three rows, which differ in what is installed. When Noto Sans is there,
    // the ru option supplies it and the SC fallback follows; Arial and DejaVu Sans stay out
    // although they are installed.
    const QStringList ru = {"font.sans-serif.ru=Noto Sans", "font.sans-serif=DejaVu Sans"};
    QTest::newRow("ru option first")
        << QStringList{"Noto Sans", "Noto Sans CJK SC", "Arial", "DejaVu Sans"} << "ru_RU" << ru
        << "sans-serif" << QStringList{"Noto Sans", "Noto Sans CJK SC"};
    // An option with a language suffix hides the plain one even when its family is missing: DejaVu
    // Sans is installed and named by font.sans-serif, yet the result is the Latin fallback Arial.
    QTest::newRow("ru option not installed, plain option not read")
        << QStringList{"Arial", "DejaVu Sans"} << "ru_RU" << ru << "sans-serif"
        << QStringList{"Arial"};
    // Arial drops out once a CJK family is found: the Latin fallback is for a list that is still
    // empty.
    QTest::newRow("ru option not installed, CJK fallback")
        << QStringList{"Noto Sans CJK SC", "Arial", "DejaVu Sans"} << "ru_RU" << ru << "sans-serif"
        << QStringList{"Noto Sans CJK SC"};
    QTest::newRow("plain option without a language one")
        << QStringList{"DejaVu Sans"} << "en_US" << QStringList{"font.sans-serif=DejaVu Sans"}
        << "sans-serif" << QStringList{"DejaVu Sans"};
    // en_US yields the tag en-us before en. The en-us option exists, so the search stops there:
    // Serif A is not installed, Serif B is not tried, and Times New Roman comes from the Latin
    // fallback.
    QTest::newRow("first language tag decides")
        << QStringList{"Serif B", "Times New Roman"} << "en_US"
        << QStringList{"font.serif.en-us=Serif A", "font.serif.en=Serif B"} << "serif"
        << QStringList{"Times New Roman"};
    QTest::newRow("later tag when the first has none")
        << QStringList{"Serif B"} << "en_US" << QStringList{"font.serif.en=Serif B"} << "serif"
        << QStringList{"Serif B"};
    QTest::newRow("japanese sans")
        << QStringList{"Noto Sans CJK JP", "Noto Sans CJK SC", "Arial"} << "ja_JP" << QStringList{}
        << "sans-serif" << QStringList{"Noto Sans CJK JP"};
    // The result follows the planner's own order, not that of the installed list, which names the
    // two the other way round.
    QTest::newRow("japanese serif in order")
        << QStringList{"Noto Serif CJK JP Regular", "Noto Serif JP"} << "ja_JP" << QStringList{}
        << "serif" << QStringList{"Noto Serif JP", "Noto Serif CJK JP Regular"};
    QTest::newRow("korean") << QStringList{"Noto Sans KR"} << "ko_KR" << QStringList{}
                            << "sans-serif" << QStringList{"Noto Sans KR"};
    QTest::newRow("taiwan") << QStringList{"Noto Sans CJK TC", "Noto Sans CJK SC"} << "zh_TW"
                            << QStringList{} << "sans-serif" << QStringList{"Noto Sans CJK TC"};
    QTest::newRow("hong kong") << QStringList{"Noto Sans TC", "Noto Sans SC"} << "zh_HK"
                               << QStringList{} << "sans-serif" << QStringList{"Noto Sans TC"};
    QTest::newRow("traditional script")
        << QStringList{"Noto Serif TC", "Noto Serif SC"} << "zh_Hant_MO" << QStringList{} << "serif"
        << QStringList{"Noto Serif TC"};
    QTest::newRow("mainland china through the fallback")
        << QStringList{"Noto Sans CJK SC", "Noto Sans CJK TC"} << "zh_CN" << QStringList{}
        << "sans-serif" << QStringList{"Noto Sans CJK SC"};
    QTest::newRow("japanese without JP families takes SC")
        << QStringList{"Noto Sans SC"} << "ja_JP" << QStringList{} << "sans-serif"
        << QStringList{"Noto Sans SC"};
    QTest::newRow("english latin fallbacks sans")
        << QStringList{"Arial", "Times New Roman"} << "en_US" << QStringList{} << "sans-serif"
        << QStringList{"Arial"};
    QTest::newRow("english latin fallbacks serif")
        << QStringList{"Arial", "Times New Roman"} << "en_US" << QStringList{} << "serif"
        << QStringList{"Times New Roman"};
    QTest::newRow("nothing installed")
        << QStringList{} << "en_US" << QStringList{} << "sans-serif" << QStringList{};
    QTest::newRow("lookups are case-sensitive")
        << QStringList{"arial"} << "en_US" << QStringList{} << "sans-serif" << QStringList{};
    QTest::newRow("condensed style fallback then CJK")
        << QStringList{"Roboto Condensed", "Noto Sans CJK SC"} << "en_US" << QStringList{}
        << "sans-serif-condensed" << QStringList{"Roboto Condensed", "Noto Sans CJK SC"};
    // Both SC families are installed; the serif in the generic name picks Noto Serif SC and leaves
    // the sans one out.
    QTest::newRow("serif monospace takes the serif CJK list")
        << QStringList{"Cutive Mono", "Noto Serif SC", "Noto Sans SC"} << "en_US" << QStringList{}
        << "serif-monospace" << QStringList{"Cutive Mono", "Noto Serif SC"};
    QTest::newRow("monospace") << QStringList{"Droid Sans Mono"} << "en_US" << QStringList{}
                               << "sans-serif-monospace" << QStringList{"Droid Sans Mono"};
    QTest::newRow("casual") << QStringList{"Coming Soon"} << "en_US" << QStringList{} << "casual"
                            << QStringList{"Coming Soon"};
    QTest::newRow("cursive") << QStringList{"Dancing Script"} << "en_US" << QStringList{}
                             << "cursive" << QStringList{"Dancing Script"};
    QTest::newRow("alias with its family")
        << QStringList{"Lobster", "Noto Sans SC"} << "en_US" << QStringList{} << "x-lobster"
        << QStringList{"Lobster", "Noto Sans SC"};
    QTest::newRow("alias without its family still gets CJK")
        << QStringList{"Noto Sans CJK SC"} << "en_US" << QStringList{} << "x-abel"
        << QStringList{"Noto Sans CJK SC"};
    QTest::newRow("serif alias takes the serif CJK list")
        << QStringList{"Noto Sans SC", "Noto Serif SC"} << "en_US" << QStringList{}
        << "x-playfair-display" << QStringList{"Noto Serif SC"};
    // Arial is installed but unused: the Latin fallback does not serve this alias, while
    // sans-serif would get Arial here.
    QTest::newRow("alias with nothing gets nothing")
        << QStringList{"Arial"} << "en_US" << QStringList{} << "x-abril-fatface" << QStringList{};
}

void TestXPlatformFonts::plan()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, locale);
    QFETCH(QStringList, options);
    QFETCH(QString, name);
    QFETCH(QStringList, families);
    QHash<QString, QString> values;
    // Splits at the first equals sign, so a value may contain more of them: "font.serif.en=Serif
    // B" becomes the key font.serif.en and the value Serif B.
    for (const QString &option : options)
        values.insert(option.section('=', 0, 0), option.section('=', 1));
    const XPlatform::FontPlan plan = XPlatform::planFontSubstitutions(
        QSet<QString>(installed.begin(), installed.end()), QLocale(locale),
        [&](const QString &key) { return values.value(key); });
    const auto it =
        std::find_if(plan.begin(), plan.end(),
                     [&](const QPair<QString, QStringList> &p) { return p.first == name; });
    // Ends the row before an end iterator could be dereferenced. A name the plan lacks is a
    // failure; a name with no families passes if the row expects an empty list.
    QVERIFY(it != plan.end());
    QCOMPARE(it->second, families);
}

void TestXPlatformFonts::planCoversEveryNameInOrder()
{
    // Neither fonts nor options are given, yet each name must have its entry. The order is checked
    // too and is not alphabetical: x-scada comes after x-vidaloka.
    const XPlatform::FontPlan plan = XPlatform::planFontSubstitutions(
        {}, QLocale("en_US"), [](const QString &) { return QString(); });
    QStringList names;
    for (const auto &entry : plan)
        names.append(entry.first);
    QCOMPARE(names,
             (QStringList{"sans-serif", "sans-serif-condensed", "sans-serif-monospace", "serif",
                          "serif-monospace", "casual", "cursive", "x-abel", "x-abril-fatface",
                          "x-amatic-sc", "x-anton", "x-fanwood-text", "x-krona-one", "x-lobster",
                          "x-oswald", "x-playfair-display", "x-ranga", "x-vidaloka", "x-scada"}));
}

void TestXPlatformFonts::installFonts()
{
    // installFonts takes neither a locale nor options as arguments, so both are set globally here.
    QLocale::setDefault(QLocale("en_US"));
    XEnvironment::envRef("font.sans-serif") = "DejaVu Sans";
    const QString folder = m_dir.filePath("fonts");
    QVERIFY(QDir().mkpath(folder));
    QFile broken(folder + "/a-broken.ttf");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();
    // Not a font by its extension: it must be passed over without a [SKIP] line, which the count
    // of one below checks.
    QFile notes(folder + "/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    // QFile::copy returns false when the source is missing, so the test needs the DejaVu fonts at
    // this Linux path. Only the Mono face is copied; DejaVu Sans, expected as the first substitute
    // below, has to come from the system.
    QVERIFY(
        QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", folder + "/b-mono.ttf"));

    LogCapture log;
    XPlatform::installFonts(folder);
    QVERIFY(log.contains("[SKIP] font can't be installed: \"a-broken.ttf\""));
    QCOMPARE(log.count("[SKIP]"), 1);
    // Qt keeps substitutes in lower case.
    QCOMPARE(QFont::substitutes("sans-serif").value(0), QStringLiteral("dejavu sans"));
    QCOMPARE(QGuiApplication::font().family(), QStringLiteral("sans-serif"));

    // A missing folder only skips the installation; silent start-ups log no skipped fonts.
    log.clear();
    XPlatform::installFonts(m_dir.filePath("none"));
    XPlatform::applyStartOptions({{"app.silent", true}});
    // The broken file is still in the folder, so it is the silent option that keeps the [SKIP]
    // line away.
    XPlatform::installFonts(folder);
    QVERIFY(!log.contains("[SKIP]"));
    XPlatform::applyStartOptions({{"app.silent", false}});
}

QTEST_MAIN(TestXPlatformFonts)
#include "tst_xplatformfonts.moc"
