/*
 * Runs the console user queries and the registry watcher against a simulated computer, so that
 * accounts, keys and time are set by the test. Each test starts from a newly installed world and a
 * cleared VmSecurity, arranges the session or the keys through m_os.world, then calls the static
 * queries or a VmRegistrySpy. Change reports arrive through the event loop, so a test has to
 * process events before it counts them. Retries run on the simulated clock and are driven by
 * m_os.advance. LogCapture is created ahead of the calls whose log lines are checked.
 */
#include <logcapture.h>
#include <osfixture.h>
#include <osregistry.h>
#include <sim/simsession.h>
#include <vmregistryspy.h>
#include <vmsecurity.h>

#include <QSignalSpy>
#include <QTest>

#include <cstring>

namespace {
// The tests that expect this SID don't set it: it has to match the console user that the fixture
// starts with.
const QString kSid = QStringLiteral("S-1-5-21-1000-1000-1000-1001");
// Written with the short root on purpose: bindAndChanges checks that the spy reports the long form
// as its prefix.
const QString kKey = QStringLiteral("HKLM\\Software\\Velmar\\Watched");
} // namespace

// The console user and elevation queries, and the registry watcher with its value access.
class TestVmRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void consoleUser_data();
    void consoleUser();
    void consoleUserIsKeptOnceKnown();
    void hkey_data();
    void hkey();
    void bindAndChanges_data();
    void bindAndChanges();
    void rearmsBeforeEmitting();
    void bindFailures();
    void bindForeverBindsLate();
    void bindForeverStopsWithTheSpy();
    void deletedKeyIsNoLongerWatched();
    void valueAccess();
    void noConsoleUser();

private:
    OsFixture m_os;
};

// QtTest runs this before each test function and each data row. VmSecurity keeps the account once
// it is known, so without the reset a row would see the user and elevation of the row before it.
void TestVmRegistry::init()
{
    m_os = OsFixture::install();
    VmSecurity::resetForTest();
}

void TestVmRegistry::consoleUser_data()
{
    QTest::addColumn<bool>("sessionFails");
    QTest::addColumn<bool>("lookupFails");
    QTest::addColumn<bool>("elevated");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sid");
    QTest::addColumn<bool>("isElevated");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("elevated, console user known")
        << false << false << true << "player" << kSid << true << QStringList();
    QTest::newRow("not elevated") << false << false << false << "player" << kSid << false
                                  << QStringList();
    // When the session query fails, elevation isn't measured either: the session is set elevated,
    // yet false is expected.
    QTest::newRow("no user at the console")
        << true << false << true << ""
        << "" << false << QStringList{"[FAIL] can not query session info"};
    QTest::newRow("unknown account, elevation still measured")
        << false << true << true << ""
        << "" << true << QStringList{"[FAIL] can not lookup account name"};
}

// The first query has to come after the session is set up and the log capture exists, because that
// query fixes the answers and writes the lines checked below.
void TestVmRegistry::consoleUser()
{
    QFETCH(bool, sessionFails);
    QFETCH(bool, lookupFails);
    QFETCH(bool, elevated);
    QFETCH(QString, name);
    QFETCH(QString, sid);
    QFETCH(bool, isElevated);
    QFETCH(QStringList, warnings);
    SimSession &session = m_os.world->session();
    session.setSessionFails(sessionFails);
    session.setLookupFails(lookupFails);
    session.setElevated(elevated);

    LogCapture log;
    QCOMPARE(VmSecurity::isElevated(), isElevated);
    QCOMPARE(VmSecurity::consoleUserName(), name);
    QCOMPARE(VmSecurity::consoleUserSidString(), sid);
    // The whole buffer is compared, not just the SID, so the bytes after the SID must be zero.
    const QByteArray binary = OsSession::sidFromText(sid);
    QByteArray buffer(VmSecurity::kSidBufferSize, '\0');
    buffer.replace(0, binary.size(), binary);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(VmSecurity::consoleUserSid()),
                        VmSecurity::kSidBufferSize),
             buffer);
    for (const QString &w : warnings)
        QVERIFY(log.contains(w));
    // The inited line depends on the session query alone; it is also expected in the row where the
    // account lookup fails.
    if (!sessionFails)
        QVERIFY(log.contains(QStringLiteral("[VmSecurity] inited, elevated: ") +
                             (isElevated ? "true" : "false")));
    else
        QVERIFY(!log.contains("[VmSecurity] inited"));
    // Until the account is known, every use asks again, with its lines.
    const int queries = session.sessionQueries();
    VmSecurity::consoleUserName();
    QCOMPARE(session.sessionQueries(), sid.isEmpty() ? queries + 1 : queries);
}

