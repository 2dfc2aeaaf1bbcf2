/*
 * Checks the operating-system layer on two sides: the native classes against the Linux system the
 * run is on, and the simulated ones against the behaviour their users build on. Command lines go
 * through OsCommandLine into autostart desktop files, which are read back by the provider and by a
 * separate Python reader. Work done in other processes or threads is awaited by polling a file, a
 * thread count or a callback counter. The slots share process-wide state: the objects set in Os,
 * XDG_CONFIG_HOME and the SIGTRAP handler. The variable is put back after use, and the signal is
 * set to its default.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <native/nativeautostartrunprovider.h>
#include <native/nativeclockwatch.h>
#include <native/nativeconnectivity.h>
#include <native/nativenetworkinterfaces.h>
#include <native/nativeprocesscontrol.h>
#include <native/nativeregistry.h>
#include <os.h>
#include <osclockwatch.h>
#include <oscommandline.h>
#include <osconnectivity.h>
#include <osdesktopentry.h>
#include <osdevicewatch.h>
#include <osdisplaysettings.h>
#include <osnetworkinterfaces.h>
#include <osprocesscontrol.h>
#include <sim/manualclock.h>
#include <sim/simclockwatch.h>
#include <sim/simconnectivity.h>
#include <sim/simdevicewatch.h>
#include <sim/simdisplaysettings.h>
#include <sim/simmonitorbus.h>
#include <sim/simnetworkinterfaces.h>
#include <sim/simprocesscontrol.h>
#include <sim/simworld.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>

#include <unistd.h>

namespace {

// The threads of this process with that name.
int threadsNamed(const QByteArray &name)
{
    // The kernel shows each thread of the process as a folder named by its id, so matching the
    // comm file in each folder counts threads no matter which code started them.
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // The file ends in a line break, hence the trim. A thread that ends between the listing
        // and this open is simply not counted. The kernel keeps at most 15 characters of a
        // thread's name, so a longer one would never match here.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

// The short spelling of the current user's hive; nativeRegistryMapsRunKey writes the other
// spellings out in full and expects them to reach the same entry.
const char *const kRun = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A file that can't be opened reads as empty, so a check that some text is absent also holds when
// there is no file at all.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the folders on the way first. The data is on its way to disk when this returns, because
// the QFile closes as it goes out of scope, so a provider can read it at once.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// The Exec line of a desktop file as read by an independent reader written from the
// desktop-entry rules: the value's escapes first, then quotes and their escapes.
QStringList pythonExecItems(const QString &desktopFile)
{
    const ChildProcess::Result python =
        ChildProcess::run("python3", {PRISMLANE_TEST_DATA "/desktop_exec.py", desktopFile});
    // The script prints one line for each item, an equals sign and then the item's bytes in hex:
    // a$b arrives as =612462. That keeps blanks, line breaks and empty items apart.
    QStringList items;
    for (const QByteArray &line : python.out.split('\n')) {
        // An empty item is a lone equals sign and still counts; the empty piece after the last
        // line break has none and is dropped. If python3 fails, items are missing and the caller's
        // comparison fails.
        if (line.startsWith('='))
            items.append(QString::fromUtf8(QByteArray::fromHex(line.mid(1))));
    }
    return items;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, in one process. What one slot
// leaves in Os or in the environment is there for the next.
class TestOsPlatform : public QObject
{
    Q_OBJECT

private slots:
    // A slot named like a test with _data at its end fills the table for that test, which then
    // runs once for each row.
    void commandLineSplit_data();
    void commandLineSplit();
    void commandLineQuoting_data();
    void commandLineQuoting();

    void autostartEntryRoundTrip_data();
    void autostartEntryRoundTrip();
    void autostartValuesAndForeignEntries();
    void autostartRefusesNamesAndTypes();
    void autostartFolderFollowsXdgConfigHome();
    void nativeRegistryMapsRunKey();

    void simClockWatchReportsSetsOnly();
    void simSourcesReportToTheirListener();
    void simDisplaySettingsTable();
    void installWorldInstallsItsParts();

    void nativeStartDetached();
    void nativeStartDetachedGivesPidAndEnvironment();
    void nativeProcessSnapshot();
    void nativeExitWatch();
    void simProcesses();
    void breakpointGuardResumes();
    void nativeClockWatchStartsAndStops();
    void connectivityFlagsOfReachability_data();
    void connectivityFlagsOfReachability();
    void nativeNetworkInterfacesAreQtsList();
};

void TestOsPlatform::commandLineSplit_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("quoted program")
        << R"("C:\Program Files\Arcwell\Arcwell.exe" --autostart)"
        << QStringList{R"(C:\Program Files\Arcwell\Arcwell.exe)", "--autostart"};
    QTest::newRow("bare program") << R"(C:\a\b.exe  x   y)"
                                  << QStringList{R"(C:\a\b.exe)", "x", "y"};
    QTest::newRow("program backslashes literal")
        << R"("C:\dir\" arg)" << QStringList{R"(C:\dir\)", "arg"};
    QTest::newRow("quoted argument") << R"(p "a b" c)" << QStringList{"p", "a b", "c"};
    QTest::newRow("escaped quote") << R"(p a\"b)" << QStringList{"p", R"(a"b)"};
    // Two backslashes before a quote make one backslash and leave the quote its meaning, so it
    // closes the argument and b is an item of its own.
    QTest::newRow("two backslashes then quote") << R"(p "a\\" b)" << QStringList{"p", R"(a\)", "b"};
    // The first two of the three backslashes make one, the third turns the quote into text: a,
    // backslash, quote, b.
    QTest::newRow("three backslashes then quote") << R"(p a\\\"b)" << QStringList{"p", R"(a\"b)"};
    // With no quote after them backslashes are not halved, neither the pair in the middle nor the
    // one at the end of the line.
    QTest::newRow("backslashes alone") << R"(p a\\b\)" << QStringList{"p", R"(a\\b\)"};
    // Inside quotes a pair of quotes stands for one quote character and the argument goes on, so b
    // still belongs to it.
    QTest::newRow("doubled quote in quotes") << R"(p "a""b")" << QStringList{"p", R"(a"b)"};
    // Quotes with nothing between them are an argument, unlike a run of blanks, which only
    // separates.
    QTest::newRow("empty argument") << R"(p "" x)" << QStringList{"p", "", "x"};
    // Blanks alone give no items, not one empty program name. The autostart provider's refusal of
    // a blank command line is tested further down with the same kind of input.
    QTest::newRow("empty") << "   " << QStringList{};
}

void TestOsPlatform::commandLineSplit()
{
    QFETCH(QString, line);
    QFETCH(QStringList, items);
    QCOMPARE(OsCommandLine::split(line), items);
}

void TestOsPlatform::commandLineQuoting_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "--autostart"
                           << "--autostart";
    // Without a blank or a quote nothing is wrapped, and so the trailing backslash needs no
    // doubling either.
    QTest::newRow("backslashes without quotes") << R"(C:\x\)"
                                                << R"(C:\x\)";
    QTest::newRow("blank") << "my games"
                           << R"("my games")";
    QTest::newRow("quote") << R"(a"b)"
                           << R"("a\"b")";
    // The blank forces quotes, and now the last backslash would stand before the closing quote and
    // escape it. Doubled, it reads back as one backslash and the quote closes.
    QTest::newRow("trailing backslash") << R"(C:\my dir\)"
                                        << R"("C:\my dir\\")";
    // One backslash before a quote becomes three: two that stand for the backslash itself and one
    // that escapes the quote.
    QTest::newRow("backslash before quote") << R"(a\"b c)"
                                            << R"("a\\\"b c")";
    // Unquoted, an empty argument would vanish from the line and those after it would move up by
    // one.
    QTest::newRow("empty") << ""
                           << R"("")";
    // The quotes inside the argument are escaped, so the text between them can't end the argument
    // and add an option of its own.
    QTest::newRow("injection") << R"(x" --evil "y)"
                               << R"("x\" --evil \"y")";
}

void TestOsPlatform::commandLineQuoting()
{
    // In the check of the whole way the argument comes second, after a program, because the first
    // item of a line is split by other rules than the rest.
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(OsCommandLine::quoteArgument(argument), quoted);
    // Whatever an argument holds, it comes back as one argument.
    QCOMPARE(OsCommandLine::split(OsCommandLine::join({"/opt/p", argument})),
             (QStringList{"/opt/p", argument}));
}

void TestOsPlatform::autostartEntryRoundTrip_data()
{
    QTest::addColumn<QStringList>("items");
    // As the file holds it: the value's own escaping doubles the quoting's backslashes.
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringList{"/opt/Arcwell/Prismlane", "--autostart"}
                           << "/opt/Arcwell/Prismlane --autostart";
    QTest::newRow("blank in path") << QStringList{"/opt/My Apps/Prismlane", "--autostart"}
                                   << R"("/opt/My Apps/Prismlane" --autostart)";
    // Two layers add up here. Quoting turns a$b into "a\$b", and the value's escaping then doubles
    // the backslash; the single backslash of back\slash becomes two and then four. A percent sign
    // is doubled instead, as it would start a field code, and needs no quotes. The semicolon needs
    // quotes but no backslash.
    QTest::newRow("reserved characters")
        << QStringList{"/opt/p", "a$b", "q\"uote", "back\\slash", "100%", "semi;colon"}
        << R"(/opt/p "a\\$b" "q\\"uote" "back\\\\slash" 100%% "semi;colon")";
    QTest::newRow("empty argument") << QStringList{"/opt/p", ""} << R"(/opt/p "")";
}

void TestOsPlatform::autostartEntryRoundTrip()
{
    QFETCH(QStringList, items);
    QFETCH(QString, exec);
    QTemporaryDir dir;
    NativeAutostartRunProvider provider(dir.filePath("autostart"));
    // The provider takes a registry-style command line and writes the desktop file's own quoting,
    // so the two texts differ whenever an item needs quotes or escapes.
    const QString commandLine = OsCommandLine::join(items);
    QVERIFY(provider.setValue({}, "Arcwell", commandLine));
    const QString file = dir.filePath("autostart/Arcwell.desktop");
    const QString text = QString::fromUtf8(readFile(file));
    QVERIFY2(text.contains("\nExec=" + exec + "\n"), qPrintable(text));
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    // The Python reader shares no code with OsDesktopEntry; a mistake made alike in writing and
    // reading would pass the checks below but not this one.
    QCOMPARE(pythonExecItems(file), items);
    QCOMPARE(provider.value({}, "Arcwell"), std::optional<QVariant>(commandLine));
    // The same way without a file, each step undone in reverse order: quote, escape, unescape,
    // split.
    QCOMPARE(OsDesktopEntry::execItems(OsDesktopEntry::unescapeValue(
                 OsDesktopEntry::escapeValue(OsDesktopEntry::execLine(items)))),
             items);
}

void TestOsPlatform::autostartValuesAndForeignEntries()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("autostart");
    NativeAutostartRunProvider provider(folder);
    // The root key counts as there although nothing has made the folder yet, and it lists no
    // names.
    QVERIFY(provider.keyExists({}));
    QVERIFY(!provider.keyExists({"Sub"}));
    QVERIFY(provider.valueNames({}).isEmpty());

    // Entries written by hand, as another program would leave them, to show which ones the
    // provider takes as values.
    writeFile(folder + "/zeta.desktop", "[Desktop Entry]\nType=Application\nName=Zeta\n"
                                        "Exec=zeta --open %U\n");
    // This entry, the one without an Exec line and the link are left out of the names below.
    // Hidden=true is how a desktop entry says that it is to be treated as deleted.
    writeFile(folder + "/Hidden.desktop", "[Desktop Entry]\nExec=hidden\nHidden=true\n");
    writeFile(folder + "/NoExec.desktop", "[Desktop Entry]\nName=x\n");
    writeFile(folder + "/Link.desktop", "[Desktop Entry]\nType=Link\nExec=link\n");
    // The comment is skipped, single quotes group like double ones, and the Exec of the later
    // group doesn't replace the one of the main group.
    writeFile(folder + "/Quoted.desktop",
              "# comment\n[Desktop Entry]\nExec='/opt/a b/c' \"x y\"\n[Other]\nExec=other\n");
    writeFile(folder + "/readme.txt", "Exec=no");
    QVERIFY(provider.setValue({}, "alpha", QStringLiteral("\"/opt/alpha\"")));

    // Sorted without regard to case: by character codes the capital Q would come before alpha.
    QCOMPARE(provider.valueNames({}), (QStringList{"alpha", "Quoted", "zeta"}));
    // Field codes are not arguments.
    QCOMPARE(provider.value({}, "zeta")->toString(), QStringLiteral("\"zeta\" --open"));
    QCOMPARE(provider.value({}, "Quoted")->toString(), QStringLiteral("\"/opt/a b/c\" \"x y\""));
    QVERIFY(!provider.value({}, "Hidden"));
    QVERIFY(!provider.value({}, "missing"));
    // Names compare without regard to case, as registry value names do.
    QCOMPARE(provider.value({}, "ZETA")->toString(), QStringLiteral("\"zeta\" --open"));
    // Writing under another case changes the entry that is there. A second file, Alpha.desktop,
    // would leave two entries for one value name.
    QVERIFY(provider.setValue({}, "Alpha", QStringLiteral("\"/opt/alpha2\"")));
    QVERIFY(!QFile::exists(folder + "/Alpha.desktop"));
    QCOMPARE(provider.value({}, "alpha")->toString(), QStringLiteral("\"/opt/alpha2\""));

    QVERIFY(provider.removeValue({}, "ALPHA"));
    QVERIFY(!QFile::exists(folder + "/alpha.desktop"));
    // Removing reports whether there was something to remove, so the second time fails.
    QVERIFY(!provider.removeValue({}, "alpha"));
    // The autostart folder is a single flat key: no subkeys can be made, and the key itself can't
    // be removed.
    QVERIFY(!provider.createKey({"Sub"}));
    QVERIFY(!provider.removeKey({}));
}

void TestOsPlatform::autostartRefusesNamesAndTypes()
{
    QTemporaryDir dir;
    NativeAutostartRunProvider provider(dir.filePath("autostart"));
    // The value name becomes a file name, so whatever would leave the folder, hide the file, or is
    // empty or holds a control character is refused.
    for (const char *name : {"../escape", "a/b", ".hidden", "", "tab\tname"}) {
        // Each call allows for one message and must come before it. The slot also fails if the
        // message never appears, so the warning itself is part of what is tested.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] not an autostart"));
        QVERIFY2(!provider.setValue({}, QString::fromUtf8(name), QStringLiteral("\"/opt/p\"")),
                 name);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] not an autostart"));
    // An unsigned number is a valid registry value but no command line.
    QVERIFY(!provider.setValue({}, "number", 1u));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] not an autostart"));
    QVERIFY(!provider.setValue({"Sub"}, "x", QStringLiteral("\"/opt/p\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] autostart entry without"));
    QVERIFY(!provider.setValue({}, "blank", QStringLiteral("   ")));
    // Where "../escape" would have landed, one level above the autostart folder.
    QVERIFY(!QFile::exists(dir.filePath("escape.desktop")));
    QVERIFY(QDir(dir.filePath("autostart")).entryList(QDir::Files).isEmpty());

    // A folder that cannot be made: the write fails.
    writeFile(dir.filePath("blocker"), "file");
    // A plain file stands where a folder would have to be made. That fails for root as well, which
    // missing permissions would not.
    NativeAutostartRunProvider blocked(dir.filePath("blocker/autostart"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[FAIL\\] can't write autostart entry:"));
    QVERIFY(!blocked.setValue({}, "Arcwell", QStringLiteral("\"/opt/p\"")));
}

void TestOsPlatform::autostartFolderFollowsXdgConfigHome()
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/private-config");
    QCOMPARE(NativeAutostartRunProvider::defaultFolder(),
             QStringLiteral("/tmp/private-config/autostart"));
    // A relative path is not accepted and the default under the home folder is used, just as when
    // the variable is not set.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(NativeAutostartRunProvider::defaultFolder(), QDir::homePath() + "/.config/autostart");
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(NativeAutostartRunProvider::defaultFolder(), QDir::homePath() + "/.config/autostart");
    qputenv("XDG_CONFIG_HOME", saved);
    // Needs a run that began with an absolute XDG_CONFIG_HOME, since the expected folder is built
    // from the saved value.
    QCOMPARE(NativeAutostartRunProvider().folder(), QString::fromLocal8Bit(saved) + "/autostart");
}

void TestOsPlatform::nativeRegistryMapsRunKey()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("autostart");
    NativeRegistry reg(dir.filePath("registry.json"), dir.filePath("nodmi"), folder);
    const QString line = QStringLiteral("\"/opt/Arcwell/Prismlane\" --autostart");
    // The Run key is sent to the autostart folder, so this write makes a desktop file there, named
    // after the value.
    QVERIFY(reg.setValue(kRun, "Arcwell", line));
    QVERIFY(QFile::exists(folder + "/Arcwell.desktop"));
    // Through every spelling of the current user's hive.
    QCOMPARE(
        reg.value("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Arcwell")
            .toString(),
        line);
    QCOMPARE(
        reg.value("@HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "arcwell").toString(),
        line);
    QVERIFY(reg.valueNames(kRun).contains("Arcwell"));
    // The entry is the one place it is kept: not in the registry file.
    QVERIFY(!readFile(dir.filePath("registry.json")).contains("Prismlane"));
    QVERIFY(reg.removeValue(kRun, "Arcwell"));
    QVERIFY(!QFile::exists(folder + "/Arcwell.desktop"));
    // Once the file is gone the registry has no value either, as no second copy is kept.
    QVERIFY(!reg.contains(kRun, "Arcwell"));
}

void TestOsPlatform::simClockWatchReportsSetsOnly()
{
    auto clock = std::make_shared<ManualClock>(1000, 1'700'000'000'000);
    Os::setClock(clock);
    SimClockWatch watch;
    std::atomic<int> reports{0};
    watch.setListener([&] { ++reports; });
    // Time that merely runs on is no report, however far it goes; a set to another wall time is.
    clock->advance(5000);
    QCOMPARE(reports.load(), 0);
    clock->setWallMs(1'600'000'000'000);
    // Checked right after the set with no wait, so the simulated report has to arrive before
    // setWallMs returns.
    QCOMPARE(reports.load(), 1);
    clock->setWallMs(1'600'000'000'000); // no change
    QCOMPARE(reports.load(), 1);
    // A new clock is a new reference, not a change of the time.
    auto other = std::make_shared<ManualClock>(0, 5);
    Os::setClock(other);
    QCOMPARE(reports.load(), 1);
    // The watch has moved over to the clock now in Os, without being told and with the same
    // listener.
    other->setWallMs(10);
    QCOMPARE(reports.load(), 2);
    // An empty function takes the listener away; the next set leaves the count at 2.
    watch.setListener({});
    other->setWallMs(20);
    QCOMPARE(reports.load(), 2);
}

void TestOsPlatform::simSourcesReportToTheirListener()
{
    SimConnectivity connectivity(OsConnectivity::Disconnected);
    QList<quint32> flags;
    connectivity.setFlags(OsConnectivity::Ipv4Internet); // nobody listens yet
    connectivity.setListener([&](quint32 f) { flags.append(f); });
    // The same flags twice give two reports: the source passes on each call and leaves it to the
    // listener to compare. The call made before there was a listener is not delivered later.
    connectivity.setFlags(0x440);
    connectivity.setFlags(0x440);
    QCOMPARE(flags, (QList<quint32>{0x440, 0x440}));
    QCOMPARE(connectivity.flags(), 0x440u);

    SimDeviceWatch devices;
    QList<OsDeviceWatch::Change> changes;
    devices.setListener([&](const OsDeviceWatch::Change &c) { changes.append(c); });
    devices.volumes(true, 0x28);
    devices.camera(false);
    // After this the third change has no receiver, so two remain: the volumes with their mask as
    // given, and the camera's departure.
    devices.setListener({});
    devices.camera(true);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0).kind, OsDeviceWatch::Volume);
    QCOMPARE(changes.at(0).unitMask, 0x28u);
    QCOMPARE(changes.at(1).kind, OsDeviceWatch::VideoCapture);
    QVERIFY(!changes.at(1).arrival);
}

void TestOsPlatform::simDisplaySettingsTable()
{
    auto bus = std::make_shared<SimMonitorBus>();
    SimDisplay landscape;
    landscape.geometry = QRect(0, 0, 1920, 1080);
    bus->addDisplay(landscape);
    // A display left at its defaults is 2560 wide. Names follow the order of adding, so this one
    // is DISPLAY2, and DISPLAY9 names none.
    bus->addDisplay(SimDisplay{});
    SimDisplaySettings settings(bus);

    OsDisplaySettings::Mode mode;
    QVERIFY(settings.current("\\\\.\\DISPLAY1", &mode));
    QCOMPARE(mode.width, 1920u);
    QCOMPARE(mode.height, 1080u);
    QCOMPARE(mode.orientation, int(OsDisplaySettings::Default));
    QVERIFY(settings.current("\\\\.\\DISPLAY2", &mode));
    QCOMPARE(mode.width, 2560u);
    QVERIFY(!settings.current("\\\\.\\DISPLAY9", &mode));

    // The caller gives width and height already swapped for the turned picture: 1920 by 1080
    // becomes 1080 by 1920. A change that succeeds is seen by the next read.
    QCOMPARE(settings.change("\\\\.\\DISPLAY1", {1080, 1920, OsDisplaySettings::Rotate90}),
             int(OsDisplaySettings::Successful));
    QVERIFY(settings.current("\\\\.\\DISPLAY1", &mode));
    QCOMPARE(mode.orientation, int(OsDisplaySettings::Rotate90));
    QCOMPARE(mode.width, 1080u);

    // The result set here is returned in place of success, and the display keeps its old
    // orientation.
    settings.setChangeResult("\\\\.\\DISPLAY2", OsDisplaySettings::BadMode);
    QCOMPARE(settings.change("\\\\.\\DISPLAY2", {1440, 2560, OsDisplaySettings::Rotate270}),
             int(OsDisplaySettings::BadMode));
    QVERIFY(settings.current("\\\\.\\DISPLAY2", &mode));
    QCOMPARE(mode.orientation, int(OsDisplaySettings::Default));
    // Reading can fail even for a display that exists, so callers have to look at the result.
    settings.setReadFails("\\\\.\\DISPLAY2", true);
    QVERIFY(!settings.current("\\\\.\\DISPLAY2", &mode));
    // The refused change is recorded too, which lets a test see what was tried.
    QCOMPARE(settings.changes().size(), 2);
}

void TestOsPlatform::installWorldInstallsItsParts()
{
    auto world = std::make_shared<SimWorld>();
    Os::installWorld(world);
    // The addresses are compared, so Os has to hand out the world's own objects and not copies.
    // The cast brings both sides to the same pointer type, as QCOMPARE wants.
    QCOMPARE(&Os::clockWatch(), static_cast<OsClockWatch *>(&world->clockWatch()));
    QCOMPARE(&Os::connectivity(), static_cast<OsConnectivity *>(&world->connectivity()));
    QCOMPARE(&Os::deviceWatch(), static_cast<OsDeviceWatch *>(&world->deviceWatch()));
    QCOMPARE(&Os::networkInterfaces(),
             static_cast<OsNetworkInterfaces *>(&world->networkInterfaces()));
    QCOMPARE(&Os::displaySettings(), static_cast<OsDisplaySettings *>(&world->displaySettings()));
    QCOMPARE(&Os::processControl(), static_cast<OsProcessControl *>(&world->processControl()));
    QVERIFY(Os::processControl().startDetached("/opt/p", {"a"}, "/opt"));
    world->processControl().setStartSucceeds(false);
    QVERIFY(!Os::processControl().startDetached("/opt/p", {}, {}));
    // A start that fails is recorded like one that succeeds.
    QCOMPARE(world->processControl().starts().size(), 2);
    QCOMPARE(world->processControl().starts().at(0).arguments, QStringList{"a"});
}

void TestOsPlatform::nativeStartDetached()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    // Handles of this process are not handed on: only the standard three are open there.
    QFile kept(dir.filePath("kept.txt"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    NativeProcessControl control;
    QVERIFY(control.startDetached(
        "/bin/sh", {"-c", "pwd > out.tmp; ls /proc/self/fd | wc -l >> out.tmp; mv out.tmp out.txt"},
        dir.path()));
    // The program runs on its own, so its answer is awaited. It writes out.tmp and renames it at
    // the end, so out.txt never shows half written.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 30000);
    const QList<QByteArray> lines = readFile(out).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // The temporary folder may be reached through a link; the canonical path is the form to
    // compare with.
    QCOMPARE(QString::fromLocal8Bit(lines.at(0)), QDir(dir.path()).canonicalPath());
    // 0, 1, 2 and the folder ls reads.
    QCOMPARE(lines.at(1).trimmed().toInt(), 4);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] can't start"));
    // Both failures must be known when the call returns: a program that isn't there and a working
    // folder that can't be entered.
    QVERIFY(!control.startDetached(dir.filePath("missing"), {}, dir.path()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] can't start"));
    QVERIFY(!control.startDetached("/bin/sh", {}, dir.filePath("no-such-folder")));
}

void TestOsPlatform::nativeStartDetachedGivesPidAndEnvironment()
{
    QTemporaryDir dir;
    NativeProcessControl control;
    qint64 pid = -1;
    int error = -1;
    // The started program is the one with the reported id: it writes its own id.
    QVERIFY(control.startDetached(
        "/bin/sh", {"-c", "echo $$ > id.tmp; env > env.tmp; mv id.tmp id.txt"}, dir.path(), &pid,
        QStringList{"ONLY_ME=1", "PATH=/usr/bin:/bin"}, &error));
    QCOMPARE(error, 0);
    // The shell renames id.tmp last, after env has finished, so once id.txt is there env.tmp is
    // complete as well.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("id.txt")), 30000);
    QCOMPARE(readFile(dir.filePath("id.txt")).trimmed().toLongLong(), pid);
    const QList<QByteArray> env = readFile(dir.filePath("env.tmp")).split('\n');
    QVERIFY(env.contains("ONLY_ME=1"));
    // A given environment replaces the inherited one and isn't added to it, which is also why PATH
    // is passed: the shell has to find env and mv.
    QVERIFY(!env.contains("HOME=" + qgetenv("HOME")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] can't start"));
    QVERIFY(!control.startDetached(dir.filePath("missing"), {}, {}, &pid, std::nullopt, &error));
    // A failed start overwrites the id of the earlier one with 0, so a caller can't go on with a
    // stale id; the reason comes back as an errno value.
    QCOMPARE(pid, 0);
    QCOMPARE(error, ENOENT);
}

void TestOsPlatform::nativeProcessSnapshot()
{
    NativeProcessControl control;
    const QList<OsProcessControl::ProcessEntry> list = control.processes();
    const qint64 self = QCoreApplication::applicationPid();
    const auto it =
        std::find_if(list.begin(), list.end(),
                     [&](const OsProcessControl::ProcessEntry &e) { return e.pid == self; });
    QVERIFY(it != list.end());
    QCOMPARE(it->parentPid, qint64(getppid()));
    // The image path has its links resolved, so the expected one is made canonical too.
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QCOMPARE(it->imagePath, exe);
    QCOMPARE(control.imagePath(self), exe);
    QVERIFY(std::is_sorted(list.begin(), list.end(),
                           [](const auto &a, const auto &b) { return a.pid < b.pid; }));
    QCOMPARE(control.imagePath(0), QString());
    // No handle for ids that name no single process; to the system's kill call 0 and negative
    // numbers mean groups.
    QVERIFY(!control.openProcess(0));
    QVERIFY(!control.openProcess(-5));
}

void TestOsPlatform::nativeExitWatch()
{
    NativeProcessControl control;
    qint64 pid = 0;
    QVERIFY(control.startDetached("/bin/sleep", {"30"}, {}, &pid));
    std::unique_ptr<OsProcessHandle> handle = control.openProcess(pid);
    QVERIFY(handle);
    QVERIFY(!handle->hasEnded());
    // While the process runs there is no code yet and -1 stands for that; hasEnded is what tells
    // the two states apart.
    QCOMPARE(handle->exitCode(), -1);
    int calls = 0;
    QVERIFY(handle->watch([&] { ++calls; }));
    QVERIFY(!handle->watch([] {})); // one watch per handle
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QVERIFY(control.kill(pid));
    // The wait runs the event loop, through which the watch reports.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    QVERIFY(handle->hasEnded());
    // The handle keeps naming the ended process; a new one cannot open it once it is gone.
    QCOMPARE(handle->pid(), pid);
    QTRY_VERIFY_WITH_TIMEOUT(!control.openProcess(pid), 20000);

    // A cancelled watch is never called.
    QVERIFY(control.startDetached("/bin/sleep", {"30"}, {}, &pid));
    handle = control.openProcess(pid);
    QVERIFY(handle->watch([&] { ++calls; }));
    handle->cancelWatch();
    QVERIFY(control.kill(pid));
    QTRY_VERIFY_WITH_TIMEOUT(handle->hasEnded(), 20000);
    // Gives a call that might still be queued its chance to arrive. The count stays at the 1 of
    // the first watch.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

void TestOsPlatform::simProcesses()
{
    SimProcessControl sim;
    qint64 pid = 0;
    QVERIFY(sim.startDetached("C:\\Games\\a.exe", {"-x"}, "C:/Games", &pid, QStringList{"A=1"}));
    QVERIFY(pid >= 1000);
    // Backslashes of the given program are turned into slashes in the image path.
    QCOMPARE(sim.imagePath(pid), QStringLiteral("C:/Games/a.exe"));
    QCOMPARE(sim.starts().at(0).environment, std::optional<QStringList>(QStringList{"A=1"}));
    sim.setStartError(740);
    int error = 0;
    QVERIFY(!sim.startDetached("/opt/b", {}, {}, &pid, std::nullopt, &error));
    // Failure is reported as the native class does it: id 0 and the error, here the very number
    // that was set.
    QCOMPARE(pid, 0);
    QCOMPARE(error, 740);

    const qint64 child = sim.addProcess("/opt/child", 1000, 4242);
    QCOMPARE(child, 4242);
    QList<OsProcessControl::ProcessEntry> list = sim.processes();
    // The started program and the added one; the failed start left no process behind.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(1).parentPid, 1000);
    QCOMPARE(list.at(1).imagePath, QStringLiteral("/opt/child"));
    std::unique_ptr<OsProcessHandle> h = sim.openProcess(child);
    int seen = 0;
    QVERIFY(h->watch([&] { seen = h->exitCode(); }));
    QVERIFY(sim.endProcess(child, 12));
    // The watch is called from within endProcess, and by then the exit code can be read through
    // the handle.
    QCOMPARE(seen, 12);
    QVERIFY(!sim.endProcess(child, 13)); // ended once
    // Ending and removing are two steps. An ended process leaves the list at once but can be
    // opened until it is removed, like a real one that hasn't been cleared away yet.
    QCOMPARE(sim.processes().size(), 1);
    QVERIFY(sim.openProcess(child)); // still openable until removed
    sim.removeProcess(child);
    QVERIFY(!sim.openProcess(child));
    QVERIFY(!sim.kill(child));
}

void TestOsPlatform::breakpointGuardResumes()
{
    // The temporary object is gone when the signal comes, so the guard belongs to the process and
    // not to the object that set it.
    NativeProcessControl().guardBreakpoints();
    // Without the guard this ends the process.
    raise(SIGTRAP);
    struct sigaction action
    {};
    QCOMPARE(sigaction(SIGTRAP, nullptr, &action), 0);
    QVERIFY(action.sa_flags & SA_SIGINFO);
    // Back to the default, so that a trap in a later test ends the run again instead of being
    // passed over.
    signal(SIGTRAP, SIG_DFL);
}

void TestOsPlatform::nativeClockWatchStartsAndStops()
{
    // Setting the real clock is not for a test. What shows is the watch's thread: there while
    // a listener is set, one however often the listener is replaced, gone once stopped. A
    // joined thread may linger in the task list for a moment, hence the waits.
    const QByteArray name = NativeClockWatch::kThreadName;
    // Set up before the watch and asked after its end, so that it covers starting, replacing and
    // stopping.
    LogCapture log;
    std::atomic<int> reports{0};
    {
        NativeClockWatch watch;
        QCOMPARE(threadsNamed(name), 0);
        watch.setListener([&] { ++reports; });
        QTRY_COMPARE(threadsNamed(name), 1);
        // This listener adds 10 where the others add 1, so a stray report would show in the sum
        // which of them got it.
        watch.setListener([&] { reports += 10; });
        QTRY_COMPARE(threadsNamed(name), 1);
        watch.setListener({});
        QTRY_COMPARE(threadsNamed(name), 0);
        watch.setListener([&] { ++reports; });
        QTRY_COMPARE(threadsNamed(name), 1);
    }
    // The watch's end stops it too.
    QTRY_COMPARE(threadsNamed(name), 0);
    QCOMPARE(reports.load(), 0);
    QVERIFY(!log.contains("[FAIL]"));
}

void TestOsPlatform::connectivityFlagsOfReachability_data()
{
    using R = QNetworkInformation::Reachability;
    QTest::addColumn<R>("reachability");
    QTest::addColumn<quint32>("flags");
    // A row for each value of Qt's enum. Qt doesn't tell the IP versions apart here, so the
    // expected flags are the IPv4 ones.
    QTest::newRow("disconnected") << R::Disconnected << quint32(0);
    QTest::newRow("local") << R::Local << quint32(OsConnectivity::Ipv4Subnet);
    QTest::newRow("site") << R::Site << quint32(OsConnectivity::Ipv4LocalNetwork);
    QTest::newRow("online") << R::Online << quint32(OsConnectivity::Ipv4Internet);
    QTest::newRow("unknown") << R::Unknown << quint32(OsConnectivity::Ipv4NoTraffic);
}

void TestOsPlatform::connectivityFlagsOfReachability()
{
    QFETCH(QNetworkInformation::Reachability, reachability);
    QFETCH(quint32, flags);
    QCOMPARE(NativeConnectivity::flagsOf(reachability), flags);
}

void TestOsPlatform::nativeNetworkInterfacesAreQtsList()
{
    const QList<QNetworkInterface> qt = QNetworkInterface::allInterfaces();
    const QList<OsNetworkInterfaces::Interface> list = NativeNetworkInterfaces().all();
    QCOMPARE(list.size(), qt.size());
    // Both lists are walked by index, so the order has to be Qt's too. The sizes are compared
    // first to keep each index in range.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const OsNetworkInterfaces::Interface &iface = list.at(i);
        QCOMPARE(iface.name, qt.at(i).name());
        QCOMPARE(iface.humanReadableName(), qt.at(i).humanReadableName());
        QCOMPARE(iface.type, qt.at(i).type());
        QCOMPARE(iface.flags, qt.at(i).flags());
        QCOMPARE(iface.addresses.size(), qt.at(i).addressEntries().size());
        for (qsizetype a = 0; a < iface.addresses.size(); ++a)
            QCOMPARE(iface.addresses.at(a), qt.at(i).addressEntries().at(a).ip());
    }
    QVERIFY(!OsNetworkInterfaces::Interface::fromQt(QNetworkInterface()).isValid());
    OsNetworkInterfaces::Interface named = SimNetworkInterfaces::up("eth1", {"192.0.2.1"});
    // With no friendly name set, the readable name falls back to the system's name for the
    // interface.
    QCOMPARE(named.humanReadableName(), QStringLiteral("eth1"));
    named.friendlyName = QStringLiteral("Wired");
    QCOMPARE(named.humanReadableName(), QStringLiteral("Wired"));
}

// A core application without a screen is enough: it supplies the event loop and the process data
// used above. The moc file has to be included because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(TestOsPlatform)
#include "tst_osplatform.moc"
