/*
 * Tests how a device watch turns a mount table and a device folder into reports of volumes and
 * cameras coming and going. Files in a temporary folder stand in for the system's own, so a test
 * mounts, unmounts or plugs in by writing, renaming or removing files. For volumes it rewrites the
 * whole table, calls rescanMounts() and compares what the Recorder took; camera reports come by
 * themselves and are waited for. The letter checks build on each other: each step's expected mask
 * depends on the letters given out in the steps before.
 */
#include <logcapture.h>
#include <native/nativedevicewatch.h>
#include <osdevicewatch.h>
#include <sim/simdevicewatch.h>
#include <testfiles.h>
#include <testpaths.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

namespace {

QByteArray fixture(const QString &name)
{
    return TestFiles::read(TestPaths::data() + "/mountinfo/" + name);
}

// Builds one line in the mountinfo format; the part after the lone dash holds file system type,
// source and options. Every line has the same device number, 8:1, so only mount point, source and
// id tell volumes apart. The mount point goes in unescaped and so must hold no space.
QByteArray mountLine(int id, const QByteArray &source, const QByteArray &mountPoint)
{
    return QByteArray::number(id) + " 22 8:1 / " + mountPoint + " rw,relatime - vfat " + source +
           " rw\n";
}

// Bit 0 is A, so 'G' gives 1 << 6 = 64. Takes capitals only.
constexpr quint32 bit(char letter)
{
    return 1u << (letter - 'A');
}

// Changes as the watch reports them, from its own thread.
struct Recorder
{
    // Mutable so that count(), which is const, can lock it too.
    mutable std::mutex mutex;
    QList<OsDeviceWatch::Change> changes;

    std::function<void(const OsDeviceWatch::Change &)> listener()
    {
        return [this](const OsDeviceWatch::Change &c) {
            std::lock_guard lock(mutex);
            changes.append(c);
        };
    }
    // Leaves the list empty, so each step of a test sees just the changes since the last take().
    QList<OsDeviceWatch::Change> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(changes, {});
    }
    qsizetype count() const
    {
        std::lock_guard lock(mutex);
        return changes.size();
    }
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the one
// named without it.
class TestOsDeviceWatch : public QObject
{
    Q_OBJECT

private slots:
    void simSourcesReportToTheirListener();
    void volumeMountPoints_data();
    void volumeMountPoints();
    void videoNodes_data();
    void videoNodes();
    void lettersStayWithTheirMountPoints();
    void lettersRunOutAtZ();
    void camerasFromTheDeviceFolder();
    void missingSourcesAreReported();
};

void TestOsDeviceWatch::simSourcesReportToTheirListener()
{
    SimDeviceWatch devices;
    QList<OsDeviceWatch::Change> changes;
    devices.setListener([&](const OsDeviceWatch::Change &c) { changes.append(c); });
    // 0x28 is 0b101000, bits 3 and 5: letters D and F.
    devices.volumes(true, 0x28);
    devices.camera(false);
    // An empty listener disconnects, so the camera(true) that follows must not raise the count
    // above 2.
    devices.setListener({});
    devices.camera(true);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0).kind, OsDeviceWatch::Volume);
    QCOMPARE(changes.at(0).unitMask, 0x28u);
    QCOMPARE(changes.at(1).kind, OsDeviceWatch::VideoCapture);
    QVERIFY(!changes.at(1).arrival);
}

void TestOsDeviceWatch::volumeMountPoints_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("desktop") << "desktop.txt"
                             << QStringList{"/media/ada/CARD READER", "/run/media/ada/STICK",
                                            "/mnt"};
    // Network, memory and FUSE mounts, and look-alike folders, are not volumes.
    QTest::newRow("virtual and look-alikes") << "virtual.txt" << QStringList{};
    // Lines without the separator or the source are skipped; bad escapes stay as written.
    QTest::newRow("malformed") << "malformed.txt"
                               << QStringList{"/media/ada/C", "/media/ada/D\\E\tF",
                                              "/media/ada/G\\9"};
    // A mount over another counts once; a bind of a sub-folder counts at its own place.
    QTest::newRow("stacked") << "stacked.txt" << QStringList{"/media/ada/STICK", "/mnt/photos"};
}

void TestOsDeviceWatch::volumeMountPoints()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    const QByteArray table = fixture(file);
    // One row expects no volumes at all, which an empty table would also give; this keeps that row
    // from passing without its fixture.
    QVERIFY(!table.isEmpty());
    QCOMPARE(NativeDeviceWatch::volumeMountPoints(table), expected);
}

