#include <osfixture.h>
#include <testfiles.h>

#include <sim/simfileops.h>
#include <sim/simstorage.h>
#include <xcorecontext.h>
#include <xenvironment.h>
#include <xs.h>

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestXCoreContextFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void textHelpers_data();
    void textHelpers();
    void urlHelpers_data();
    void urlHelpers();
    void parseAndQuery_data();
    void parseAndQuery();
    void fileOperations();
    void listing();
    void lastModifiedFile();
    void lastModifiedTie();
    void mountedVolumes();
    void names();

private:
    OsFixture m_os;
};

void TestXCoreContextFiles::initTestCase()
{
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
}

void TestXCoreContextFiles::init()
{
    m_os = OsFixture::install();
}

void TestXCoreContextFiles::textHelpers_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    QTest::newRow("path decoded") << "urlPath"
                                  << "https://example.invalid/a%20b/c%23d?q=1#f"
                                  << "/a b/c#d";
    QTest::newRow("parent path") << "urlParentPath"
                                 << "file:///home/user/games/x.mccs"
                                 << "/home/user/games";
    QTest::newRow("parent path of top file") << "urlParentPath"
                                             << "file:///x"
                                             << "";
    QTest::newRow("parent path without slash") << "urlParentPath"
                                               << "x.mccs"
                                               << "/";
    QTest::newRow("parent name") << "urlParentName"
                                 << "file:///home/user/games/x.mccs"
                                 << "games";
    QTest::newRow("parent name decoded") << "urlParentName"
                                         << "file:///srv/my%20games/x.mccs"
                                         << "my games";
    QTest::newRow("parent name without slash") << "urlParentName"
                                               << "x.mccs"
                                               << "";
    QTest::newRow("file name") << "urlFileName"
                               << "file:///tmp/a/archive.tar.gz"
                               << "archive.tar.gz";
    QTest::newRow("file name decoded") << "urlFileName"
                                       << "file:///tmp/a/my%20shot.png"
                                       << "my shot.png";
    QTest::newRow("base name") << "urlBaseName"
                               << "file:///tmp/a/archive.tar.gz"
                               << "archive.tar";
    QTest::newRow("base name of hidden file") << "urlBaseName"
                                              << "file:///tmp/a/.profile"
                                              << ".profile";
    QTest::newRow("base name without dot") << "urlBaseName"
                                           << "file:///tmp/a/README"
                                           << "README";
    QTest::newRow("suffix") << "urlFileSuffix"
                            << "file:///tmp/a/archive.tar.gz"
                            << "gz";
    QTest::newRow("suffix of name without dot") << "urlFileSuffix"
                                                << "file:///tmp/a/README"
                                                << "README";
    QTest::newRow("scheme") << "urlScheme"
                            << "qrc:/qml/main.qml"
                            << "qrc";
    QTest::newRow("local file") << "urlToLocalFile"
                                << "file:///tmp/a/b.txt"
                                << "/tmp/a/b.txt";
    QTest::newRow("local file, native separators") << "urlToNativeFile"
                                                   << "file:///tmp/a/b.txt"
                                                   << "/tmp/a/b.txt";
    QTest::newRow("web URL as local file") << "urlToLocalFile"
                                           << "https://example.invalid/a?b=1"
                                           << "https://example.invalid/a?b=1";
    QTest::newRow("volume of web URL") << "urlVolumeName"
                                       << "https://example.invalid/a"
                                       << "example.invalid";
    QTest::newRow("mime type png") << "urlMimeType"
                                   << "file:///tmp/a/shot.png"
                                   << "image/png";
    QTest::newRow("mime type text") << "urlMimeType"
                                    << "file:///tmp/a/notes.txt"
                                    << "text/plain";
}

void TestXCoreContextFiles::textHelpers()
{
    QFETCH(QString, op);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    XCoreContext context;
    const QUrl u(url);
    QString actual;
    if (op == "urlPath")
        actual = context.urlPath(u);
    else if (op == "urlParentPath")
        actual = context.urlParentPath(u);
    else if (op == "urlParentName")
        actual = context.urlParentName(u);
    else if (op == "urlFileName")
        actual = context.urlFileName(u);
    else if (op == "urlBaseName")
        actual = context.urlFileName(u, false);
    else if (op == "urlFileSuffix")
        actual = context.urlFileSuffix(u);
    else if (op == "urlScheme")
        actual = context.urlScheme(u);
    else if (op == "urlToLocalFile")
        actual = context.urlToLocalFile(u);
    else if (op == "urlToNativeFile")
        actual = context.urlToLocalFile(u, true);
    else if (op == "urlVolumeName")
        actual = context.urlVolumeName(u);
    else if (op == "urlMimeType")
        actual = context.urlMimeType(u);
    else
        QFAIL("unknown operation");
    QCOMPARE(actual, expected);
}