// The first query settles name, SID and elevation together. Changing the user to bert and the
// elevation to true afterwards must show no effect, cause no further session query and log
// nothing.
void TestVmRegistry::consoleUserIsKeptOnceKnown()
{
    SimSession &session = m_os.world->session();
    session.setConsoleUser("anna", "S-1-5-21-5-5-5-1007");
    QCOMPARE(VmSecurity::consoleUserSidString(), QStringLiteral("S-1-5-21-5-5-5-1007"));
    LogCapture log;
    const int queries = session.sessionQueries();
    session.setConsoleUser("bert", "S-1-5-21-5-5-5-1008");
    session.setElevated(true);
    QCOMPARE(VmSecurity::consoleUserName(), QStringLiteral("anna"));
    QCOMPARE(VmSecurity::isElevated(), false);
    QCOMPARE(session.sessionQueries(), queries);
    QVERIFY(log.texts().isEmpty());
}

void TestVmRegistry::hkey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("short root in lower case") << "hklm\\Software\\X"
                                              << "HKEY_LOCAL_MACHINE\\Software\\X";
    QTest::newRow("long root unchanged") << "HKEY_CURRENT_USER\\Software"
                                         << "HKEY_CURRENT_USER\\Software";
    QTest::newRow("HKCU") << "HKCU\\Software"
                          << "HKEY_CURRENT_USER\\Software";
    QTest::newRow("HKCR") << "HKCR\\.txt"
                          << "HKEY_CLASSES_ROOT\\.txt";
    QTest::newRow("HKCC") << "hkcc\\System"
                          << "HKEY_CURRENT_CONFIG\\System";
    QTest::newRow("HKU") << "HKU\\.DEFAULT"
                         << "HKEY_USERS\\.DEFAULT";
    QTest::newRow("console user") << "@hkcu\\Software\\Velmar"
                                  << "HKEY_USERS\\" + kSid + "\\Software\\Velmar";
    // The first part is put in upper case even when it names no known root; the rest keeps its
    // case.
    QTest::newRow("not a root") << "Software\\Velmar"
                                << "SOFTWARE\\Velmar";
    // A root without a path still gets the separator after it.
    QTest::newRow("root alone") << "HKLM"
                                << "HKEY_LOCAL_MACHINE\\";
}

void TestVmRegistry::hkey()
{
    QFETCH(QString, key);
    QFETCH(QString, normalised);
    QCOMPARE(VmRegistrySpy::hkey(key), normalised);
}

void TestVmRegistry::bindAndChanges_data()
{
    QTest::addColumn<bool>("subtree");
    QTest::addColumn<QString>("changedKey");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("value of the key") << false << kKey << true;
    // Writing into New creates it first, and that changes the watched key's own list of subkeys.
    // Child in the next row exists before the bind, so there only a value inside it changes, which
    // a watch without subtree doesn't report.
    QTest::newRow("direct subkey added") << false << kKey + "\\New" << true;
    QTest::newRow("value in a subkey") << false << kKey + "\\Child" << false;
    QTest::newRow("value in a subkey, subtree") << true << kKey + "\\Child" << true;
    QTest::newRow("deep subkey, subtree") << true << kKey + "\\Child\\Deep\\Er" << true;
    QTest::newRow("beside the key") << true << "HKLM\\Software\\Velmar\\Other" << false;
}

void TestVmRegistry::bindAndChanges()
{
    QFETCH(bool, subtree);
    QFETCH(QString, changedKey);
    QFETCH(bool, emitted);
    OsRegistry &reg = m_os.world->registry();
    // Creates Child and, with it, the watched key. This must come before the bind: binding to a
    // missing key fails, and a Child created later would itself be reported as a new subkey.
    QVERIFY(reg.setValue(kKey + "\\Child", "c", 1));
    VmRegistrySpy spy;
    QSignalSpy changes(&spy, &VmRegistrySpy::valueChanged);
    LogCapture log;
    QVERIFY(spy.bind(kKey, subtree));
    QVERIFY(log.contains("[REGISTRY] bind"));
    QCOMPARE(spy.prefix(), QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Velmar\\Watched"));

    QVERIFY(reg.setValue(changedKey, "v", 2));
    QVERIFY(reg.setValue(changedKey, "v", 3)); // folded into one report
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), emitted ? 1 : 0);

    spy.unbind();
    QVERIFY(log.contains("[REGISTRY] unbind"));
    // Writes to the watched key itself instead of changedKey, so that a watch still active would
    // raise the count in every row, including those that expect no report.
    QVERIFY(reg.setValue(kKey, "v", 4));
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), emitted ? 1 : 0);
    // Unbinding ends the watch but keeps the prefix.
    QCOMPARE(spy.prefix(), QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Velmar\\Watched"));
}

