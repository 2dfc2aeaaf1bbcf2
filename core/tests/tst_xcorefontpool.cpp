/*
 * Runs font pools over a small folder tree and checks the font map they build, the copy of it kept
 * in QSettings, and the reference counts and substitutions behind acquire() and release(). init()
 * clears the store, builds a new temporary tree and points the pool at it, so one test's cache
 * can't reach the next. The cache tests let a first pool fill the store, or fill it by hand, then
 * change files or keys and look at what another pool makes of them. QFont's substitution table
 * belongs to the whole process and isn't reset by init().
 */
#include <logcapture.h>
#include <osfixture.h>

#include <xcorefontinfo.h>
#include <xcorefontpool.h>
#include <xenvironment.h>
#include <xs.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two real fonts from the fonts-dejavu-core package (see scripts/deps.sh), copied into a
// small folder tree for each test.
const QString kSystemFonts = QStringLiteral("/usr/share/fonts/truetype/dejavu");
const QString kFamily = QStringLiteral("DejaVu Sans");

// The stored form is path|family|style| with nothing after the last bar. The family can be fixed
// because both source fonts belong to it.
QString cacheEntry(const QString &path, const QString &style)
{
    return path + '|' + kFamily + '|' + style + '|';
}

// A missing key gives an empty list, so comparing with a filled list also proves that the key was
// written.
QStringList stored(const QString &key)
{
    return QSettings().value(QStringLiteral("FontMap/") + key).toStringList();
}

} // namespace

// Qt Test finds the private slots by name: initTestCase() runs once, a _data function once before
// its rows, and init() and cleanup() around each test and each row.
class TestXCoreFontPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStart();
    void cachedStart();
    void cacheVersion_data();
    void cacheVersion();
    void unchangedMapIsNotWrittenAgain();
    void uncachedEntries();
    void acquireFile();
    void acquireFailures_data();
    void acquireFailures();
    void fallbackSubstitution();

private:
    QString fixture(const QString &relative) const { return m_dir->filePath(relative); }
    // Overwrites a file so that it is no longer a font.
    void spoil(const QString &relative) const;

    OsFixture m_os;
    // Set between init() and cleanup() and null outside them, so fixture() and spoil() must not be
    // called from a _data function.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXCoreFontPool::initTestCase()
{
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    // Without the package the copies in init() would fail in test after test; failing here skips
    // them all and names the cause.
    QVERIFY2(QFile::exists(kSystemFonts + "/DejaVuSans.ttf"), "fonts-dejavu-core is missing");
    QFont::insertSubstitutions(QStringLiteral("sans-serif"),
                               {QStringLiteral("Fallback One"), QStringLiteral("Fallback Two")});
}

void TestXCoreFontPool::init()
{
    m_os = OsFixture::install();
    QSettings().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Sorted without regard to case: "a", "B", "broken.ttf", "dup", "notes.txt".
    QVERIFY(QDir(m_dir->path()).mkpath("a/deeper"));
    // The upper case "B" and "Bold.TTF" are there on purpose: they show that neither the sorting
    // of folders nor the check of the file ending depends on case.
    QVERIFY(QDir(m_dir->path()).mkpath("B"));
    QVERIFY(QDir(m_dir->path()).mkpath("dup"));
    QVERIFY(QFile::copy(kSystemFonts + "/DejaVuSans.ttf", fixture("a/deeper/DejaVuSans.ttf")));
    QVERIFY(QFile::copy(kSystemFonts + "/DejaVuSans-Bold.ttf", fixture("B/Bold.TTF")));
    QVERIFY(QFile::copy(kSystemFonts + "/DejaVuSans.ttf", fixture("dup/Copy.ttf")));
    QVERIFY(XS::saveData(fixture("broken.ttf"), "not a font at all"));
    QVERIFY(XS::saveData(fixture("notes.txt"), "neither"));
    // The folders are set on the class, not on a pool, so this has to come before a test calls
    // loadFontMap(), and the setting lasts until cleanup() empties it.
    XCoreFontPool::setFontFolders({m_dir->path()});
}

void TestXCoreFontPool::cleanup()
{
    XCoreFontPool::setFontFolders({});
    m_dir.reset();
}