void TestXCoreContextFiles::urlHelpers_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("expected");

    QTest::newRow("from local file") << "urlFromLocalFile" << QUrl() << "/tmp/a b/#1.png"
                                     << QUrl::fromLocalFile("/tmp/a b/#1.png");
    QTest::newRow("from user input, host")
        << "urlFromUserInput" << QUrl() << "example.invalid/x" << QUrl("http://example.invalid/x");
    QTest::newRow("from user input, path")
        << "urlFromUserInput" << QUrl() << "/tmp/a.txt" << QUrl("file:///tmp/a.txt");
    QTest::newRow("resolved, number sign stays in the file name")
        << "urlResolved" << QUrl("file:///tmp/a/") << "x#1.png"
        << QUrl::fromLocalFile("/tmp/a/x#1.png");
    QTest::newRow("resolved, percent stays in the file name")
        << "urlResolved" << QUrl("file:///tmp/a/b.txt") << "50%.png"
        << QUrl::fromLocalFile("/tmp/a/50%.png");
    QTest::newRow("resolved, web URL keeps URL syntax")
        << "urlResolved" << QUrl("https://example.invalid/a/b") << "c?d=1#e"
        << QUrl("https://example.invalid/a/c?d=1#e");
    QTest::newRow("resolved, absolute URL")
        << "urlResolved" << QUrl("file:///tmp/a/") << "https://example.invalid/x"
        << QUrl("https://example.invalid/x");
    QTest::newRow("adjusted") << "urlAdjusted" << QUrl("https://example.invalid/a?b=1#c") << ""
                              << QUrl("https://example.invalid/a");
    QTest::newRow("adjusted, query kept")
        << "urlAdjustedKeepQuery" << QUrl("https://example.invalid/a?b=1#c") << ""
        << QUrl("https://example.invalid/a?b=1");
    QTest::newRow("folder of file")
        << "urlFolder" << QUrl("file:///tmp/a/b.txt?q#f") << "" << QUrl("file:///tmp/a/");
    QTest::newRow("folder of folder")
        << "urlFolder" << QUrl("file:///tmp/a/") << "" << QUrl("file:///tmp/a/");
    QTest::newRow("folder taken as folder")
        << "urlFolderDir" << QUrl("file:///tmp/a") << "" << QUrl("file:///tmp/a/");
    QTest::newRow("folder resolved without trailing slash")
        << "urlFolderResolved" << QUrl("file:///opt/app") << "SettingFiles"
        << QUrl("file:///opt/app/SettingFiles");
    QTest::newRow("folder resolved with trailing slash")
        << "urlFolderResolved" << QUrl("file:///opt/app/") << "Setting Files/a#1.mccs"
        << QUrl::fromLocalFile("/opt/app/Setting Files/a#1.mccs");
}

void TestXCoreContextFiles::urlHelpers()
{
    QFETCH(QString, op);
    QFETCH(QUrl, url);
    QFETCH(QString, text);
    QFETCH(QUrl, expected);
    XCoreContext context;
    QUrl actual;
    if (op == "urlFromLocalFile")
        actual = context.urlFromLocalFile(text);
    else if (op == "urlFromUserInput")
        actual = context.urlFromUserInput(text);
    else if (op == "urlResolved")
        actual = context.urlResolved(url, text);
    else if (op == "urlAdjusted")
        actual = context.urlAdjusted(url);
    else if (op == "urlAdjustedKeepQuery")
        actual = context.urlAdjusted(url, false, true);
    else if (op == "urlFolder")
        actual = context.urlFolder(url);
    else if (op == "urlFolderDir")
        actual = context.urlFolder(url, true);
    else if (op == "urlFolderResolved")
        actual = context.urlFolderResolved(url, text);
    else
        QFAIL("unknown operation");
    QCOMPARE(actual, expected);
    if (expected.isLocalFile())
        QCOMPARE(actual.toLocalFile(), expected.toLocalFile());
}

