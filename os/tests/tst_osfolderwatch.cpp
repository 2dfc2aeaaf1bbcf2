#include <foldersentinel.h>
#include <native/nativefolderwatch.h>
#include <os.h>
#include <osfixture.h>
#include <sim/simfolderwatch.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

// Folder watches: the native one on real folders (inotify), the simulated one as tests drive
// it.
class TestOsFolderWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void nativeSeesEntriesComeAndGo();
    void nativeRefusesWhatItCannotWatch();
    void nativeWaitsForAFolderLevelByLevel();
    void nativeTreeSeesFoldersBelow();
    void nativeOneInstanceForAll();
    void nativeStopsAtUnwatchAndWithItsContext();
    void simulatedReportsQueuedAndFolded();
    void simulatedRefusesAndStops();
    void simulatedTreeSeesBelow();

private:
    OsFixture m_os;
};

void TestOsFolderWatch::init()
{
    m_os = OsFixture::install();
}

void TestOsFolderWatch::nativeSeesEntriesComeAndGo()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("applications");
    QVERIFY(QDir().mkpath(folder));
    NativeFolderWatch watch;
    QObject context;
    int calls = 0;
    QVERIFY(watch.watch(folder, &context, [&calls] { ++calls; }) != 0);

    QVERIFY(touch(folder + "/a.desktop"));
    QTRY_VERIFY(calls > 0);
    calls = 0;
    QVERIFY(QFile::rename(folder + "/a.desktop", folder + "/b.desktop"));
    QTRY_VERIFY(calls > 0);
    calls = 0;
    QVERIFY(QFile::remove(folder + "/b.desktop"));
    QTRY_VERIFY(calls > 0);
    calls = 0;
    QVERIFY(QDir(folder).mkdir("sub"));
    QTRY_VERIFY(calls > 0);
    calls = 0;
    // The folder itself going away is a change too.
    QVERIFY(QDir(folder).removeRecursively());
    QTRY_VERIFY(calls > 0);
}

void TestOsFolderWatch::nativeRefusesWhatItCannotWatch()
{
    QTemporaryDir dir;
    NativeFolderWatch watch;
    QObject context;
    const auto nothing = [] {};
    QCOMPARE(watch.watch("relative/folder", &context, nothing), quint64(0));
    QCOMPARE(watch.watch(dir.path(), nullptr, nothing), quint64(0));
    QCOMPARE(watch.watch(dir.path(), &context, {}), quint64(0));
    // A context of another thread: the watch would live where nothing delivers its events.
    QThread thread;
    auto *elsewhere = new QObject;
    elsewhere->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, elsewhere, &QObject::deleteLater);
    thread.start();
    QCOMPARE(watch.watch(dir.path(), elsewhere, nothing), quint64(0));
    thread.quit();
    QVERIFY(thread.wait(10000));
    watch.unwatch(12345); // unknown: nothing happens
}

// A folder not made yet is watched from its nearest parent that is there, a level at a time:
// the levels on the way, and entries beside them, are no change of it; its coming is, and so
// are its entries and its going, after which it is waited for again.
void TestOsFolderWatch::nativeWaitsForAFolderLevelByLevel()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString folder = root + "/a/b/c";
    NativeFolderWatch watch;
    QObject context;
    int calls = 0;
    QVERIFY(watch.watch(folder, &context, [&calls] { ++calls; }) != 0);
    FolderSentinel sentinel(watch, root + "/sentinel");
    QVERIFY(sentinel.ok());
    const auto settled = [&sentinel] { return sentinel.settled(); };

    QVERIFY(touch(root + "/beside"));
    QVERIFY(QDir().mkpath(root + "/a"));
    QVERIFY(QDir().mkpath(root + "/x/b/c"));
    QVERIFY(touch(root + "/a/c"));
    QVERIFY(QDir().mkpath(root + "/a/b"));
    QVERIFY(touch(root + "/a/b/d"));
    QVERIFY(settled());
    QCOMPARE(calls, 0);
    QVERIFY(QDir().mkpath(folder));
    QTRY_COMPARE(calls, 1);
    QVERIFY(touch(folder + "/entry"));
    QTRY_COMPARE(calls, 2);
    // It goes with its parents: waited for again from where it was watched before.
    QVERIFY(QDir(root + "/a").removeRecursively());
    QTRY_COMPARE(calls, 3);
    QVERIFY(settled());
    calls = 0;
    QVERIFY(QDir().mkpath(root + "/a"));
    QVERIFY(settled());
    QCOMPARE(calls, 0);
    // Made all at once: the levels are there by the time the first is seen.
    QVERIFY(QDir().mkpath(folder));
    QTRY_COMPARE(calls, 1);
    QVERIFY(touch(folder + "/again"));
    QTRY_COMPARE(calls, 2);

    // A file where the folder belongs: the folder comes when the file gives way to it.
    calls = 0;
    QVERIFY(touch(root + "/slot"));
    QVERIFY(watch.watch(root + "/slot", &context, [&calls] { ++calls; }) != 0);
    QVERIFY(QFile::remove(root + "/slot"));
    QVERIFY(QDir().mkpath(root + "/slot"));
    QTRY_COMPARE(calls, 1);
    QVERIFY(touch(root + "/slot/entry"));
    QTRY_COMPARE(calls, 2);
}