// The path stays the same and just the content changes, so a pool that relies on its stored lists
// can't notice. A failing QVERIFY here returns from this helper alone: the failure is recorded,
// but the calling test runs on.
void TestXCoreFontPool::spoil(const QString &relative) const
{
    QVERIFY(XS::saveData(fixture(relative), QByteArray(4096, 'x')));
}

void TestXCoreFontPool::firstStart()
{
    XCoreFontPool pool;
    pool.loadFontMap();

    // Map fonts are system fonts, so both flags list the family. acquireFile() shows the
    // difference: a font loaded from a url is left out with true.
    QCOMPARE(pool.families(true), QStringList{kFamily});
    QCOMPARE(pool.families(false), QStringList{kFamily});
    QVERIFY(pool.contains(kFamily, "Book"));
    QVERIFY(pool.contains(kFamily, "Bold"));
    QVERIFY(!pool.contains(kFamily, "Italic"));
    const QList<XCoreFontInfo *> fonts = pool.fonts(kFamily);
    // Three files are accepted but make two entries, since the copy in "dup" has the same family
    // and style as the one in "a/deeper".
    QCOMPARE(fonts.size(), 2);
    // Newest first; of the two copies the first one listed is the entry.
    QCOMPARE(fonts.at(0)->style, QStringLiteral("Bold"));
    QCOMPARE(fonts.at(0)->url, QUrl::fromLocalFile(fixture("B/Bold.TTF")));
    QCOMPARE(fonts.at(1)->url, QUrl::fromLocalFile(fixture("a/deeper/DejaVuSans.ttf")));
    for (const XCoreFontInfo *info : fonts) {
        QVERIFY(info->system);
        QCOMPARE(info->id, -1);
        QCOMPARE(info->refCount, 1);
    }

    QCOMPARE(QSettings().value("FontMap/version").toString(), QStringLiteral("v9"));
    // The list is by file, so the duplicate is in it too, and it is in case-sensitive path order:
    // "B", "a", "dup".
    QCOMPARE(stored("accepted"), (QStringList{
                                     cacheEntry(fixture("B/Bold.TTF"), "Bold"),
                                     cacheEntry(fixture("a/deeper/DejaVuSans.ttf"), "Book"),
                                     cacheEntry(fixture("dup/Copy.ttf"), "Book"),
                                 }));
    // notes.txt is in neither list, so it wasn't taken for a font candidate at all.
    QCOMPARE(stored("rejected"), QStringList{fixture("broken.ttf")});
}

void TestXCoreFontPool::cachedStart()
{
    {
        XCoreFontPool pool;
        pool.loadFontMap();
    }
    const QStringList accepted = stored("accepted");
    // Files known from the last start are not opened again: spoiled, they still count.
    spoil("a/deeper/DejaVuSans.ttf");
    spoil("B/Bold.TTF");
    // The opposite case: a rejected file becomes a real font and still stays rejected, as its path
    // is in the stored list.
    QVERIFY(
        XS::saveData(fixture("broken.ttf"), XS::readData(kSystemFonts + "/DejaVuSans-Bold.ttf")));
    XCoreFontPool pool;
    pool.loadFontMap();
    QCOMPARE(pool.fonts(kFamily).size(), 2);
    QVERIFY(pool.contains(kFamily, "Book"));
    QVERIFY(pool.contains(kFamily, "Bold"));
    QCOMPARE(stored("accepted"), accepted);
    QCOMPARE(stored("rejected"), QStringList{fixture("broken.ttf")});
}

void TestXCoreFontPool::cacheVersion_data()
{
    QTest::addColumn<QVariant>("version");
    QTest::newRow("older version") << QVariant("v8");
    QTest::newRow("no version") << QVariant();
}

void TestXCoreFontPool::cacheVersion()
{
    QFETCH(QVariant, version);
    {
        XCoreFontPool pool;
        pool.loadFontMap();
    }
    if (version.isValid())
        QSettings().setValue("FontMap/version", version);
    else
        QSettings().remove("FontMap/version");
    // With a trusted cache the spoiled file would still count, as in cachedStart(). That "Bold"
    // disappears below is the proof that the stored lists were ignored.
    spoil("B/Bold.TTF");
    XCoreFontPool pool;
    pool.loadFontMap();
    // Everything was probed again and the keys rewritten.
    QVERIFY(pool.contains(kFamily, "Book"));
    QVERIFY(!pool.contains(kFamily, "Bold"));
    QCOMPARE(QSettings().value("FontMap/version").toString(), QStringLiteral("v9"));
    QCOMPARE(stored("accepted").size(), 2);
    QStringList rejected = stored("rejected");
    rejected.sort();
    QCOMPARE(rejected, (QStringList{fixture("B/Bold.TTF"), fixture("broken.ttf")}));
}

