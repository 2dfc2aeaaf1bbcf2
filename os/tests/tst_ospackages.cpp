/*
 * Checks the package catalogue through its simulated form, its native form and the global Os
 * access point. Most tests build packages with the package() helper, add them to a SimPackages and
 * ask for them through the scoped calls, whose results hold either a value or an error with a
 * code. Others load the same catalogue from JSON, where a bad description must give no world at
 * all. The launch calls differ from the rest: they return an optional error, so an empty result
 * means success.
 */
#include <native/nativepackages.h>
#include <os.h>
#include <osfixture.h>
#include <ospackages.h>
#include <sim/simpackages.h>
#include <sim/simworld.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using Scope = OsPackages::Scope;

class TestOsPackages : public QObject
{
    Q_OBJECT

private slots:
    void versions_data();
    void versions();
    void scopesAndLookups();
    void errorLevels();
    void logosAndLaunches();
    void fromJson();
    void badJson_data();
    void badJson();
    void nativeIsEmpty();
    void fixtureInstallsTheWorldsCatalogue();
};

namespace {

SimPackages::SimPackage package(const QString &fullName, QList<QString> entryNames,
                                bool currentUser = true)
{
    SimPackages::SimPackage p;
    p.package = {fullName, {2, 1, 0, 7}, QStringLiteral("Velmar Example Publisher")};
    p.currentUser = currentUser;
    for (const QString &name : entryNames) {
        SimPackages::Entry e;
        e.entry = {name, name + QStringLiteral(" description"),
                   fullName.section(QLatin1Char('_'), 0, 0) + QStringLiteral("!") + name};
        p.entries.append(e);
    }
    return p;
}

// Keeps the order of the list, so comparing the names also checks the order of the packages.
QStringList names(const QList<OsPackages::Package> &packages)
{
    QStringList out;
    for (const OsPackages::Package &p : packages)
        out.append(p.fullName);
    return out;
}

} // namespace

void TestOsPackages::versions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "1.2.3.4" << true;
    // Each part fits in 16 bits: 65535 is the largest allowed, and 65536 is refused below rather
    // than wrapped to 0.
    QTest::newRow("largest parts") << "65535.65535.65535.65535" << true;
    QTest::newRow("zeros") << "0.0.0.0" << true;
    QTest::newRow("part too large") << "1.2.3.65536" << false;
    QTest::newRow("three parts") << "1.2.3" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false;
    QTest::newRow("empty part") << "1..3.4" << false;
    // QString's number conversions accept a leading plus and surrounding blanks, so this row and
    // the next fail if a part is merely handed to them without a look at its characters.
    QTest::newRow("sign") << "1.+2.3.4" << false;
    QTest::newRow("blank") << "1. 2.3.4" << false;
    // An Arabic-Indic two, which QChar::isDigit() counts as a digit; only 0 to 9 may pass.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("1.\u0662.3.4") << false;
    QTest::newRow("empty") << "" << false;
}

void TestOsPackages::versions()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<OsPackages::Version> v = OsPackages::Version::fromString(text);
    QCOMPARE(v.has_value(), valid);
    // An invalid text leaves v empty, so it may be read only for valid rows. Those must come back
    // from toString() unchanged.
    if (valid)
        QCOMPARE(v->toString(), text);
}

