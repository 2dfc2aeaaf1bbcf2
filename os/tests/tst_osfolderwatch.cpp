#include <native/nativefolderwatch.h>
#include <os.h>
#include <osfixture.h>
#include <sim/simfolderwatch.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

// Folder watches: the native one on real folders (inotify through Qt), the simulated one as
// tests drive it.
class TestOsFolderWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void nativeSeesEntriesComeAndGo();
    void nativeRefusesWhatItCannotWatch();
    void nativeStopsAtUnwatchAndWithItsContext();
    void simulatedReportsQueuedAndFolded();
    void simulatedRefusesAndStops();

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
    QVERIFY(touch(dir.filePath("file")));
    NativeFolderWatch watch;
    QObject context;
    const auto nothing = [] {};
    QCOMPARE(watch.watch(dir.filePath("missing"), &context, nothing), quint64(0));
    QCOMPARE(watch.watch(dir.filePath("file"), &context, nothing), quint64(0));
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
    // As natively: only a folder that is there.
    QCOMPARE(watch.watch(dir.filePath("missing"), &context, count), quint64(0));
    QCOMPARE(watch.watch(dir.path(), nullptr, count), quint64(0));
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

QTEST_GUILESS_MAIN(TestOsFolderWatch)
#include "tst_osfolderwatch.moc"
