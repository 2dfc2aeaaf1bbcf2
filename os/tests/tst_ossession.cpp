/*
 * Checks the session layer in three parts: the text and binary forms of a sid, converted by static
 * functions of OsSession; the simulated session, whose answers and failures are set by hand; and
 * the native session, held against what the system's passwd calls report for the user running the
 * test. The parts share no state, since each builds its own session or world.
 */
#include <native/nativesession.h>
#include <osregistry.h>
#include <ossession.h>
#include <sim/simsession.h>
#include <sim/simworld.h>

#include <QJsonDocument>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

class TestOsSession : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs this with sidForms() by the _data suffix and runs that slot once per row.
    void sidForms_data();
    void sidForms();
    void simSession();
    void nativeSession();
};

void TestOsSession::sidForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("binary");
    // Revision 01, count 05, a six-byte big-endian authority (5), then little-endian 32-bit
    // sub-authorities: 15000000 is 21 and e9030000 is 0x3e9, or 1001.
    QTest::newRow("user") << "S-1-5-21-1-2-3-1001"
                          << QByteArray::fromHex(
                                 "010500000000000515000000010000000200000003000000e9030000");
    QTest::newRow("well-known") << "S-1-5-18" << QByteArray::fromHex("010100000000000512000000");
    QTest::newRow("lower-case s") << "s-1-5-18" << QByteArray::fromHex("010100000000000512000000");
    // From here on the binary is empty, which stands for a refused text.
    QTest::newRow("no sub-authority") << "S-1-5" << QByteArray();
    QTest::newRow("revision 2") << "S-2-5-18" << QByteArray();
    QTest::newRow("not a number") << "S-1-5-x" << QByteArray();
    // 4294967296 is 2^32, one more than 32 bits hold.
    QTest::newRow("sub-authority too large") << "S-1-5-4294967296" << QByteArray();
    // A sid has room for 15 sub-authorities at most.
    QTest::newRow("16 sub-authorities") << "S-1-5-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
}

void TestOsSession::sidForms()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, binary);
    QCOMPARE(OsSession::sidFromText(text), binary);
    if (!binary.isEmpty()) {
        // The way back gives a capital S, so the lower-case row matches only after toUpper().
        QCOMPARE(OsSession::sidToText(binary), text.toUpper());
        QVERIFY(binary.size() <= OsSession::kMaxSidSize);
        // A truncated binary sid is none.
        QCOMPARE(OsSession::sidToText(binary.left(binary.size() - 1)), QString());
    }
}

// The failure switches are never turned back, so each step runs on top of those before it.
void TestOsSession::simSession()
{
    auto world = std::make_shared<SimWorld>();
    SimSession &s = world->session();
    QCOMPARE(s.consoleUserName(), std::optional<QString>(QStringLiteral("player")));
    QCOMPARE(s.lookupAccount("player")->sidText, QStringLiteral("S-1-5-21-1000-1000-1000-1001"));
    QCOMPARE(s.lookupAccount("player")->sid,
             OsSession::sidFromText("S-1-5-21-1000-1000-1000-1001"));
    QVERIFY(!s.lookupAccount("someone else"));
    QCOMPARE(s.isElevated(), std::optional<bool>(false));
    s.setElevated(true);
    QCOMPARE(s.isElevated(), std::optional<bool>(true));
    s.setElevationFails(true);
    QVERIFY(!s.isElevated());
    s.setLookupFails(true);
    QVERIFY(!s.lookupAccount("player"));
    // Checked before setSessionFails(), so the failed lookup alone accounts for the empty sid.
    QCOMPARE(s.consoleUserSid(), QString());
    s.setSessionFails(true);
    QVERIFY(!s.consoleUserName());

    const QByteArray json = R"({"consoleUserName": "anna", "consoleUserSid": "S-1-5-21-4-4-4-1004",
                                "elevated": true})";
    auto loaded = SimWorld::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(loaded);
    QCOMPARE(loaded->session().consoleUserSid(), QStringLiteral("S-1-5-21-4-4-4-1004"));
    QCOMPARE(loaded->session().isElevated(), std::optional<bool>(true));
    // The one sid in the JSON must reach the registry as well as the session.
    QCOMPARE(loaded->registry().consoleUserSid(), QStringLiteral("S-1-5-21-4-4-4-1004"));
}

void TestOsSession::nativeSession()
{
    NativeSession s;
    const passwd *pw = getpwuid(getuid());
    QVERIFY(pw);
    QCOMPARE(s.consoleUserName(), std::optional<QString>(QString::fromLocal8Bit(pw->pw_name)));
    const auto account = s.lookupAccount(QString::fromLocal8Bit(pw->pw_name));
    QVERIFY(account);
    QVERIFY(account->sidText.startsWith(u"S-1-5-21-"));
    // The uid is the last sub-authority: uid 1000 gives a sid ending in "-1000".
    QVERIFY(account->sidText.endsWith(QLatin1Char('-') + QString::number(getuid())));
    // A second, fresh instance must arrive at the same sid.
    QCOMPARE(account->sidText, NativeSession().consoleUserSid()); // stable
    QCOMPARE(OsSession::sidToText(account->sid), account->sidText);
    QVERIFY(!s.lookupAccount("no-such-user-here"));
    // Compared with the effective uid, so the test holds for root and ordinary users alike.
    QCOMPARE(s.isElevated(), std::optional<bool>(geteuid() == 0));
}

QTEST_GUILESS_MAIN(TestOsSession)
#include "tst_ossession.moc"