void TestOsPackages::scopesAndLookups()
{
    SimPackages sim;
    sim.addPackage(package("Velmar.Mine_2.1.0.7_x64__abc", {"App", "Tools"}));
    sim.addPackage(package("Velmar.Theirs_1.0.0.0_x64__abc", {"App"}, false));
    // A package without entries, to tell an empty app list from a failing one.
    sim.addPackage(package("Velmar.Third_1.0.0.0_x64__abc", {}));

    const auto all = sim.packages(Scope::AllUsers);
    QVERIFY(all.ok());
    QCOMPARE(names(*all.value),
             QStringList({"Velmar.Mine_2.1.0.7_x64__abc", "Velmar.Theirs_1.0.0.0_x64__abc",
                          "Velmar.Third_1.0.0.0_x64__abc"}));
    const auto mine = sim.packages(Scope::CurrentUser);
    // The package of another user drops out from the middle and the other two keep their order.
    QCOMPARE(names(*mine.value),
             QStringList({"Velmar.Mine_2.1.0.7_x64__abc", "Velmar.Third_1.0.0.0_x64__abc"}));
    QCOMPARE(mine.value->at(0).version.toString(), QStringLiteral("2.1.0.7"));
    QCOMPARE(mine.value->at(0).publisherDisplayName, QStringLiteral("Velmar Example Publisher"));

    // Another user's package is found only across all users; a missing one is no error.
    QVERIFY(sim.findPackage("Velmar.Theirs_1.0.0.0_x64__abc", Scope::AllUsers).value->has_value());
    const auto hidden = sim.findPackage("Velmar.Theirs_1.0.0.0_x64__abc", Scope::CurrentUser);
    // Two layers: ok() says that the lookup worked, the optional inside says whether there was
    // such a package.
    QVERIFY(hidden.ok());
    QVERIFY(!hidden.value->has_value());
    // Unlike the lookup, asking for the entries of a package outside the scope is an error.
    QVERIFY(!sim.appListEntries("Velmar.Theirs_1.0.0.0_x64__abc", Scope::CurrentUser).ok());

    const auto entries = sim.appListEntries("Velmar.Mine_2.1.0.7_x64__abc", Scope::CurrentUser);
    QVERIFY(entries.ok());
    QCOMPARE(entries.value->size(), 2);
    // Each entry is a result of its own, with a value or an error, hence the second value.
    QCOMPARE(entries.value->at(1).value->displayName, QStringLiteral("Tools"));
    QCOMPARE(entries.value->at(1).value->appUserModelId, QStringLiteral("Velmar.Mine!Tools"));
    QCOMPARE(sim.appListEntries("Velmar.Third_1.0.0.0_x64__abc", Scope::AllUsers).value->size(), 0);

    // Replacing keeps the place in the list; removing takes it out.
    sim.addPackage(package("Velmar.Mine_2.1.0.7_x64__abc", {"Only"}));
    QCOMPARE(names(*sim.packages(Scope::AllUsers).value).first(),
             QStringLiteral("Velmar.Mine_2.1.0.7_x64__abc"));
    // One entry instead of two shows that the package was replaced as a whole, not merged with the
    // old one.
    QCOMPARE(sim.appListEntries("Velmar.Mine_2.1.0.7_x64__abc", Scope::AllUsers).value->size(), 1);
    sim.removePackage("Velmar.Mine_2.1.0.7_x64__abc");
    QCOMPARE(sim.packages(Scope::AllUsers).value->size(), 2);
}