void TestXCoreContextFiles::parseAndQuery_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap query{{"dup", "second"}, {"k", "a b"}};
    QTest::newRow("every part")
        << QUrl("https://us%20er:p%40ss@example.invalid:8080/a%20b/c?k=a%20b&dup=first&dup=second"
                "#frag")
        << QVariantMap{{"scheme", "https"},  {"host", "example.invalid"},
                       {"port", 8080},       {"username", "us er"},
                       {"password", "p@ss"}, {"path", "/a b/c"},
                       {"fragment", "frag"}, {"query", query}};
    QTest::newRow("local file") << QUrl("file:///tmp/x.txt")
                                << QVariantMap{{"scheme", "file"}, {"path", "/tmp/x.txt"}};
    QTest::newRow("empty query") << QUrl("https://example.invalid?")
                                 << QVariantMap{{"scheme", "https"},
                                                {"host", "example.invalid"},
                                                {"path", ""},
                                                {"query", QVariantMap()}};
    QTest::newRow("nothing") << QUrl() << QVariantMap{{"path", ""}};
}

void TestXCoreContextFiles::parseAndQuery()
{
    QFETCH(QUrl, url);
    QFETCH(QVariantMap, expected);
    XCoreContext context;
    const QVariantMap parts = context.urlParse(url);
    QCOMPARE(parts, expected);
    if (parts.contains("port"))
        QCOMPARE(parts.value("port").typeId(), QMetaType::Int);
    QCOMPARE(context.urlQuery(url), expected.value("query").toMap());
}

void TestXCoreContextFiles::fileOperations()
{
    XCoreContext context;
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt");
    const QString b = dir.filePath("b.txt");
    QVERIFY(TestFiles::write(a, "gr\xc3\xbcn\n"));
    const QUrl aUrl = QUrl::fromLocalFile(a);
    const QUrl bUrl = QUrl::fromLocalFile(b);
    const QUrl web("https://example.invalid/a.txt");
    const QUrl resource("qrc:/nowhere/a.txt");

    QCOMPARE(context.urlFileSize(aUrl), 6);
    QCOMPARE(context.urlFileSize(bUrl), 0);
    QCOMPARE(context.urlFileSize(web), -1);
    QVERIFY(context.urlFileExists(aUrl));
    QVERIFY(!context.urlFileExists(bUrl));
    QVERIFY(!context.urlFileExists(web));
    QCOMPARE(context.urlFileContent(aUrl), QString::fromUtf8("gr\xc3\xbcn\n"));
    QCOMPARE(context.urlFileContent(bUrl), QString());
    QCOMPARE(context.urlFileContent(web), QString());

    QVERIFY(context.urlFileCopy(aUrl, bUrl));
    QCOMPARE(context.urlFileContent(bUrl), context.urlFileContent(aUrl));
    QVERIFY2(!context.urlFileCopy(aUrl, bUrl), "an existing target is not replaced");
    QVERIFY(!context.urlFileCopy(web, QUrl::fromLocalFile(dir.filePath("c.txt"))));
    QVERIFY(!QFile::exists(dir.filePath("c.txt")));

    SimFileOps &ops = m_os.world->fileOps();
    const QUrl cUrl = QUrl::fromLocalFile(dir.filePath("c.txt"));
    QVERIFY(!context.urlFileRename(bUrl, web));
    QVERIFY(!context.urlFileRename(web, cUrl));
    QCOMPARE(ops.attempts(SimFileOps::Rename), 0);
    ops.fail(SimFileOps::Rename, "*/b.txt", 1);
    QVERIFY(!context.urlFileRename(bUrl, cUrl));
    QVERIFY(QFile::exists(b));
    QVERIFY(context.urlFileRename(bUrl, cUrl));
    QVERIFY(!QFile::exists(b));
    QVERIFY(QFile::exists(dir.filePath("c.txt")));

    // A web URL names no file; a resource path is tried and cannot be removed.
    QVERIFY(!context.urlFileDelete(web));
    QCOMPARE(ops.attempts(SimFileOps::Remove), 0);
    QVERIFY(!context.urlFileDelete(resource));
    QCOMPARE(ops.attempts(SimFileOps::Remove), 1);
    ops.fail(SimFileOps::Remove, "*/c.txt", 1);
    QVERIFY(!context.urlFileDelete(cUrl));
    QVERIFY(context.urlFileDelete(cUrl));
    QVERIFY(!QFile::exists(dir.filePath("c.txt")));
    QVERIFY(!context.urlFileDelete(cUrl));
}

