/*
 * Checks the zip classes against independent tools: archives written here are read by Python's
 * zipfile and by unzip, and archives written by Python are read here. Other tests cover the
 * encoding of names, copying entries to a folder, names that would lead out of it, damaged data
 * and archives held in a buffer. Archives on disk share one temporary folder for the whole run, so
 * their file names have to differ between tests.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <osfixture.h>

#include <karchivedirectory.h>
#include <karchivefile.h>
#include <kzip.h>

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs python3 with a script and returns its standard output.
QByteArray python(const QString &script, const QStringList &args = {})
{
    // Only standard output comes back. A script that fails shows up through the checks on its
    // output or on the file it should have written.
    return ChildProcess::python(script, args).out;
}

QByteArray pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    // The cast keeps the low eight bits: i = 2 gives 262, stored as 6. The shifted term changes
    // every 512 bytes, so i = 512 gives 1 where i = 0 gives 0, and the data does not simply repeat
    // every 256 bytes.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131) ^ (i >> 9));
    return data;
}

} // namespace

class TestKArchive : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and gives it a newly installed simulated system, while m_dir
    // lives on across all of them.
    void init() { m_os = OsFixture::install(); }
    void nameEncoding_data();
    void nameEncoding();
    void writtenZipReadByPython();
    void readsWhatPythonWrote();
    void copyTo();
    void copyToRefusesNamesOutsideTheFolder();
    void corruptEntryLeavesNoFile();
    void deviceArchives();

private:
    OsFixture m_os;
    QTemporaryDir m_dir;
};

void TestKArchive::nameEncoding_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::newRow("UTF-8") << "UTF-8"
                           << "utf8";
    QTest::newRow("utf-8") << "utf-8"
                           << "utf8";
    QTest::newRow("UTF8") << "UTF8"
                          << "utf8";
    // Lower case is applied but the underscore stays, so this spelling is not taken for UTF-8 and
    // goes to the local encoding branch of the test.
    QTest::newRow("underscore kept") << "UTF_8"
                                     << "utf_8";
    // Hyphens are dropped and letters lowered: "ISO-8859-1" becomes "iso88591".
    QTest::newRow("latin") << "ISO-8859-1"
                           << "iso88591";
}

void TestKArchive::nameEncoding()
{
    QFETCH(QString, given);
    QFETCH(QString, stored);
    KZip zip(m_dir.filePath("x.zip"));
    QCOMPARE(zip.nameEncoding(), QStringLiteral("utf8")); // every archive starts with UTF-8
    zip.setNameEncoding(given);
    QCOMPARE(zip.nameEncoding(), stored);
    const QString name = QString::fromUtf8("Prüfung-日志.log");
    // Any stored name other than "utf8" makes encodeName use the local 8-bit encoding, whichever
    // encoding was named.
    if (stored == QLatin1String("utf8"))
        QCOMPARE(zip.encodeName(name), name.toUtf8());
    else
        QCOMPARE(zip.encodeName(name), name.toLocal8Bit());
    // For the local encoding the round trip needs a locale that can represent both the umlaut and
    // the Chinese characters.
    QCOMPARE(zip.decodeName(zip.encodeName(name)), name);
}

void TestKArchive::writtenZipReadByPython()
{
    const QString path = m_dir.filePath("logs.zip");
    const QString unicodeName = QString::fromUtf8("Arcwell-Größe-2026-12-15.log");
    {
        // The scope ends the writer before Python opens the same path.
        KZip zip(path);
        QVERIFY(zip.open(QIODevice::WriteOnly));
        QVERIFY(zip.writeFile("Arcwell-2026-12-14.log", "line one\nline two\n"));
        QVERIFY(zip.writeFile(unicodeName, "umlaut"));
        // The mode is octal and includes the file type: 0100000 for a regular file plus 0755.
        QVERIFY(zip.writeFile("run.sh", "#!/bin/sh\n", 0100755));
        QVERIFY(zip.writeFile("empty.log", QByteArray()));
        // An entry without a name is refused, yet the archive still closes well and holds just the
        // four entries before it.
        QVERIFY(!zip.writeFile("", "no name"));
        QVERIFY(zip.close());
    }
    // Each entry prints as four fields split by spaces: name, UTF-8 flag, Unix mode and content.
    // Hex keeps spaces and line breaks in names and data from splitting a field, and the leading x
    // keeps the last field present for an empty entry.
    const QByteArray out = python("import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "for i in z.infolist():\n"
                                  "    print(i.filename.encode('utf-8').hex(), i.flag_bits & "
                                  "0x800, oct(i.external_attr >> 16),"
                                  " 'x' + z.read(i).hex())\n",
                                  {path});
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QMap<QString, QList<QByteArray>> byName;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        // The name becomes the key, so in the remaining list 0 is the flag, 1 the mode and 2 the
        // content.
        byName.insert(QString::fromUtf8(QByteArray::fromHex(f.at(0))), f.mid(1));
    }
    QCOMPARE(QByteArray::fromHex(byName.value("Arcwell-2026-12-14.log").at(2).mid(1)),
             QByteArray("line one\nline two\n"));
    // The non-ASCII name is stored as UTF-8; libzip marks it with the UTF-8 flag.
    QVERIFY(byName.contains(unicodeName));
    // 2048 is 0x800, the bit the script masks out; a plain ASCII name is stored without it.
    QCOMPARE(byName.value(unicodeName).at(0), QByteArray("2048"));
    QCOMPARE(byName.value("Arcwell-2026-12-14.log").at(0), QByteArray("0"));
    QCOMPARE(byName.value("run.sh").at(1), QByteArray("0o100755"));
    // The bare x means the entry was read and had no bytes.
    QCOMPARE(byName.value("empty.log").at(2), QByteArray("x"));

    const ChildProcess::Result unzip = ChildProcess::run("unzip", {"-l", path});
    QVERIFY(unzip.finished);
    QVERIFY(unzip.out.contains("Arcwell-2026-12-14.log"));
}

void TestKArchive::readsWhatPythonWrote()
{
    const QString path = m_dir.filePath("py.zip");
    python("import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
           "    z.writestr('top.txt', 'top')\n"
           "    z.writestr('folder/inner.txt', 'inner')\n"
           "    z.writestr('folder/deeper/x.bin', bytes(range(256)))\n"
           "    z.writestr('Gr\\u00fc\\u00dfe.txt', 'gruss')\n",
           {path});
    KZip zip(path);
    QVERIFY(zip.open(QIODevice::ReadOnly));
    const KArchiveDirectory *root = zip.directory();
    QVERIFY(root->entries().contains("top.txt"));
    QVERIFY(root->entry("folder")->isDirectory());
    const KArchiveFile *inner = root->file("folder/inner.txt");
    QVERIFY(inner);
    QCOMPARE(inner->size(), 5);
    QVERIFY(root->file(QString::fromUtf8("Grüße.txt")));
    // file returns null for a folder, although entry finds the same name.
    QVERIFY(!root->file("folder"));
    QVERIFY(!root->entry("missing/x"));
    // Only the last part of the path is used for the copy: x.bin lands directly in the folder,
    // without folder/deeper.
    QVERIFY(root->file("folder/deeper/x.bin")->copyTo(m_dir.path()));
    QFile copied(m_dir.filePath("x.bin"));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll().size(), 256);
}

void TestKArchive::copyTo()
{
    const QString path = m_dir.filePath("copy.zip");
    const QByteArray big = pattern(2 * 1024 * 1024 + 512 * 1024); // three chunks: 1, 1, 0.5 MiB
    {
        KZip zip(path);
        QVERIFY(zip.open(QIODevice::WriteOnly));
        QVERIFY(zip.writeFile("big.bin", big));
        QVERIFY(zip.writeFile("empty.txt", {}));
        // Mode 0751 sets the execute bit for owner, group and others, which the copy has to carry
        // over.
        QVERIFY(zip.writeFile("tool", "#!/bin/sh\n", 0100751));
        QVERIFY(zip.close());
    }
    KZip zip(path);
    QVERIFY(zip.open(QIODevice::ReadOnly));
    QTemporaryDir out;
    QVERIFY(zip.directory()->file("big.bin")->copyTo(out.path()));
    QFile bigFile(out.filePath("big.bin"));
    QVERIFY(bigFile.open(QIODevice::ReadOnly));
    QCOMPARE(bigFile.readAll(), big);

    QVERIFY(zip.directory()->file("empty.txt")->copyTo(out.path()));
    QCOMPARE(QFileInfo(out.filePath("empty.txt")).size(), 0);

    QVERIFY(zip.directory()->file("tool")->copyTo(out.path()));
    const QFileDevice::Permissions perms = QFile::permissions(out.filePath("tool"));
    QVERIFY(perms & QFileDevice::ExeOwner);
    QVERIFY(perms & QFileDevice::ExeGroup);
    QVERIFY(perms & QFileDevice::ExeOther);
    // An entry written without a mode must not come out executable.
    QVERIFY(!(QFile::permissions(out.filePath("empty.txt")) & QFileDevice::ExeOwner));

    // A folder that does not exist: the file cannot be opened.
    QVERIFY(!zip.directory()->file("empty.txt")->copyTo(out.filePath("missing")));
}

void TestKArchive::copyToRefusesNamesOutsideTheFolder()
{
    const QString path = m_dir.filePath("evil.zip");
    python("import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
           "    z.writestr('..', 'dots')\n"
           "    z.writestr('..\\\\up.txt', 'backslash')\n"
           "    z.writestr('sub/../../escape.txt', 'nested')\n",
           {path});
    KZip zip(path);
    QVERIFY(zip.open(QIODevice::ReadOnly));
    QTemporaryDir out;
    LogCapture log;
    const KArchiveFile *dots = zip.directory()->file("..");
    const KArchiveFile *backslash = zip.directory()->file("..\\up.txt");
    // Both entries can be looked up, so the refusal below comes from copyTo and not from a failed
    // search.
    QVERIFY(dots && backslash);
    QVERIFY(!dots->copyTo(out.path()));
    QVERIFY(!backslash->copyTo(out.path()));
    QVERIFY(log.contains("refusing entry name outside the folder"));
    // "sub/../../escape.txt" is a file named escape.txt inside folders named "..": copying
    // it writes into the destination, never above it.
    const KArchiveFile *nested = zip.directory()->file("sub/../../escape.txt");
    QVERIFY(nested);
    QVERIFY(nested->copyTo(out.path()));
    QVERIFY(QFile::exists(out.filePath("escape.txt")));
    // This looks in the folder above the destination, where following the stored path could have
    // put the file.
    QVERIFY(!QFile::exists(QFileInfo(out.path()).dir().filePath("escape.txt")));
}

void TestKArchive::corruptEntryLeavesNoFile()
{
    const QString path = m_dir.filePath("corrupt.zip");
    // Random bytes hardly compress, so the archive stays near 300000 bytes and a third of the way
    // in, about 100000, lies within the entry's data.
    QByteArray data(300000, Qt::Uninitialized);
    for (char &c : data)
        c = char(QRandomGenerator::global()->generate());
    {
        KZip zip(path);
        QVERIFY(zip.open(QIODevice::WriteOnly));
        QVERIFY(zip.writeFile("data.bin", data));
        QVERIFY(zip.close());
    }
    // Damage the compressed data in the middle of the entry.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Inverting 64 bytes changes each of them for certain and keeps the file's length, so the
    // archive's directory stays readable and open still succeeds.
    for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
        bytes[i] = char(~bytes[i]);
    f.seek(0);
    f.write(bytes);
    f.close();

    KZip zip(path);
    QVERIFY(zip.open(QIODevice::ReadOnly));
    QTemporaryDir out;
    LogCapture log;
    QVERIFY(!zip.directory()->file("data.bin")->copyTo(out.path()));
    // The copy fails partway through the data, and what was written up to then must not be left
    // behind.
    QVERIFY(!QFile::exists(out.filePath("data.bin")));
    QVERIFY(log.contains("can't read input data:"));
    QVERIFY(log.contains("expect size:"));
}

void TestKArchive::deviceArchives()
{
    QBuffer buffer;
    {
        KZip zip(&buffer);
        QCOMPARE(zip.nameEncoding(), QStringLiteral("utf8"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        QVERIFY(zip.writeFile("a.txt", "alpha"));
        QVERIFY(zip.close());
    }
    // Zip records begin with these two letters, which shows that closing the archive wrote it into
    // the buffer.
    QVERIFY(buffer.data().startsWith("PK"));
    // The reader gets the buffer closed and has to open it by itself.
    buffer.close();
    KZip reader(&buffer);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    const KArchiveFile *a = reader.directory()->file("a.txt");
    QVERIFY(a);
    // The caller owns the device that createDevice returns.
    std::unique_ptr<QIODevice> dev(a->createDevice());
    QVERIFY(dev);
    QCOMPARE(dev->readAll(), QByteArray("alpha"));

    // A failed open must be reported as false both for data that is no archive and for a path that
    // does not exist.
    QBuffer garbage;
    garbage.setData("not a zip");
    KZip bad(&garbage);
    QVERIFY(!bad.open(QIODevice::ReadOnly));
    QVERIFY(!KZip(m_dir.filePath("none.zip")).open(QIODevice::ReadOnly));
}

// The tests need an event loop but no display, so the main function without a GUI is enough.
QTEST_GUILESS_MAIN(TestKArchive)
#include "tst_karchive.moc"