void TestOsPackages::errorLevels()
{
    SimPackages sim;
    SimPackages::SimPackage p = package("Velmar.A_1.0.0.0_x64__abc", {"One", "Two", "Three"});
    // The middle entry is the broken one, so that the entries before and after it can both be
    // checked.
    p.entries[1].error = OsPackages::Error{-5, "entry unreadable"};
    sim.addPackage(p);
    SimPackages::SimPackage broken = package("Velmar.B_1.0.0.0_x64__abc", {"One"});
    // This error belongs to the app list as a whole, so the package's one entry can't be reached.
    broken.entriesError = OsPackages::Error{-6, "app list unreadable"};
    sim.addPackage(broken);

    // One entry: the others are still read.
    const auto entries = sim.appListEntries("Velmar.A_1.0.0.0_x64__abc", Scope::AllUsers);
    QVERIFY(entries.ok());
    QCOMPARE(entries.value->size(), 3);
    QVERIFY(entries.value->at(0).ok());
    QVERIFY(!entries.value->at(1).ok());
    QCOMPARE(entries.value->at(1).error.code, -5);
    QCOMPARE(entries.value->at(1).error.message, QStringLiteral("entry unreadable"));
    QVERIFY(entries.value->at(2).ok());

    // One package's app list: the list of packages is still fine.
    const auto brokenEntries = sim.appListEntries("Velmar.B_1.0.0.0_x64__abc", Scope::AllUsers);
    QVERIFY(!brokenEntries.ok());
    QCOMPARE(brokenEntries.error.code, -6);
    QVERIFY(sim.packages(Scope::AllUsers).ok());

    // The package manager: listing and looking up fail, and work again when mended.
    sim.setError(OsPackages::Error{-7, "manager down"});
    const auto list = sim.packages(Scope::CurrentUser);
    QVERIFY(!list.ok());
    QCOMPARE(list.error.code, -7);
    QCOMPARE(list.error.message, QStringLiteral("manager down"));
    QVERIFY(!sim.findPackage("Velmar.A_1.0.0.0_x64__abc", Scope::AllUsers).ok());
    // Clearing the error is enough; the packages added before it are still there.
    sim.setError(std::nullopt);
    QVERIFY(sim.packages(Scope::CurrentUser).ok());

    // Unknown packages fail with "not found".
    const auto unknown = sim.appListEntries("Velmar.None_1.0.0.0_x64__abc", Scope::AllUsers);
    QCOMPARE(unknown.error.code, OsPackages::kNotFound);

    // The user list.
    QCOMPARE(sim.users().value->size(), 1);
    QCOMPARE(sim.users().value->at(0).type, int(OsPackages::LocalUser));
    QCOMPARE(sim.users().value->at(0).authenticationStatus, int(OsPackages::LocallyAuthenticated));
    sim.setUsersError(OsPackages::Error{-8, "no users"});
    QCOMPARE(sim.users().error.code, -8);
}

void TestOsPackages::logosAndLaunches()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile logoFile(dir.filePath("logo.png"));
    QVERIFY(logoFile.open(QIODevice::WriteOnly));
    // The hex escape ends at the P, which is no hex digit. The bytes are no real picture: the
    // simulated logo is the file's content as it is, whatever size is asked for.
    logoFile.write("\x89PNG bytes");
    logoFile.close();

    SimPackages sim;
    SimPackages::SimPackage p = package("Velmar.A_1.0.0.0_x64__abc", {"One", "Two", "Three"});
    p.entries[0].logoFile = logoFile.fileName();
    p.entries[1].logoFile = dir.filePath("missing.png");
    p.entries[2].logoFile = logoFile.fileName();
    // This entry has a readable file and an error at once, and the error must win.
    p.entries[2].logoError = OsPackages::Error{-9, "logo stream failed"};
    sim.addPackage(p);

    const QSize size(225, 225);
    QCOMPARE(*sim.logo("Velmar.A_1.0.0.0_x64__abc", 0, size).value, QByteArray("\x89PNG bytes"));
    QCOMPARE(sim.logo("Velmar.A_1.0.0.0_x64__abc", 1, size).error.code, OsPackages::kFileNotFound);
    QCOMPARE(sim.logo("Velmar.A_1.0.0.0_x64__abc", 2, size).error.code, -9);
    // With three entries the valid indexes are 0 to 2. One past the end, a negative index and an
    // unknown package all give the same code.
    QCOMPARE(sim.logo("Velmar.A_1.0.0.0_x64__abc", 3, size).error.code, OsPackages::kNotFound);
    QCOMPARE(sim.logo("Velmar.A_1.0.0.0_x64__abc", -1, size).error.code, OsPackages::kNotFound);
    QCOMPARE(sim.logo("Velmar.B_1.0.0.0_x64__abc", 0, size).error.code, OsPackages::kNotFound);

    // Success is the empty result. The logo error set on entry 2 has no effect on launching it.
    QVERIFY(!sim.launch("Velmar.A_1.0.0.0_x64__abc", 2, {}));
    QVERIFY(!sim.launch("Velmar.A_1.0.0.0_x64__abc", 0, "sim-user-0001"));
    QCOMPARE(sim.launch("Velmar.A_1.0.0.0_x64__abc", 3, {})->code, OsPackages::kNotFound);
    QCOMPARE(sim.launch("Velmar.B_1.0.0.0_x64__abc", 0, {})->code, OsPackages::kNotFound);
    sim.setLaunchError(OsPackages::Error{-10, "launch refused"});
    QCOMPARE(sim.launch("Velmar.A_1.0.0.0_x64__abc", 0, {})->code, -10);
    const QList<SimPackages::Launch> launches = sim.launches();
    // Five launches were tried, but only the two that succeeded are recorded, in order; a bad
    // index, an unknown package and a refusal leave no trace.
    QCOMPARE(launches.size(), 2);
    QCOMPARE(launches.at(0).fullName, QStringLiteral("Velmar.A_1.0.0.0_x64__abc"));
    QCOMPARE(launches.at(0).index, 2);
    QCOMPARE(launches.at(0).userId, QString());
    QCOMPARE(launches.at(1).index, 0);
    QCOMPARE(launches.at(1).userId, QStringLiteral("sim-user-0001"));
}