// The receiver writes to the key while the signal is being delivered. If the watch were renewed
// only after emitting, that write would fall into the gap and count would stay at 1. The guard on
// the first call keeps the receiver from triggering itself endlessly.
void TestVmRegistry::rearmsBeforeEmitting()
{
    OsRegistry &reg = m_os.world->registry();
    QVERIFY(reg.createKey(kKey));
    VmRegistrySpy spy;
    QVERIFY(spy.bind(kKey, false));
    int count = 0;
    connect(&spy, &VmRegistrySpy::valueChanged, this, [&] {
        // A receiver that changes the key is told about its own change too.
        if (++count == 1)
            VmRegistrySpy::writeValue(kKey + "\\fromReceiver", 1);
    });
    VmRegistrySpy::writeValue(kKey + "\\v", 1);
    // The first pass delivers the outer write, the second the one made by the receiver.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(count, 2);
}

void TestVmRegistry::bindFailures()
{
    VmRegistrySpy spy;
    LogCapture log;
    QVERIFY(!spy.bind("HKXX\\Software", false));
    QCOMPARE(log.count("[FAIL] invalid registry key:"), 1);
    // The prefix is set even when the bind fails: as given for an unknown root, in the long form
    // for a known root whose key is missing.
    QCOMPARE(spy.prefix(), QStringLiteral("HKXX\\Software"));
    QVERIFY(!spy.bind("HKLM\\Software\\Missing", true));
    QCOMPARE(log.count("[FAIL] can't open registry key:"), 1);
    QVERIFY(log.contains("err: 2"));
    QCOMPARE(spy.prefix(), QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Missing"));
    QVERIFY(!log.contains("[REGISTRY] unbind")); // never bound
}

void TestVmRegistry::bindForeverBindsLate()
{
    const QString key = QStringLiteral("@HKCU\\Software\\Velmar\\Velmar Launcher\\ExtraInfo");
    VmRegistrySpy spy;
    QSignalSpy changes(&spy, &VmRegistrySpy::valueChanged);
    LogCapture log;
    // The first attempt is made at once and logs its failure; the later ones follow every 2000 ms.
    spy.bindForever(key, true);
    QCOMPARE(log.count("[FAIL] can't open registry key:"), 1);

    m_os.advance(2000);
    m_os.advance(2000);
    QCOMPARE(log.count("[FAIL]"), 1); // retries are silent
    QVERIFY(!log.contains("[REGISTRY] bind"));

    QVERIFY(m_os.world->registry().createKey(key));
    // The key appears at 4000 ms, just after the second retry. The next one is due at 6000, so
    // nothing may happen at 5999 and the bind comes with the last millisecond.
    m_os.advance(1999);
    QVERIFY(!log.contains("[REGISTRY] bind"));
    m_os.advance(1);
    QCOMPARE(log.count("[REGISTRY] bind"), 1);
    m_os.advance(10000); // bound: no more retries
    QCOMPARE(log.count("[REGISTRY] bind"), 1);

    // Creates the subkey Deeper and the value in it; both changes arrive as one report, and only
    // because the bind covers the subtree.
    VmRegistrySpy::writeValue(key + "\\Deeper\\shortcut000", QStringLiteral("x"));
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 1);
}

void TestVmRegistry::bindForeverStopsWithTheSpy()
{
    const QString key = QStringLiteral("HKLM\\Software\\Later");
    LogCapture log;
    auto spy = std::make_unique<VmRegistrySpy>();
    spy->bindForever(key, false);
    spy.reset();
    QVERIFY(m_os.world->registry().createKey(key));
    // Two retry periods, enough for a surviving retry to find the key and log a bind.
    m_os.advance(4000);
    QVERIFY(!log.contains("[REGISTRY] bind"));

    // unbind ends the retrying as well.
    VmRegistrySpy other;
    other.bindForever("HKLM\\Software\\EvenLater", false);
    other.unbind();
    QVERIFY(m_os.world->registry().createKey("HKLM\\Software\\EvenLater"));
    m_os.advance(4000);
    QVERIFY(!log.contains("[REGISTRY] bind"));
}

// The removal fires the watch once more, but renewing it fails because the key is gone. Creating
// the key again under the same path doesn't bring the watch back.
void TestVmRegistry::deletedKeyIsNoLongerWatched()
{
    OsRegistry &reg = m_os.world->registry();
    QVERIFY(reg.createKey(kKey));
    VmRegistrySpy spy;
    QSignalSpy changes(&spy, &VmRegistrySpy::valueChanged);
    QVERIFY(spy.bind(kKey, false));
    LogCapture log;
    QVERIFY(reg.removeKey(kKey));
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 1); // the removal is still reported
    QVERIFY(log.contains("[FAIL] can't watch registry key:"));
    QVERIFY(reg.setValue(kKey, "v", 1));
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 1);
}

