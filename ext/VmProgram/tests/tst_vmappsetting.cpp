/*
 * Checks VmAppSetting, the entry for one program, and VmGameAppInfo, which describes a game, as
 * C++ objects, through the meta-object system and from QML. Much of it is about which setters
 * announce a change and which stay silent, counted by a set of signal spies made after the object
 * is prepared. The tests that touch files work in a temporary folder. One of them also installs a
 * simulated system to map Windows drive paths to local ones.
 */
#include <vmappsetting.h>
#include <vmgameappinfo.h>

#include <osfixture.h>
#include <sim/simfolders.h>

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// A static plugin is registered only when the program names it this way. fromQml() depends on it
// to import VmProgram.
Q_IMPORT_QML_PLUGIN(VmProgramPlugin)

namespace {
// Spies on every change signal of an entry, by name.
struct Spies
{
    // Starts at methodOffset(), so signals inherited from QObject are not counted in total(). The
    // "2" in front of the signature is what the SIGNAL() macro adds, and QSignalSpy expects it
    // when given text. The map is keyed by name alone, so of two overloads only the first would
    // get a spy.
    explicit Spies(VmAppSetting *s)
    {
        const QMetaObject *mo = s->metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                spies.emplace(
                    QString::fromLatin1(m.name()),
                    std::make_unique<QSignalSpy>(s, QByteArray("2") + m.methodSignature()));
        }
    }
    // at() throws for a name that is not a signal, so a misspelt name cannot pass as a count of
    // zero.
    int count(const char *name) const { return spies.at(QString::fromLatin1(name))->count(); }
    // Lets a test require that nothing at all was emitted, or that nothing came besides the
    // signals it counted one by one.
    int total() const
    {
        int n = 0;
        for (const auto &[name, spy] : spies)
            n += spy->count();
        return n;
    }
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
};
} // namespace

class TestVmAppSetting : public QObject
{
    Q_OBJECT

private slots:
    void freshEntry();
    void signalsFollowProperties();
    void setExecutable();
    void setExecutableList();
    void icons_data();
    void icons();
    void updateAndReset();
    void checkAppExist();
    void gameAppInfo();
    void fromQml();
};

void TestVmAppSetting::freshEntry()
{
    VmAppSetting s;
    QCOMPARE(s.platform(), VmAppSetting::None);
    // The defaults are not zero: None is 6 and ModeOff is 9. Checking the plain numbers makes the
    // test fail if someone reorders an enumeration or inserts a value.
    QCOMPARE(int(s.platform()), 6);
    QCOMPARE(s.colorMode(), VmAppSetting::ModeOff);
    QCOMPARE(int(s.colorMode()), 9);
    // An entry counts as present until checkAppExist() finds otherwise.
    QVERIFY(s.appExist());
    QVERIFY(!s.hasSelected());
    QVERIFY(!s.ignoreExeFullPath());
    QCOMPARE(s.executable(), QString());

    // The constructor takes the whole list of programs, and executable() answers with the first
    // one.
    VmAppSetting full(nullptr, "KX271K", VmAppSetting::ModeFPS2, "Racer", "image://app/r",
                      {"/games/r/r.bin", "/games/r/r2.bin"}, "game");
    QCOMPARE(full.monitorModel(), QStringLiteral("KX271K"));
    QCOMPARE(full.colorMode(), VmAppSetting::ModeFPS2);
    QCOMPARE(full.executable(), QStringLiteral("/games/r/r.bin"));
    QCOMPARE(full.appType(), QStringLiteral("game"));
    QCOMPARE(full.fileName(), QString()); // only setExecutable fills it

    // Enumerations are visible to the meta-type system under their names.
    const QMetaObject &mo = VmAppSetting::staticMetaObject;
    QVERIFY(mo.indexOfEnumerator("ColorMode") >= 0);
    // keyToValue() gives -1 for an unknown name, so a renamed value fails here as well as a
    // renumbered one.
    QCOMPARE(mo.enumerator(mo.indexOfEnumerator("AppPlatform")).keyToValue("WeGame"), 5);
    QCOMPARE(mo.enumerator(mo.indexOfEnumerator("AppType")).keyToValue("Tool"), 1);
}

