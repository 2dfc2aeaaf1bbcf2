#include <native/nativestorage.h>
#include <os.h>
#include <osstorage.h>
#include <sim/simstorage.h>
#include <sim/simworld.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

class TestOsStorage : public QObject
{
    Q_OBJECT

private slots:
    void storageAnswers();
    void mountedVolumes();
};

void TestOsStorage::storageAnswers()
{
    // Natively the volume of an existing folder has some space; a missing one has none known.
    NativeStorage native;
    QVERIFY(native.bytesAvailable(QDir::tempPath()) > 0);

    SimStorage storage;
    QCOMPARE(storage.bytesAvailable("/any/where"), SimStorage::kPlenty);
    storage.setBytesAvailable(1000);
    int looks = 0;
    storage.setHook([&](const QString &) {
        if (++looks == 2)
            storage.setBytesAvailable(5000); // freed between the first and the second look
    });
    QCOMPARE(storage.bytesAvailable("/a"), qint64(1000));
    QCOMPARE(storage.bytesAvailable("/b"), qint64(5000));
    QCOMPARE(storage.queries(), QStringList({"/any/where", "/a", "/b"}));

    // The simulated world brings its volume, and installing the world installs it.
    auto world = std::make_shared<SimWorld>();
    Os::installWorld(world);
    world->storage().setBytesAvailable(42);
    QCOMPARE(Os::storage().bytesAvailable("/x"), qint64(42));
}

void TestOsStorage::mountedVolumes()
{
    // This machine's mount table: its root is mounted and ready, and every volume's root is
    // a folder (the names the table escapes, such as spaces, come back as they are).
    const QList<OsStorage::Volume> volumes = NativeStorage().mountedVolumes();
    const auto root = std::find_if(volumes.cbegin(), volumes.cend(),
                                   [](const OsStorage::Volume &v) { return v.rootPath == "/"; });
    QVERIFY(root != volumes.cend());
    QVERIFY(root->valid && root->ready);
    for (const OsStorage::Volume &volume : volumes)
        QVERIFY2(QFileInfo(volume.rootPath).isDir(), qPrintable(volume.rootPath));

    // Simulated: "/" alone until the test names the mounts.
    SimStorage storage;
    QCOMPARE(storage.mountedVolumes(), QList<OsStorage::Volume>{{"/"}});
    const QList<OsStorage::Volume> mounts{{"/"}, {"/media/player/CARD", true, false, false}};
    storage.setMountedVolumes(mounts);
    QCOMPARE(storage.mountedVolumes(), mounts);
}

QTEST_GUILESS_MAIN(TestOsStorage)
#include "tst_osstorage.moc"