// A start that finds the fonts as the last one left them writes nothing: the store keeps its
// time stamp. A font more is written.
void TestXCoreFontPool::unchangedMapIsNotWrittenAgain()
{
    {
        XCoreFontPool pool;
        pool.loadFontMap();
    }
    const QString store = QSettings().fileName();
    // A time far in the past makes a rewrite visible at once, without waiting for the file
    // system's clock to move on.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        QFile file(store);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    {
        XCoreFontPool pool;
        pool.loadFontMap();
        QCOMPARE(pool.fonts(kFamily).size(), 2);
    }
    QCOMPARE(QFileInfo(store).lastModified().toUTC(), old);

    QVERIFY(QFile::copy(kSystemFonts + "/DejaVuSans.ttf", fixture("B/Another.ttf")));
    XCoreFontPool pool;
    pool.loadFontMap();
    QVERIFY(QFileInfo(store).lastModified().toUTC() > old);
    // The three files from init() and the new one, although it adds no new style.
    QCOMPARE(stored("accepted").size(), 4);
}

void TestXCoreFontPool::uncachedEntries()
{
    const QString gone = fixture("gone.ttf");
    QSettings settings;
    // The version has to match, or the lists below would be ignored, as cacheVersion() shows.
    settings.setValue("FontMap/version", "v9");
    settings.setValue("FontMap/accepted",
                      QStringList{
                          // Without a style the entry does not count: probed again.
                          fixture("a/deeper/DejaVuSans.ttf") + "|Other Family||",
                          // Trusted without opening the file.
                          cacheEntry(fixture("B/Bold.TTF"), "Cached Style"),
                          // A deleted file stays listed and makes no entry.
                          gone + "|Gone Family|Regular|",
                          // Too few parts: dropped.
                          fixture("dup/Copy.ttf") + "|x",
                      });
    // The file is a good font, but its accepted entry is too short to count, so this list decides
    // and it stays rejected.
    settings.setValue("FontMap/rejected", QStringList{fixture("dup/Copy.ttf")});
    settings.sync();

    XCoreFontPool pool;
    pool.loadFontMap();
    QCOMPARE(pool.families(true), QStringList{kFamily});
    QVERIFY(pool.contains(kFamily, "Book"));
    QVERIFY(pool.contains(kFamily, "Cached Style"));
    QCOMPARE(pool.fonts(kFamily).size(), 2);
    QCOMPARE(stored("accepted"), (QStringList{
                                     cacheEntry(fixture("B/Bold.TTF"), "Cached Style"),
                                     cacheEntry(fixture("a/deeper/DejaVuSans.ttf"), "Book"),
                                     gone + "|Gone Family|Regular|",
                                 }));
    QStringList rejected = stored("rejected");
    rejected.sort();
    QCOMPARE(rejected, (QStringList{fixture("broken.ttf"), fixture("dup/Copy.ttf")}));
}

void TestXCoreFontPool::acquireFile()
{
    // loadFontMap() isn't called, so the pool starts empty. That is why the font isn't a system
    // one, though its file lies in the font folder.
    XCoreFontPool pool;
    LogCapture log;
    const QUrl url = QUrl::fromLocalFile(fixture("B/Bold.TTF"));
    // The name has no say when the url leads to a font: family and style come from the file.
    const QList<XCoreFontInfo *> first = pool.acquire(QStringLiteral("Any Name"), url, false);
    QCOMPARE(first.size(), 1);
    XCoreFontInfo *info = first.first();
    QVERIFY(info->id >= 0);
    QVERIFY(!info->system);
    QCOMPARE(info->family, kFamily);
    QCOMPARE(info->style, QStringLiteral("Bold"));
    QCOMPARE(info->refCount, 1);
    // A loaded family falls back like "sans-serif" for what it lacks.
    QVERIFY(QFont::substitutes(kFamily).contains("Fallback One", Qt::CaseInsensitive));
    QCOMPARE(log.count("[FONT] add custom font:"), 1);

    // The same file again, and the family by name: found, not loaded again.
    QCOMPARE(pool.acquire(QString(), url, false), first);
    // The lists hold pointers, so equal lists mean the same info object. Each successful acquire
    // adds one to refCount, which makes three and calls for three releases.
    QCOMPARE(pool.acquire(kFamily, QUrl(), false), first);
    QCOMPARE(info->refCount, 3);
    QCOMPARE(log.count("[FONT] add custom font:"), 1);
    QCOMPARE(pool.families(true), QStringList());
    QCOMPARE(pool.families(false), QStringList{kFamily});

    pool.release(kFamily, false);
    pool.release(kFamily, false);
    QCOMPARE(info->refCount, 1);
    QCOMPARE(log.count("[FONT] remove custom font:"), 0);
    pool.release(kFamily, false);
    QCOMPARE(log.count("[FONT] remove custom font:"), 1);
    QVERIFY(pool.fonts(kFamily).isEmpty());
    // Nothing left to give back.
    pool.release(kFamily, false);
}