void TestVmAppSetting::signalsFollowProperties()
{
    // Twelve signals in property order; no property is writable from QML.
    const QMetaObject &mo = VmAppSetting::staticMetaObject;
    const char *names[] = {"monitorModel", "colorMode",         "displayName", "icon",
                           "executable",   "executableList",    "appType",     "hasSelected",
                           "appExist",     "ignoreExeFullPath", "fileName",    "platform"};
    // Property i must be announced by signal i. moc lists signals before other methods, so with
    // the inherited ones taken off, the signal's index equals the property's. A new property or
    // signal therefore has to go in at the same place in both lists, and in the names above.
    for (int i = 0; i < 12; ++i) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        QCOMPARE(p.name(), names[i]);
        QVERIFY(!p.isWritable());
        QCOMPARE(p.notifySignal().name(), QByteArray(names[i]) + "Changed");
        QCOMPARE(p.notifySignal().methodIndex() - mo.methodOffset(), i);
    }

    // Setters emit only on a real change; text compares case-sensitively.
    VmAppSetting s;
    Spies spies(&s);
    // Three calls give two signals: the second repeats the value, while the third differs only in
    // case and so counts as a change.
    s.setMonitorModel("KX271K");
    s.setMonitorModel("KX271K");
    s.setMonitorModel("kx271k");
    // ModeOff is the value the entry starts with, so only the change to ModeRTS is counted. The
    // same holds below for setAppExist(true) and for platform None.
    s.setColorMode(VmAppSetting::ModeOff);
    s.setColorMode(VmAppSetting::ModeRTS);
    s.setDisplayName("A");
    s.setIcon("i");
    s.setAppType("tool");
    s.setHasSelected(true);
    s.setAppExist(true);
    s.setIgnoreExeFullPath(true);
    s.setPlatform(VmAppSetting::None);
    s.setPlatform(VmAppSetting::WeGame);
    s.setLauncherName("launcher.bin");
    QCOMPARE(spies.count("monitorModelChanged"), 2);
    QCOMPARE(spies.count("colorModeChanged"), 1);
    QCOMPARE(spies.count("displayNameChanged"), 1);
    QCOMPARE(spies.count("iconChanged"), 1);
    QCOMPARE(spies.count("appTypeChanged"), 1);
    QCOMPARE(spies.count("hasSelectedChanged"), 1);
    QCOMPARE(spies.count("appExistChanged"), 0);
    QCOMPARE(spies.count("ignoreExeFullPathChanged"), 1);
    QCOMPARE(spies.count("platformChanged"), 1);
    // The sum of the counts above: 2 for the monitor model and 1 for each of seven others. A
    // signal from any setter not counted by name would raise it.
    QCOMPARE(spies.total(), 9); // the launcher name is silent
    QCOMPARE(s.launcherName(), QStringLiteral("launcher.bin"));
}

void TestVmAppSetting::setExecutable()
{
    VmAppSetting s;
    Spies spies(&s);
    s.setExecutable("/games/foo/foo.bin");
    QCOMPARE(s.executableList(), QStringList({"/games/foo/foo.bin"}));
    QCOMPARE(s.executable(), QStringLiteral("/games/foo/foo.bin"));
    QCOMPARE(s.fileName(), QStringLiteral("foo.bin"));
    QCOMPARE(spies.count("fileNameChanged"), 1);
    QCOMPARE(spies.count("executableChanged"), 1);
    // The list did change, from empty to one path, but setExecutable() announces only the file
    // name and the program.
    QCOMPARE(spies.count("executableListChanged"), 0);

    // Windows paths: the file name follows the last separator of either kind.
    s.setExecutable("C:\\Games\\Foo\\bar.exe");
    QCOMPARE(s.fileName(), QStringLiteral("bar.exe"));

    VmAppSetting empty;
    Spies emptySpies(&empty);
    empty.setExecutable("");
    // An empty path is stored as an element, so the list has one entry and is not empty.
    // executableChanged is emitted even though executable() reads empty before and after;
    // fileNameChanged is not, as the name stays the same.
    QCOMPARE(empty.executableList(), QStringList({""}));
    QCOMPARE(empty.executable(), QString());
    QCOMPARE(empty.fileName(), QString());
    QCOMPARE(emptySpies.count("fileNameChanged"), 0);
    QCOMPARE(emptySpies.count("executableChanged"), 1);
}

void TestVmAppSetting::setExecutableList()
{
    VmAppSetting s(nullptr, {}, VmAppSetting::ModeOff, {}, {}, {"/a/x.bin", "/a/y.bin"});
    Spies spies(&s);
    // An equal list is no change. The next call differs in one capital letter and is.
    s.setExecutableList({"/a/x.bin", "/a/y.bin"});
    QCOMPARE(spies.total(), 0);
    s.setExecutableList({"/a/X.bin", "/a/y.bin"});
    QCOMPARE(spies.count("executableListChanged"), 1);
    // Only the list is announced, although executable() now answers with the new first path. The
    // file name is left alone as well.
    QCOMPARE(spies.count("executableChanged"), 0);
    QCOMPARE(spies.count("fileNameChanged"), 0);
    QCOMPARE(s.executable(), QStringLiteral("/a/X.bin"));
}