void TestXCoreContextFiles::listing()
{
    XCoreContext context;
    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("a.mccs"), "a"));
    QVERIFY(TestFiles::write(dir.filePath("b.mccs"), "b"));
    QVERIFY(TestFiles::write(dir.filePath("c.txt"), "c"));
    QVERIFY(QDir(dir.path()).mkpath("sub.mccs"));
    QVERIFY(QDir(dir.path()).mkpath("other"));
    QVERIFY(TestFiles::write(dir.filePath("other/d.mccs"), "d"));
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    auto url = [&](const QString &name) {
        return QUrl::fromLocalFile(dir.filePath(name)).toString();
    };

    QStringList files = context.listFiles(folder, {"*.mccs"});
    files.sort();
    QCOMPARE(files, (QStringList{url("a.mccs"), url("b.mccs")}));
    files = context.listFiles(folder, {});
    files.sort();
    QCOMPARE(files, (QStringList{url("a.mccs"), url("b.mccs"), url("c.txt")}));

    QStringList dirs = context.listDirs(folder, {"*.mccs"});
    QCOMPARE(dirs, QStringList{url("sub.mccs")});
    // Without a filter nothing leaves out "." and "..".
    dirs = context.listDirs(folder, {});
    dirs.sort();
    QCOMPARE(dirs, (QStringList{url("."), url(".."), url("other"), url("sub.mccs")}));

    QCOMPARE(context.listFiles(QUrl::fromLocalFile(dir.filePath("missing")), {}), QStringList());
    // Only local folders are listed, never the working folder for a URL without a path.
    QCOMPARE(context.listFiles(QUrl("https://example.invalid/"), {}), QStringList());
    QCOMPARE(context.listDirs(QUrl(), {}), QStringList());
}

void TestXCoreContextFiles::lastModifiedFile()
{
    XCoreContext context;
    QTemporaryDir dir;
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    QVERIFY(TestFiles::write(dir.filePath("old.mccs"), "o", {}, base));
    QVERIFY(TestFiles::write(dir.filePath("new.mccs"), "n", {}, base.addSecs(60)));
    QVERIFY(TestFiles::write(dir.filePath("newest.txt"), "t", {}, base.addSecs(120)));
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    QVERIFY(TestFiles::write(dir.filePath("sub/deep.mccs"), "d", {}, base.addSecs(600)));
    const QUrl folder = QUrl::fromLocalFile(dir.path());

    QCOMPARE(context.lastModifiedFile(folder, {"*.mccs"}),
             QUrl::fromLocalFile(dir.filePath("new.mccs")));
    QCOMPARE(context.lastModifiedFile(folder, {}), QUrl::fromLocalFile(dir.filePath("newest.txt")));
    QCOMPARE(context.lastModifiedFile(folder, {"*.png"}), QUrl());
    QCOMPARE(context.lastModifiedFile(QUrl("https://example.invalid/"), {}), QUrl());
}

void TestXCoreContextFiles::lastModifiedTie()
{
    XCoreContext context;
    QTemporaryDir dir;
    const QDateTime time = QDateTime::currentDateTime().addDays(-2);
    const QStringList names{"one.mccs", "two.mccs", "three.mccs"};
    for (const QString &name : names)
        QVERIFY(TestFiles::write(dir.filePath(name), name.toUtf8(), {}, time));
    QDirIterator it(dir.path(), {"*.mccs"}, QDir::Files);
    QVERIFY(it.hasNext());
    const QString first = it.next();
    QCOMPARE(context.lastModifiedFile(QUrl::fromLocalFile(dir.path()), {"*.mccs"}),
             QUrl::fromLocalFile(first));
}

void TestXCoreContextFiles::mountedVolumes()
{
    // A machine's mounts in its mount table's order: the system, a disc (read-only), an empty
    // card reader (not ready), a stick, a mount that cannot be read, the homes.
    m_os.world->storage().setMountedVolumes({
        {"/"},
        {"/media/player/DISC", true, true, true},
        {"/media/player/CARD", true, false, false},
        {"/run/media/player/STICK 8GB"},
        {"/mnt/gone", false, false, false},
        {"/home"},
    });
    XCoreContext context;
    QCOMPARE(context.mountedVolumes(),
             (QList<QUrl>{QUrl("file:///"), QUrl("file:///run/media/player/STICK%208GB"),
                          QUrl("file:///home")}));
}

void TestXCoreContextFiles::names()
{
    XCoreContext context;
    static const QRegularExpression uuid(
        "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    QVERIFY(uuid.match(context.makeUuid()).hasMatch());
    QVERIFY(context.makeUuid() != context.makeUuid());
    QVERIFY(!context.makeUniqueName().isEmpty());
    QVERIFY(context.makeUniqueName() != context.makeUniqueName());
    QVERIFY(context.makeUniqueName(false).size() < context.makeUniqueName(true).size());
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestXCoreContextFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xcorecontextfiles.moc"