// A tree watch sees the entries of every folder below its folder, those made later too (a
// folder made, then its own, at once), but not what a link to a folder leads to; an entries
// watch sees only its folder's.
void TestOsFolderWatch::nativeTreeSeesFoldersBelow()
{
    QTemporaryDir dir;
    const QString apps = dir.filePath("applications");
    const QString elsewhere = dir.filePath("elsewhere");
    QVERIFY(QDir().mkpath(apps + "/kde"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, apps + "/linked"));
    NativeFolderWatch watch;
    FolderSentinel sentinel(watch, dir.filePath("sentinel"));
    QVERIFY(sentinel.ok());
    QObject context;
    int tree = 0;
    int entries = 0;
    QVERIFY(watch.watch(
                apps, &context, [&tree] { ++tree; }, OsFolderWatch::Tree) != 0);
    QVERIFY(watch.watch(apps, &context, [&entries] { ++entries; }) != 0);

    QVERIFY(touch(apps + "/kde/a.desktop"));
    QVERIFY(sentinel.settled());
    QCOMPARE(tree, 1);
    // Wine's menu builder makes its folders and the entry in them in one go.
    const QString programs = apps + "/wine/Programs/Harbor Lights";
    QVERIFY(QDir().mkpath(programs));
    QVERIFY(touch(programs + "/Harbor Lights.desktop"));
    QVERIFY(sentinel.settled());
    QVERIFY(tree >= 2);
    QCOMPARE(entries, 1); // wine, in the folder itself
    tree = 0;
    QVERIFY(touch(programs + "/Harbor Lights Editor.desktop"));
    QVERIFY(sentinel.settled());
    QCOMPARE(tree, 1);
    // Through a link: not the tree's.
    QVERIFY(touch(elsewhere + "/b.desktop"));
    QVERIFY(sentinel.settled());
    QCOMPARE(tree, 1);
    // A folder moved out of the tree is no longer in it.
    QVERIFY(QDir().rename(apps + "/kde", dir.filePath("kde-moved")));
    QVERIFY(sentinel.settled());
    QCOMPARE(tree, 2);
    QCOMPARE(entries, 2);
    QVERIFY(touch(dir.filePath("kde-moved/c.desktop")));
    QVERIFY(sentinel.settled());
    QCOMPARE(tree, 2);
    // One moved in is.
    QVERIFY(QDir().rename(dir.filePath("kde-moved"), apps + "/kde"));
    QVERIFY(sentinel.settled());
    tree = 0;
    QVERIFY(touch(apps + "/kde/d.desktop"));
    QVERIFY(sentinel.settled());
    QCOMPARE(tree, 1);
}

// One inotify instance serves every watch, of every folder and context.
void TestOsFolderWatch::nativeOneInstanceForAll()
{
    QTemporaryDir dir;
    const int before = inotifyInstances();
    NativeFolderWatch watch;
    QCOMPARE(inotifyInstances(), before); // none before the first watch
    QObject first;
    QObject second;
    QList<quint64> ids;
    for (int i = 0; i < 40; ++i) {
        const QString folder = dir.filePath(QString("f%1").arg(i));
        if (i % 2 == 0)
            QVERIFY(QDir().mkpath(folder));
        ids.append(watch.watch(
            folder + (i % 4 == 1 ? "/not/yet" : ""), i < 20 ? &first : &second, [] {},
            i % 3 == 0 ? OsFolderWatch::Tree : OsFolderWatch::Entries));
        QVERIFY(ids.last() != 0);
    }
    QCOMPARE(inotifyInstances(), before + 1);
    int calls = 0;
    QVERIFY(watch.watch(dir.filePath("f0"), &first, [&calls] { ++calls; }) != 0);
    QVERIFY(touch(dir.filePath("f0/x")));
    QTRY_COMPARE(calls, 1);
    for (quint64 id : ids)
        watch.unwatch(id);
    QCOMPARE(inotifyInstances(), before + 1);
}