void TestOsDeviceWatch::videoNodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("video");
    QTest::newRow("video0") << "video0" << true;
    QTest::newRow("video12") << "video12" << true;
    QTest::newRow("bare") << "video" << false;
    QTest::newRow("vbi0") << "vbi0" << false;
    QTest::newRow("suffix") << "video0p" << false;
    // U+0661 is a digit to QChar::isDigit(), so the name check has to accept 0 to 9 only.
    QTest::newRow("arabic digit") << QString::fromUtf8("video\u0661") << false;
    QTest::newRow("media0") << "media0" << false;
}

void TestOsDeviceWatch::videoNodes()
{
    QFETCH(QString, name);
    QFETCH(bool, video);
    QCOMPARE(NativeDeviceWatch::isVideoNode(name), video);
}

void TestOsDeviceWatch::lettersStayWithTheirMountPoints()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath("mountinfo");
    // Replaces the whole table, so a volume left out of the text counts as unmounted. The file
    // closes when the lambda returns, which puts the text on disk before the next rescan.
    const auto writeRaw = [&](const QByteArray &text) {
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    const auto write = [&](const QByteArray &extra) { writeRaw(fixture("desktop.txt") + extra); };
    write({});
    QVERIFY(QDir(dir.path()).mkdir("dev"));
    NativeDeviceWatch watch(table, dir.filePath("dev"));
    Recorder recorder;

    // What is mounted at the start gets letters from D in table order, unreported.
    watch.setListener(recorder.listener());
    QCOMPARE(watch.driveLetter("/media/ada/CARD READER"), QChar('D'));
    QCOMPARE(watch.driveLetter("/run/media/ada/STICK"), QChar('E'));
    QCOMPARE(watch.driveLetter("/mnt"), QChar('F'));
    QCOMPARE(watch.driveLetter("/"), QChar());
    // The table is unchanged, so this rescan has nothing to report.
    watch.rescanMounts();
    QCOMPARE(recorder.count(), 0);

    // Two arrive at once: one report naming both, in order first seen.
    write(mountLine(200, "/dev/sde1", "/media/ada/NEW") +
          mountLine(201, "/dev/sdf1", "/media/ada/OTHER"));
    watch.rescanMounts();
    QList<OsDeviceWatch::Change> changes = recorder.take();
    QCOMPARE(changes.size(), 1);
    QVERIFY(changes.at(0).arrival);
    QCOMPARE(changes.at(0).kind, OsDeviceWatch::Volume);
    QCOMPARE(changes.at(0).unitMask, bit('G') | bit('H'));

    // One goes while another comes: the removal first.
    QByteArray desktopWithoutStick;
    for (const QByteArray &line : fixture("desktop.txt").split('\n')) {
        if (!line.isEmpty() && !line.contains("STICK"))
            desktopWithoutStick += line + '\n';
    }
    // Against the table before, STICK (E) and OTHER (H) are gone, NEW keeps G and THIRD is new.
    writeRaw(desktopWithoutStick + mountLine(200, "/dev/sde1", "/media/ada/NEW") +
             mountLine(202, "/dev/sdg1", "/media/ada/THIRD"));
    watch.rescanMounts();
    changes = recorder.take();
    QCOMPARE(changes.size(), 2);
    QVERIFY(!changes.at(0).arrival);
    QCOMPARE(changes.at(0).unitMask, bit('E') | bit('H'));
    QVERIFY(changes.at(1).arrival);
    QCOMPARE(changes.at(1).unitMask, bit('I'));

    // Mounted again, a volume gets its letter back, also across listeners.
    watch.setListener({});
    watch.setListener(recorder.listener());
    writeRaw(desktopWithoutStick);
    watch.rescanMounts();
    changes = recorder.take();
    QCOMPARE(changes.size(), 1);
    QVERIFY(!changes.at(0).arrival);
    QCOMPARE(changes.at(0).unitMask, bit('G') | bit('I'));
    // The full fixture brings STICK back, and OTHER is added again: both return under their old
    // letters, E and H.
    write(mountLine(201, "/dev/sdf1", "/media/ada/OTHER"));
    watch.rescanMounts();
    changes = recorder.take();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).unitMask, bit('E') | bit('H'));

    // An unreadable table changes nothing: no volume is taken for gone.
    QVERIFY(QFile::remove(table));
    {
        LogCapture log;
        watch.rescanMounts();
        QVERIFY(log.contains("[FAIL] can't read the mount table:"));
    }
    // Only OTHER is missing now, so one removal of H is due. Had the failed read counted as an
    // empty table, D, E and F would have been reported gone and then back.
    write({});
    watch.rescanMounts();
    changes = recorder.take();
    QCOMPARE(changes.size(), 1);
    QVERIFY(!changes.at(0).arrival);
    QCOMPARE(changes.at(0).unitMask, bit('H'));
}