void TestVmAppSetting::icons_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("absolute: the leading slash stays") << "/games/foo/foo.bin"
                                                       << "image://app//games/foo/foo.bin";
    QTest::newRow("blank kept readable") << "/My Games/a b.bin"
                                         << "image://app//My Games/a b.bin";
    QTest::newRow("reserved characters encoded") << "/games/a#b%c?.bin"
                                                 << "image://app//games/a%23b%25c%3F.bin";
    QTest::newRow("windows separators") << "/games\\x.bin"
                                        << "image://app//games/x.bin";
    QTest::newRow("long-path prefix") << "\\\\?\\/games/y.bin"
                                      << "image://app//games/y.bin";
    QTest::newRow("drive path") << "C:\\Games\\x.exe"
                                << "image://app/C:/Games/x.exe";
}

void TestVmAppSetting::icons()
{
    QFETCH(QString, path);
    QFETCH(QString, url);
    QCOMPARE(VmAppSetting::getIconFilepath(path), url);

    VmAppSetting s;
    QSignalSpy changed(&s, &VmAppSetting::iconChanged);
    s.setIconFile(path);
    QCOMPARE(s.icon(), url);
    // The icon of a new entry is empty already, so the empty row changes nothing and expects no
    // signal.
    QCOMPARE(changed.count(), url.isEmpty() ? 0 : 1);
    s.setIconFile(path); // the same URL again: nothing
    QCOMPARE(changed.count(), url.isEmpty() ? 0 : 1);
}

void TestVmAppSetting::updateAndReset()
{
    VmAppSetting target(nullptr, "KX241K", VmAppSetting::ModeFPS1, "Old", "old", {"/o/old.bin"},
                        "tool");
    // Fills the file name, which the constructor leaves empty, so that the checks below can show
    // it surviving both update() and reset().
    target.setExecutable("/o/old.bin");
    target.setPlatform(VmAppSetting::Steam);
    target.setHasSelected(true);
    VmAppSetting source(nullptr, "KX271K", VmAppSetting::ModeMovie, "New", "new", {"/n/new.bin"},
                        "game");
    // Made only now, so the signals of the setters above are not counted.
    Spies spies(&target);
    target.update(nullptr);
    target.update(&source);
    // update() ignores a null source, and with a real one it copies six values without a single
    // signal. Whoever shows the entry has to be told in another way.
    QCOMPARE(spies.total(), 0);
    QCOMPARE(target.monitorModel(), QStringLiteral("KX271K"));
    QCOMPARE(target.colorMode(), VmAppSetting::ModeMovie);
    QCOMPARE(target.displayName(), QStringLiteral("New"));
    QCOMPARE(target.icon(), QStringLiteral("new"));
    QCOMPARE(target.executableList(), QStringList({"/n/new.bin"}));
    QCOMPARE(target.appType(), QStringLiteral("game"));
    QCOMPARE(target.fileName(), QStringLiteral("old.bin")); // not touched
    QCOMPARE(target.platform(), VmAppSetting::Steam);
    QVERIFY(target.hasSelected());

    // Clears the same six values that update() copies, again silently. Platform and file name
    // outlast it.
    target.reset();
    QCOMPARE(spies.total(), 0);
    QCOMPARE(target.appType(), QString());
    QCOMPARE(target.monitorModel(), QString());
    QCOMPARE(target.displayName(), QString());
    QCOMPARE(target.icon(), QString());
    QVERIFY(target.executableList().isEmpty());
    QCOMPARE(target.colorMode(), VmAppSetting::ModeOff);
    QCOMPARE(target.fileName(), QStringLiteral("old.bin"));
    QCOMPARE(target.platform(), VmAppSetting::Steam);
}