void TestVmRegistry::valueAccess()
{
    const QString base = QStringLiteral("HKLM\\Software\\Velmar");
    // The last part of a path is the value's name, so this writes a value Watched into the key
    // Velmar. The next line creates a subkey of the same name beside it; the two don't collide.
    VmRegistrySpy::writeValue(base + "\\Watched", QStringLiteral("own"));
    VmRegistrySpy::writeValue(base + "\\Watched\\name", QStringLiteral("inner"));
    VmRegistrySpy::writeValue(base + "\\Watched\\Sub\\deep", 5);
    QCOMPARE(VmRegistrySpy::readValue(base + "\\Watched\\name").toString(),
             QStringLiteral("inner"));
    QCOMPARE(VmRegistrySpy::readValue(base + "\\Watched\\absent", 7).toInt(), 7);
    QVERIFY(VmRegistrySpy::containsKey(base + "\\Watched\\name"));
    QVERIFY(!VmRegistrySpy::containsKey(base + "\\Watched\\Sub")); // a key, not a value

    VmRegistrySpy spy;
    // With no prefix, a relative name can't be resolved, while a path that starts with a root is
    // read without any bind.
    QVERIFY(!spy.value().isValid()); // never bound
    QVERIFY(!spy.keyValue("name").isValid());
    QCOMPARE(spy.keyValue("HKLM\\Software\\Velmar\\Watched\\name").toString(),
             QStringLiteral("inner"));
    QVERIFY(spy.bind(kKey, false));
    // value() treats the prefix as a value path: it gives the value Watched in Velmar, not
    // something inside the bound key. keyValue() appends its name to the prefix instead.
    QCOMPARE(spy.value().toString(), QStringLiteral("own"));
    QCOMPARE(spy.keyValue("name").toString(), QStringLiteral("inner"));
    QCOMPARE(spy.keyValue("Sub\\deep").toUInt(), 5u);
    QCOMPARE(spy.keyValue("hklm\\Software\\Velmar\\Watched\\name").toString(),
             QStringLiteral("inner"));
    QCOMPARE(spy.keyValue("missing", QStringLiteral("d")).toString(), QStringLiteral("d"));

    // The console user's hive is HKCU, whichever name reaches it.
    VmRegistrySpy::writeValue("@HKCU\\Software\\Velmar\\Common\\ExtraInfo\\UUID",
                              QStringLiteral("u"));
    QCOMPARE(
        VmRegistrySpy::readValue("HKEY_CURRENT_USER\\Software\\Velmar\\Common\\ExtraInfo\\UUID")
            .toString(),
        QStringLiteral("u"));

    // removeKey takes the value and the subkey of that name.
    VmRegistrySpy::writeValue(base + "\\Sub", QStringLiteral("value named Sub"));
    VmRegistrySpy::writeValue(base + "\\Sub\\x", 1);
    VmRegistrySpy::removeKey(base + "\\Sub");
    QVERIFY(!VmRegistrySpy::containsKey(base + "\\Sub"));
    QVERIFY(!m_os.world->registry().keyExists(base + "\\Sub"));
    // The removal stays within the given name; the sibling key is left alone.
    QVERIFY(m_os.world->registry().keyExists(base + "\\Watched"));
}

void TestVmRegistry::noConsoleUser()
{
    m_os.world->session().setSessionFails(true);
    const QString key = QStringLiteral("@HKCU\\Software\\Velmar\\v");
    // The empty SID leaves two separators in a row, so the path doesn't name a real hive.
    QCOMPARE(VmRegistrySpy::hkey(key), QStringLiteral("HKEY_USERS\\\\Software\\Velmar\\v"));
    // Plants a value where the path would lead if the doubled separator were collapsed. The read
    // must then still give 9 and not 1, and the write of 2 must leave this value at 1.
    QVERIFY(m_os.world->registry().setValue("HKEY_USERS\\Software\\Velmar", "v", 1));
    // No hive: reads give the default, writes do nothing, binding fails.
    QCOMPARE(VmRegistrySpy::readValue(key, 9).toInt(), 9);
    VmRegistrySpy::writeValue(key, 2);
    QCOMPARE(m_os.world->registry().value("HKEY_USERS\\Software\\Velmar", "v").toInt(), 1);
    QVERIFY(!VmRegistrySpy::containsKey(key));
    VmRegistrySpy spy;
    QVERIFY(!spy.bind("@HKCU\\Software", false));
}

// No GUI is needed: a core application supplies the event loop that delivers the change reports.
QTEST_GUILESS_MAIN(TestVmRegistry)
#include "tst_vmregistry.moc"