void TestXCoreFontPool::acquireFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("logged");

    QTest::newRow("missing file") << "Missing" << QUrl::fromLocalFile("/nonexistent/x.ttf")
                                  << "font is missing:";
    // Relative: in the test's fixture folder.
    QTest::newRow("not a font") << "Broken" << QUrl("broken.ttf")
                                << "[FAIL] the font is not supported:";
    QTest::newRow("not a local file")
        << "Remote" << QUrl("https://fonts.example.invalid/a.ttf") << "can't accept font:";
    QTest::newRow("unknown name") << "Unknown" << QUrl() << "can't accept font:";
}

void TestXCoreFontPool::acquireFailures()
{
    QFETCH(QString, name);
    QFETCH(QUrl, url);
    QFETCH(QString, logged);
    // The folder doesn't exist yet when the rows are made, so the path is completed here. An empty
    // url also counts as relative and must stay empty for the "unknown name" row.
    if (!url.isEmpty() && url.isRelative())
        url = QUrl::fromLocalFile(fixture(url.path()));
    XCoreFontPool pool;
    LogCapture log;
    QVERIFY(pool.acquire(name, url, false).isEmpty());
    QCOMPARE(log.count(logged), 1);
    QVERIFY(pool.families(false).isEmpty());
    QVERIFY(QFont::substitutes(name).isEmpty());
}

void TestXCoreFontPool::fallbackSubstitution()
{
    const QString family = QStringLiteral("Prismlane Missing Family");
    const QStringList sansSerif = QFont::substitutes(QStringLiteral("sans-serif"));
    XCoreFontPool pool;
    LogCapture log;
    QVERIFY(pool.acquire(family, QUrl(), true).isEmpty());
    QVERIFY(log.contains("can't accept font:"));
    // The acquire failed, but with true as the last argument the name still gets the substitutes
    // of "sans-serif" and is counted. Two acquires add them once, and it takes two releases to
    // remove them.
    QCOMPARE(log.count("[FONT] add font substitution:"), 1);
    QCOMPARE(QFont::substitutes(family), sansSerif);
    QVERIFY(pool.acquire(family, QUrl(), true).isEmpty());
    QCOMPARE(log.count("[FONT] add font substitution:"), 1);

    pool.release(family, true);
    QCOMPARE(QFont::substitutes(family), sansSerif);
    pool.release(family, true);
    QVERIFY(QFont::substitutes(family).isEmpty());
    QCOMPARE(log.count("[FONT] remove font substitution:"), 1);
    // More releases than acquires change nothing.
    pool.release(family, true);
    QCOMPARE(log.count("[FONT] remove font substitution:"), 1);

    // A family with substitutes of its own keeps them.
    const QString own = QStringLiteral("Prismlane Own Family");
    QFont::insertSubstitution(own, QStringLiteral("Own Fallback"));
    QVERIFY(pool.acquire(own, QUrl(), true).isEmpty());
    // QFont keeps substitute names in lower case, hence the changed spelling.
    QCOMPARE(QFont::substitutes(own), QStringList{"own fallback"});
    // The table outlives this test, so the entry made by hand is taken out by hand.
    QFont::removeSubstitutions(own);
}

int main(int argc, char **argv)
{
    // Loading fonts needs a QGuiApplication, so it has to exist before the first test and outlive
    // the last.
    QGuiApplication app(argc, argv);
    TestXCoreFontPool test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xcorefontpool.moc"