void TestVmAppSetting::checkAppExist()
{
    QTemporaryDir dir;
    const QString present = dir.filePath("game.bin");
    QFile f(present);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    VmAppSetting there(nullptr, {}, VmAppSetting::ModeOff, {}, {}, {present});
    QSignalSpy thereSpy(&there, &VmAppSetting::appExistChanged);
    there.checkAppExist();
    QVERIFY(there.appExist());
    // A program that is found leaves the flag as it was and emits nothing.
    QCOMPARE(thereSpy.count(), 0);

    VmAppSetting missing(nullptr, {}, VmAppSetting::ModeOff, {}, {}, {dir.filePath("gone.bin")});
    QSignalSpy missingSpy(&missing, &VmAppSetting::appExistChanged);
    missing.checkAppExist();
    QVERIFY(!missing.appExist());
    missing.checkAppExist(); // emitted again although already false
    QCOMPARE(missingSpy.count(), 2);

    VmAppSetting none;
    QSignalSpy noneSpy(&none, &VmAppSetting::appExistChanged);
    // An entry with no program at all counts as missing.
    none.checkAppExist();
    QVERIFY(!none.appExist());
    QCOMPARE(noneSpy.count(), 1);

    // Never set back to true, even when the file appears.
    missing.setExecutableList({present});
    missing.checkAppExist();
    QVERIFY(!missing.appExist());

    // A Windows path, as the catalogue and the stored entries give it (in lower case), names
    // the program behind the drive mapping.
    OsFixture os = OsFixture::install();
    // Drive C: becomes a folder below the temporary one, so the test writes no files elsewhere and
    // everything goes when the folder is removed.
    os.world->folders().setDriveRoot(dir.filePath("drives"));
    const QString local = os.world->folders().localPath("C:/Games/Racer/Racer.exe");
    // Opening a file for writing does not create its folders, so they have to be made first.
    QVERIFY(QDir().mkpath(QFileInfo(local).path()));
    QFile program(local);
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    // The file was created as Racer.exe below Games/Racer, and the entry asks for it in lower
    // case. Finding it on a case-sensitive file system takes a lookup that ignores case.
    VmAppSetting game(nullptr, {}, VmAppSetting::ModeOff, {}, {}, {"c:/games/racer/racer.exe"});
    game.checkAppExist();
    QVERIFY(game.appExist());
    // Same folder, but no such file: the lookup must not take the folder alone for the program.
    VmAppSetting gone(nullptr, {}, VmAppSetting::ModeOff, {}, {}, {"c:/games/racer/gone.exe"});
    gone.checkAppExist();
    QVERIFY(!gone.appExist());
}

void TestVmAppSetting::gameAppInfo()
{
    VmGameAppInfo blank;
    QVERIFY(blank.executableList().isEmpty());
    QCOMPARE(blank.platform(), VmGameAppInfo::None);
    QVERIFY(!blank.ignoreExeFullPath());

    VmGameAppInfo noExe(nullptr, "Game", "icon", "", "42", "/games/g");
    // The constructor turns an empty program into an empty list, while setExecutable("") stores
    // one empty element. Code that tests the list for emptiness sees the two differently.
    QVERIFY(noExe.executableList().isEmpty());
    QCOMPARE(noExe.executable(), QString());
    noExe.setExecutable("");
    QCOMPARE(noExe.executableList(), QStringList({""}));

    VmGameAppInfo full(nullptr, "Game", "icon", "bin/g.bin", "42", "/games/g");
    QCOMPARE(full.name(), QStringLiteral("Game"));
    QCOMPARE(full.clientIcon(), QStringLiteral("icon"));
    QCOMPARE(full.executable(), QStringLiteral("bin/g.bin"));
    QCOMPARE(full.appId(), QStringLiteral("42"));
    QCOMPARE(full.installDir(), QStringLiteral("/games/g"));
    // A game's platform goes to its entry as it is.
    full.setPlatform(VmGameAppInfo::Riot);
    VmAppSetting entry;
    entry.setPlatform(full.platform());
    QCOMPARE(entry.platform(), VmAppSetting::Riot);
}

void TestVmAppSetting::fromQml()
{
    QQmlEngine engine;
    // Lets the engine look for modules in the resources built into the program.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import VmProgram 1.0\n"
                      "VmAppSetting { property int off: VmAppSetting.ModeOff;"
                      " property int wegame: VmAppSetting.WeGame }",
                      QUrl());
    // create() hands the object to the caller, and the pointer is null if the text did not
    // compile. Declared after the engine, the object is destroyed before it.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *entry = qobject_cast<VmAppSetting *>(object.get());
    QVERIFY(entry);
    QCOMPARE(object->property("off").toInt(), 9);
    // The enumeration values must reach QML under the type's name, with the same numbers as in
    // C++.
    QCOMPARE(object->property("wegame").toInt(), 5);
    QCOMPARE(object->property("appExist").toBool(), true);
    entry->setDisplayName("From C++");
    QCOMPARE(object->property("displayName").toString(), QStringLiteral("From C++"));
}

QTEST_GUILESS_MAIN(TestVmAppSetting)
#include "tst_vmappsetting.moc"