void TestOsPackages::fromJson()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("assets"));
    QFile logo(dir.filePath("assets/a.png"));
    QVERIFY(logo.open(QIODevice::WriteOnly));
    logo.write("logo");
    logo.close();
    QFile world(dir.filePath("world.json"));
    QVERIFY(world.open(QIODevice::WriteOnly));
    // The first package has no currentUser key and must count as the current user's. The logo path
    // is relative to the folder of the JSON file.
    world.write(R"({"packages": {
        "users": [{"type": 2, "authenticationStatus": 0, "nonRoamableId": "guest"},
                  {"type": 0, "authenticationStatus": 1, "nonRoamableId": "local"}],
        "launchError": {"code": 2147942402, "message": "unsigned form"},
        "installed": [
            {"fullName": "Velmar.A_1.2.3.4_x64__abc", "version": "1.2.3.4",
             "publisherDisplayName": "Velmar Example Publisher",
             "entries": [{"displayName": "A", "description": "The A app",
                          "appUserModelId": "Velmar.A!App", "logo": "assets/a.png"},
                         {"displayName": "Broken", "error": {"code": -5, "message": "bad"}}]},
            {"fullName": "Velmar.B_1.0.0.0_x64__abc", "version": "1.0.0.0", "currentUser": false,
             "entriesError": {"code": -6, "message": "no list"}}
        ]}})");
    world.close();

    QString error;
    const std::shared_ptr<SimWorld> w = SimWorld::fromFile(world.fileName(), &error);
    QVERIFY2(w, qPrintable(error));
    SimPackages &sim = w->packages();
    QCOMPARE(names(*sim.packages(Scope::CurrentUser).value),
             QStringList({"Velmar.A_1.2.3.4_x64__abc"}));
    QCOMPARE(sim.packages(Scope::AllUsers).value->size(), 2);
    const OsPackages::Package a = sim.packages(Scope::AllUsers).value->at(0);
    QCOMPARE(a.version, (OsPackages::Version{1, 2, 3, 4}));
    QCOMPARE(a.publisherDisplayName, QStringLiteral("Velmar Example Publisher"));
    const auto entries = sim.appListEntries(a.fullName, Scope::CurrentUser);
    QCOMPARE(entries.value->size(), 2);
    QCOMPARE(entries.value->at(0).value->description, QStringLiteral("The A app"));
    QCOMPARE(entries.value->at(0).value->appUserModelId, QStringLiteral("Velmar.A!App"));
    // An entry with an error in the JSON fails alone, and the package's other entry stays
    // readable.
    QCOMPARE(entries.value->at(1).error.code, -5);
    QCOMPARE(*sim.logo(a.fullName, 0, {225, 225}).value, QByteArray("logo"));
    QCOMPARE(sim.appListEntries("Velmar.B_1.0.0.0_x64__abc", Scope::AllUsers).error.code, -6);
    QCOMPARE(sim.users().value->size(), 2);
    QCOMPARE(sim.users().value->at(1).nonRoamableId, QStringLiteral("local"));
    // The JSON gives the code as the unsigned number 2147942402, which is 0x80070002. Kept in a
    // signed 32-bit field it reads -2147024894, and both spellings must mean the same error.
    QCOMPARE(sim.launch(a.fullName, 0, {})->code, qint32(0x80070002u));

    // A world without packages: an empty catalogue with the one default user.
    const auto empty = SimWorld::fromJson(QJsonObject());
    QVERIFY(empty);
    QCOMPARE(empty->packages().packages(Scope::AllUsers).value->size(), 0);
    QCOMPARE(empty->packages().users().value->at(0).nonRoamableId,
             SimPackages::defaultUser().nonRoamableId);
}