void TestOsDeviceWatch::lettersRunOutAtZ()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath("mountinfo");
    QByteArray text;
    for (int i = 0; i < 24; ++i)
        text += mountLine(100 + i, "/dev/sdz" + QByteArray::number(i),
                          "/mnt/disk" + QByteArray::number(i));
    {
        // Starts with an empty table, so that all 24 volumes come later as arrivals in one report.
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    NativeDeviceWatch watch(table, dir.path());
    Recorder recorder;
    watch.setListener(recorder.listener());
    {
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    LogCapture log;
    watch.rescanMounts();
    const QList<OsDeviceWatch::Change> changes = recorder.take();
    QCOMPARE(changes.size(), 1);
    // D to Z is 23 letters; the 24th volume has none and is not reported.
    QCOMPARE(changes.at(0).unitMask, ((1u << 26) - 1) & ~7u);
    // The mask above sets bits 0 to 25 and clears A, B and C. With disk0 at D, disk22 is the 23rd
    // and gets Z.
    QCOMPARE(watch.driveLetter("/mnt/disk22"), QChar('Z'));
    QCOMPARE(watch.driveLetter("/mnt/disk23"), QChar());
    // Counted rather than just looked for: asking for the letter of disk23 must not log the
    // failure again.
    QCOMPARE(log.count("[FAIL] no drive letter left for the volume at \"/mnt/disk23\""), 1);
}

void TestOsDeviceWatch::camerasFromTheDeviceFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dev = dir.filePath("dev");
    QVERIFY(QDir(dir.path()).mkdir("dev"));
    const auto touch = [&](const QString &name) {
        QFile file(dev + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    touch("video0"); // there before the watch: not reported
    // The mount table is missing on purpose: cameras must be reported without it.
    NativeDeviceWatch watch(dir.filePath("no-mountinfo"), dev);
    Recorder recorder;
    {
        LogCapture log;
        watch.setListener(recorder.listener());
        QVERIFY(log.contains("[FAIL] can't watch the mount table:"));
    }

    touch("vbi0");
    touch("video");
    touch("media0");
    touch("video2");
    // Reports come from the watch's own thread, hence the wait. Of the four names just made, only
    // video2 is a camera.
    QTRY_COMPARE(recorder.count(), 1);
    touch("staging");
    // Renaming to a video name counts as an arrival, and moving video2 out of the folder below
    // counts as a removal. With video0 removed and vbi0 ignored, that makes three more changes,
    // four in all.
    QVERIFY(QFile::rename(dev + "/staging", dev + "/video3"));
    QVERIFY(QFile::remove(dev + "/video0"));
    QVERIFY(QFile::remove(dev + "/vbi0"));
    QVERIFY(QFile::rename(dev + "/video2", dir.filePath("gone")));
    QTRY_COMPARE(recorder.count(), 4);
    const QList<OsDeviceWatch::Change> changes = recorder.take();
    const QList<bool> arrivals{changes.at(0).arrival, changes.at(1).arrival, changes.at(2).arrival,
                               changes.at(3).arrival};
    QCOMPARE(arrivals, (QList<bool>{true, true, false, false}));
    for (const OsDeviceWatch::Change &c : changes) {
        QCOMPARE(c.kind, OsDeviceWatch::VideoCapture);
        QCOMPARE(c.unitMask, 0u);
    }

    // Stopped, the watch no longer looks; started again, it looks again.
    watch.setListener({});
    touch("video4");
    // video4 appeared while nobody listened, so it counts as already there; the single change
    // expected is video5.
    watch.setListener(recorder.listener());
    touch("video5");
    QTRY_COMPARE(recorder.count(), 1);
    QVERIFY(recorder.take().at(0).arrival);
}

void TestOsDeviceWatch::missingSourcesAreReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    NativeDeviceWatch watch(dir.filePath("no-mountinfo"), dir.filePath("no-dev"));
    // Set up after the watch is constructed, so both messages have to come from setListener().
    LogCapture log;
    Recorder recorder;
    watch.setListener(recorder.listener());
    QVERIFY(log.contains("[FAIL] can't read the mount table:"));
    QVERIFY(log.contains("[FAIL] can't watch the device folder:"));
    watch.setListener({});
    QCOMPARE(recorder.count(), 0);
}

QTEST_GUILESS_MAIN(TestOsDeviceWatch)
#include "tst_osdevicewatch.moc"