void TestOsFolderWatch::nativeStopsAtUnwatchAndWithItsContext()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a");
    const QString b = dir.filePath("b");
    QVERIFY(QDir().mkpath(a));
    QVERIFY(QDir().mkpath(b));
    NativeFolderWatch watch;
    QObject context;
    int callsA = 0;
    int callsB = 0;
    const quint64 idA = watch.watch(a, &context, [&callsA] { ++callsA; });
    QVERIFY(idA != 0);
    QVERIFY(watch.watch(b, &context, [&callsB] { ++callsB; }) != 0);
    watch.unwatch(idA);
    watch.unwatch(idA);
    QVERIFY(touch(a + "/x"));
    QVERIFY(touch(b + "/x"));
    QTRY_VERIFY(callsB > 0); // by then a's change would have come too
    QCoreApplication::processEvents();
    QCOMPARE(callsA, 0);

    // A watch ends with its context; unwatching it afterwards is harmless.
    int callsC = 0;
    quint64 idC = 0;
    {
        QObject shortLived;
        idC = watch.watch(a, &shortLived, [&callsC] { ++callsC; });
        QVERIFY(idC != 0);
    }
    callsB = 0;
    QVERIFY(touch(a + "/y"));
    QVERIFY(touch(b + "/y"));
    QTRY_VERIFY(callsB > 0);
    QCoreApplication::processEvents();
    QCOMPARE(callsC, 0);
    watch.unwatch(idC);
}

void TestOsFolderWatch::simulatedReportsQueuedAndFolded()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("a")));
    QVERIFY(QDir().mkpath(dir.filePath("b")));
    SimFolderWatch &watch = m_os.world->folderWatch();
    QCOMPARE(&Os::folderWatch(), static_cast<OsFolderWatch *>(&watch));
    QObject context;
    int callsA = 0;
    int callsB = 0;
    QVERIFY(watch.watch(dir.filePath("a"), &context, [&callsA] { ++callsA; }) != 0);
    QVERIFY(watch.watch(dir.filePath("b") + "/", &context, [&callsB] { ++callsB; }) != 0);
    QCOMPARE(watch.folders(), (QStringList{dir.filePath("a"), dir.filePath("b")}));

    watch.changed(dir.filePath("a"));
    watch.changed(dir.filePath("./a"));
    QCOMPARE(callsA, 0); // queued to the context's thread
    QCoreApplication::processEvents();
    QCOMPARE(callsA, 1); // two reports while one was pending: one call
    QCOMPARE(callsB, 0);
    watch.changed(dir.filePath("a"));
    QCoreApplication::processEvents();
    QCOMPARE(callsA, 2);
}

void TestOsFolderWatch::simulatedRefusesAndStops()
{
    QTemporaryDir dir;
    SimFolderWatch watch;
    QObject context;
    int calls = 0;
    const auto count = [&calls] { ++calls; };
    // As natively: a folder not there yet is watched; one refused, a relative path, no context
    // are not.
    const QString missing = dir.filePath("missing");
    QVERIFY(watch.watch(missing, &context, count) != 0);
    watch.refuse(dir.filePath("refused"));
    QCOMPARE(watch.watch(dir.filePath("refused"), &context, count), quint64(0));
    QCOMPARE(watch.watch("relative", &context, count), quint64(0));
    QCOMPARE(watch.watch(dir.path(), nullptr, count), quint64(0));
    QCOMPARE(watch.folders(), QStringList{missing});
    watch.changed(missing);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
    calls = 0;
    watch.unwatch(1);
    const quint64 id = watch.watch(dir.path(), &context, count);
    QVERIFY(id != 0);
    watch.changed(dir.path());
    watch.unwatch(id); // also what was already posted is dropped
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QVERIFY(watch.folders().isEmpty());
    {
        QObject shortLived;
        QVERIFY(watch.watch(dir.path(), &shortLived, count) != 0);
    }
    watch.changed(dir.path());
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QVERIFY(watch.folders().isEmpty());
}

void TestOsFolderWatch::simulatedTreeSeesBelow()
{
    SimFolderWatch watch;
    QObject context;
    int tree = 0;
    int entries = 0;
    QVERIFY(watch.watch(
                "/apps", &context, [&tree] { ++tree; }, OsFolderWatch::Tree) != 0);
    QVERIFY(watch.watch("/apps", &context, [&entries] { ++entries; }) != 0);
    QCOMPARE(watch.folders(), (QStringList{"/apps/**", "/apps"}));
    watch.changed("/apps/wine/Programs");
    QCoreApplication::processEvents();
    QCOMPARE(tree, 1);
    QCOMPARE(entries, 0);
    watch.changed("/apps-other");
    watch.changed("/apps");
    QCoreApplication::processEvents();
    QCOMPARE(tree, 2);
    QCOMPARE(entries, 1);
}

QTEST_GUILESS_MAIN(TestOsFolderWatch)
#include "tst_osfolderwatch.moc"