void TestOsPackages::badJson_data()
{
    QTest::addColumn<QByteArray>("json");
    // Every row must be well-formed JSON with a single mistake in its content; see badJson() for
    // why.
    QTest::newRow("not an object") << QByteArray(R"({"packages": []})");
    QTest::newRow("bad version") << QByteArray(
        R"({"packages": {"installed": [{"fullName": "a", "version": "1.2"}]}})");
    QTest::newRow("no full name") << QByteArray(
        R"({"packages": {"installed": [{"version": "1.2.3.4"}]}})");
    QTest::newRow("error without code")
        << QByteArray(R"({"packages": {"error": {"message": "m"}}})");
    // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit code can hold. Cut to
    // 32 bits it would become 0.
    QTest::newRow("code beyond 32 bits")
        << QByteArray(R"({"packages": {"error": {"code": 4294967296}}})");
    QTest::newRow("entry error not an object")
        << QByteArray(R"({"packages": {"installed": [{"fullName": "a",
                         "entries": [{"error": 5}]}]}})");
}

void TestOsPackages::badJson()
{
    QFETCH(QByteArray, json);
    QString error;
    // Malformed text would turn into an empty object here, and an empty object is a valid world,
    // so a typing error in a row makes this check fail instead of pass.
    QVERIFY(!SimWorld::fromJson(QJsonDocument::fromJson(json).object(), &error));
    // The reason must be filled in as well, not just the null result returned.
    QVERIFY(!error.isEmpty());
}

void TestOsPackages::nativeIsEmpty()
{
    NativePackages native;
    QCOMPARE(native.packages(Scope::AllUsers).value->size(), 0);
    QCOMPARE(native.packages(Scope::CurrentUser).value->size(), 0);
    const auto found = native.findPackage("Velmar.A_1.0.0.0_x64__abc", Scope::AllUsers);
    // Listing and looking up succeed with nothing found, while the calls that need a certain
    // package fail.
    QVERIFY(found.ok());
    QVERIFY(!found.value->has_value());
    QCOMPARE(native.appListEntries("Velmar.A_1.0.0.0_x64__abc", Scope::AllUsers).error.code,
             OsPackages::kNotFound);
    QVERIFY(!native.logo("Velmar.A_1.0.0.0_x64__abc", 0, {225, 225}).ok());
    // Here a value means an error, so this checks that the launch failed.
    QVERIFY(native.launch("Velmar.A_1.0.0.0_x64__abc", 0, {}).has_value());
    QCOMPARE(native.users().value->size(), 0);
}

void TestOsPackages::fixtureInstallsTheWorldsCatalogue()
{
    const OsFixture f = OsFixture::install();
    f.world->packages().addPackage(package("Velmar.A_1.0.0.0_x64__abc", {"One"}));
    // Compares addresses, not contents: the global catalogue must be the world's own object. The
    // cast gives both pointers the same type, as QCOMPARE requires.
    QCOMPARE(&Os::packages(), static_cast<OsPackages *>(&f.world->packages()));
    // The package was added to the world after the fixture was installed and is still seen through
    // Os.
    QCOMPARE(Os::packages().packages(Scope::CurrentUser).value->size(), 1);

    const auto other = std::make_shared<SimPackages>();
    Os::setPackages(other);
    // A catalogue set by hand takes the place of the one from the fixture.
    QCOMPARE(&Os::packages(), static_cast<OsPackages *>(other.get()));
}

QTEST_GUILESS_MAIN(TestOsPackages)
#include "tst_ospackages.moc"
