/*
 * Checks how analytics items become lines of text and are read back, and how the settings behind
 * them are chosen. Items are merged from several sources, written as one line of escaped key=value
 * pairs, decoded into a query again, and split out of raw file data with a flag for damage. All
 * tests but the last are table driven: a function ending in _data fills the rows, and its partner
 * fetches one row per run by column name, so names and types must agree in both. Options and the
 * application name outlive a row, so rows use prefixes of their own or overwrite the value they
 * read.
 */
#include <analyticsfixture.h>
#include <logcapture.h>

#include <xanalyticsqueue.h>
#include <xenvironment.h>

#include <QTest>

using Query = XAnalyticsQueue::Query;

class TestXAnalyticsQueue : public QObject
{
    Q_OBJECT

private slots:
    // Called through the class, as it is static; the other three work on the one m_fixture that
    // lives across all tests.
    void initTestCase() { AnalyticsFixture::initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }
    void cleanupTestCase() { m_fixture.cleanupTestCase(); }

    void linesSortKeysAndEncodeEverything_data();
    void linesSortKeysAndEncodeEverything();
    void decodeLineReadsOnlyWrittenLines_data();
    void decodeLineReadsOnlyWrittenLines();
    void readLinesKeepsTheLastEmptyLineAndFindsDamage_data();
    void readLinesKeepsTheLastEmptyLineAndFindsDamage();
    void itemsFollowTheirPrecedence_data();
    void itemsFollowTheirPrecedence();
    void oneTokenRule_data();
    void oneTokenRule();
    void endpointsAreHttpsOrLoopback_data();
    void endpointsAreHttpsOrLoopback();
    void lockedValueTellsAChange();

private:
    AnalyticsFixture m_fixture;
};

void TestXAnalyticsQueue::linesSortKeysAndEncodeEverything_data()
{
    QTest::addColumn<QVariantMap>("items");
    QTest::addColumn<QByteArray>("line");

    // Keys sort by character code, not alphabetically: "B" (0x42), "_" (0x5F), "a" (0x61), "b"
    // (0x62).
    QTest::newRow("order") << QVariantMap{{"b", "2"}, {"a", 1}, {"B", 3}, {"_id", "x"}}
                           << QByteArray("B=3&_id=x&a=1&b=2");
    // Digits are compared as characters, too: after the nine letters of "dimension", "1" comes
    // before "2", so 10 precedes 2.
    QTest::newRow("dimension10 before dimension2")
        << QVariantMap{{"dimension2", "v"}, {"dimension10", "w"}}
        << QByteArray("dimension10=w&dimension2=v");
    // The number does not fit in 32 bits and must come out as plain digits, without an exponent.
    // Booleans are written as words.
    QTest::newRow("values") << QVariantMap{{"t", true}, {"f", false}, {"n", qint64(1700000000123)}}
                            << QByteArray("f=false&n=1700000000123&t=true");
    // A blank becomes %20 rather than a plus sign, and é becomes its two UTF-8 bytes, C3 A9. The
    // characters ~ - . _ stay as they are.
    QTest::newRow("reserved and UTF-8")
        << QVariantMap{{"e_n", "a b&c=d/é~-._"}} << QByteArray("e_n=a%20b%26c%3Dd%2F%C3%A9~-._");
    // A raw line feed would split the line in readLines(), and a raw ampersand would start another
    // item, so keys are escaped like values.
    QTest::newRow("keys cannot break the line")
        << QVariantMap{{"a\nb", "1"}, {"c&d", "2"}} << QByteArray("a%0Ab=1&c%26d=2");
    // An item without a key is left out because decodeLine() refuses "=x". An empty value is legal
    // and keeps its equals sign.
    QTest::newRow("empty key left out") << QVariantMap{{"", "x"}, {"a", ""}} << QByteArray("a=");
}

void TestXAnalyticsQueue::linesSortKeysAndEncodeEverything()
{
    QFETCH(QVariantMap, items);
    QFETCH(QByteArray, line);
    // Encoding is checked in both directions: the items must give the expected line, and decoding
    // that line and encoding it again must give the same bytes.
    const QByteArray encoded = XAnalyticsQueue::encodeItems(items);
    QCOMPARE(encoded, line);
    // What the upload writes again is the same line.
    const std::optional<Query> query = XAnalyticsQueue::decodeLine(encoded);
    QVERIFY(query);
    QCOMPARE(XAnalyticsQueue::encodeQuery(*query), line);
}

void TestXAnalyticsQueue::decodeLineReadsOnlyWrittenLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("reencoded");

    // An empty line is valid and stands for a query without items, which is written as an empty
    // line again. Callers cannot treat it as an error.
    QTest::newRow("empty") << QByteArray() << true << QByteArray();
    QTest::newRow("one item") << QByteArray("rec=1") << true << QByteArray("rec=1");
    QTest::newRow("empty value") << QByteArray("a=&b=1") << true << QByteArray("a=&b=1");
    // Reading is more lenient than writing: %2f comes back in upper case, and %41 comes back as a
    // bare "A", which needs no escape.
    QTest::newRow("lower-case escape") << QByteArray("a=%2f%41") << true << QByteArray("a=%2FA");
    // A decoded query keeps the order of the line. Only encodeItems() sorts, through the map it is
    // given.
    QTest::newRow("order kept") << QByteArray("z=1&a=2") << true << QByteArray("z=1&a=2");
    QTest::newRow("no equals") << QByteArray("rec") << false << QByteArray();
    QTest::newRow("empty key") << QByteArray("=1") << false << QByteArray();
    QTest::newRow("trailing ampersand") << QByteArray("a=1&") << false << QByteArray();
    QTest::newRow("short escape") << QByteArray("a=%4") << false << QByteArray();
    QTest::newRow("bad escape") << QByteArray("a=%ZZ") << false << QByteArray();
    // A character that the encoder would have escaped makes the whole line invalid when it appears
    // raw, as here and in the rows below.
    QTest::newRow("blank") << QByteArray("a=b c") << false << QByteArray();
    QTest::newRow("carriage return") << QByteArray("a=1\r") << false << QByteArray();
    QTest::newRow("second equals") << QByteArray("a=1=2") << false << QByteArray();
    // The explicit length of 4 keeps the zero byte; without it the array would end after 0xFF.
    QTest::newRow("binary") << QByteArray("a=\xff\x00", 4) << false << QByteArray();
}

void TestXAnalyticsQueue::decodeLineReadsOnlyWrittenLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(QByteArray, reencoded);
    const std::optional<Query> query = XAnalyticsQueue::decodeLine(line);
    QCOMPARE(bool(query), valid);
    if (query)
        QCOMPARE(XAnalyticsQueue::encodeQuery(*query), reencoded);
}

void TestXAnalyticsQueue::readLinesKeepsTheLastEmptyLineAndFindsDamage_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("damaged");

    // The count includes the empty piece after the final line feed: "a=1", "b=2" and "" make 3.
    QTest::newRow("two lines") << QByteArray("a=1\nb=2\n") << 3 << false;
    // Without a line feed "b=2" counts as unfinished. It is replaced by the empty last line, which
    // leaves "a=1" and "", and this is not reported as damage.
    QTest::newRow("no final line feed") << QByteArray("a=1\nb=2") << 2 << false;
    QTest::newRow("empty file") << QByteArray() << 1 << false;
    QTest::newRow("blank lines") << QByteArray("\n\na=1\n") << 4 << false;
    // The last line, cut short, is dropped alone.
    QTest::newRow("zeros after a crash") << QByteArray("a=1\n\0\0\0", 7) << 2 << false;
    QTest::newRow("torn line") << QByteArray("a=1\nb=2\ne_c=app&e_a") << 3 << false;
    // The zeros are closed by a line feed here, so they form a complete line that cannot be valid:
    // damage. The line still counts, giving "a=1", the zeros, "b=2" and "", so 4.
    QTest::newRow("zeros inside") << QByteArray("a=1\n\0\0\nb=2\n", 11) << 4 << true;
    // The carriage return stays at the end of each line, where decodeLine() refuses it.
    QTest::newRow("CR LF") << QByteArray("a=1\r\nb=2\r\n") << 3 << true;
    QTest::newRow("text of another program") << QByteArray("[Settings]\nkey=value\n") << 3 << true;
}

void TestXAnalyticsQueue::readLinesKeepsTheLastEmptyLineAndFindsDamage()
{
    QFETCH(QByteArray, data);
    QFETCH(int, lines);
    QFETCH(bool, damaged);
    // Starts as the opposite of the expected value, so the test fails if readLines() leaves the
    // flag untouched in either case.
    bool found = !damaged;
    const QList<QByteArray> read = XAnalyticsQueue::readLines(data, &found);
    QCOMPARE(read.size(), lines);
    QCOMPARE(found, damaged);
    // Every line read is a complete one of the data; the last is always empty.
    QVERIFY(read.last().isEmpty());
    for (const QByteArray &line : read.first(read.size() - 1))
        QVERIFY(data.contains(line + '\n'));
}

void TestXAnalyticsQueue::itemsFollowTheirPrecedence_data()
{
    using Mapping = QMap<QString, QString>;
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("plain") << QVariantMap{} << QVariantMap{{"e_c", "app"}} << Mapping{} << ""
                           << QVariantMap{
                                  {"rec", 1}, {"idsite", "33"}, {"e_c", "app"}, {"_id", "cid"}};
    // A property beats both the fixed item "idsite" and the parameter "e_c".
    QTest::newRow("property over fixed and params")
        << QVariantMap{{"idsite", "7"}, {"e_c", "mine"}} << QVariantMap{{"e_c", "app"}} << Mapping{}
        << "" << QVariantMap{{"rec", 1}, {"idsite", "7"}, {"e_c", "mine"}, {"_id", "cid"}};
    QTest::newRow("property _id is sent instead of the client id")
        << QVariantMap{{"_id", "theirs"}} << QVariantMap{} << Mapping{} << ""
        << QVariantMap{{"rec", 1}, {"idsite", "33"}, {"_id", "theirs"}};
    // "uid" is the exception to the rule that properties win: a user identity that is set replaces
    // the property, while an empty one leaves it alone, as the next row shows.
    QTest::newRow("uid replaced by the user identity")
        << QVariantMap{{"uid", "theirs"}} << QVariantMap{} << Mapping{} << "me"
        << QVariantMap{{"rec", 1}, {"idsite", "33"}, {"uid", "me"}, {"_id", "cid"}};
    QTest::newRow("uid kept without a user identity")
        << QVariantMap{{"uid", "theirs"}} << QVariantMap{} << Mapping{} << ""
        << QVariantMap{{"rec", 1}, {"idsite", "33"}, {"uid", "theirs"}, {"_id", "cid"}};
    QTest::newRow("mapping renames properties and params")
        << QVariantMap{{"p", "1"}} << QVariantMap{{"e_c", "app"}}
        << Mapping{{"p", "dimension1"}, {"e_c", "cat"}} << ""
        << QVariantMap{
               {"rec", 1}, {"idsite", "33"}, {"dimension1", "1"}, {"cat", "app"}, {"_id", "cid"}};
    // Renaming comes before the precedence is applied. The parameter "e_c" becomes "cat", meets
    // the property "cat" under that name and loses to it.
    QTest::newRow("a renamed param yields to a property")
        << QVariantMap{{"cat", "mine"}} << QVariantMap{{"e_c", "app"}} << Mapping{{"e_c", "cat"}}
        << "" << QVariantMap{{"rec", 1}, {"idsite", "33"}, {"cat", "mine"}, {"_id", "cid"}};
}

void TestXAnalyticsQueue::itemsFollowTheirPrecedence()
{
    using Mapping = QMap<QString, QString>;
    QFETCH(QVariantMap, props);
    QFETCH(QVariantMap, params);
    QFETCH(Mapping, mapping);
    QFETCH(QString, user);
    QFETCH(QVariantMap, expected);

    QObject owner;
    XAnalyticsQueue::Policy policy;
    // The policy is complete before the queue is built from it. clientKey names the item that
    // carries the client identity, hence "_id" with "cid" in the expected maps.
    policy.fileName = "ItemsTest.log";
    policy.clientKey = "_id";
    XAnalyticsQueue queue(&owner, policy);
    queue.clientIdentity.set("cid");
    queue.userIdentity.set(user);
    queue.mapping.set(mapping);
    QCOMPARE(queue.items({{"rec", 1}, {"idsite", "33"}}, props, params), expected);
}

void TestXAnalyticsQueue::oneTokenRule_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("token");

    // Each row has a prefix of its own, so options of other rows do not count.
    QTest::newRow("application name with location")
        << "p1"
        << QVariantMap{{"p1.Arcwell.world.production", "app-loc"},
                       {"p1.Arcwell", "app"},
                       {"p1.world.production", "loc"},
                       {"p1", "plain"}}
        << "app-loc";
    // The application name weighs more than the location: "p2.Arcwell" wins over
    // "p2.world.production".
    QTest::newRow("application name alone")
        << "p2" << QVariantMap{{"p2.Arcwell", "app"}, {"p2.world.production", "loc"}} << "app";
    QTest::newRow("generic with location")
        << "p3" << QVariantMap{{"p3.world.production", "loc"}, {"p3", "plain"}} << "loc";
    QTest::newRow("generic alone") << "p4" << QVariantMap{{"p4", "plain"}} << "plain";
    // An option that is set but empty counts as not set, so the search goes on to the next name
    // that has a value.
    QTest::newRow("empty per-application value falls back")
        << "p5" << QVariantMap{{"p5.Arcwell.world.production", ""}, {"p5.world.production", "loc"}}
        << "loc";
    QTest::newRow("none") << "p0" << QVariantMap{} << "";
}

void TestXAnalyticsQueue::oneTokenRule()
{
    QFETCH(QString, prefix);
    QFETCH(QVariantMap, options);
    QFETCH(QString, token);
    QCoreApplication::setApplicationName("Arcwell");
    // The location is the suffix of the option names, so it has to match the one spelled out in
    // the rows, as does the application name.
    XEnvironment::envRef("server.location") = "world.production";
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        XEnvironment::envRef(it.key()) = it.value();
    QCOMPARE(XAnalyticsQueue::configuredToken(prefix), token);
}

void TestXAnalyticsQueue::endpointsAreHttpsOrLoopback_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QUrl>("endpoint");
    QTest::addColumn<bool>("warned");

    QTest::newRow("https") << "https://analytics.example.invalid/matomo.php"
                           << QUrl("https://analytics.example.invalid/matomo.php") << false;
    QTest::newRow("loopback") << "http://127.0.0.1:8080/m" << QUrl("http://127.0.0.1:8080/m")
                              << false;
    QTest::newRow("localhost") << "http://localhost/m" << QUrl("http://localhost/m") << false;
    // A refused address gives an empty URL and a log line. An option that is not set gives the
    // same empty URL but no log line, so the log is what tells the two apart.
    QTest::newRow("plain http") << "http://analytics.example.invalid/matomo.php" << QUrl() << true;
    QTest::newRow("other scheme") << "ftp://analytics.example.invalid/" << QUrl() << true;
    QTest::newRow("unset") << "" << QUrl() << false;
}

void TestXAnalyticsQueue::endpointsAreHttpsOrLoopback()
{
    QFETCH(QString, option);
    QFETCH(QUrl, endpoint);
    QFETCH(bool, warned);
    XEnvironment::envRef("server.location") = "world.production";
    // The function is asked for "test.endpoint" and adds the location itself. Every row writes
    // this same option, so nothing is left over from the row before.
    XEnvironment::envRef("test.endpoint.world.production") = option;
    // Must exist before the call below, whose message it is to catch.
    LogCapture log;
    QCOMPARE(XAnalyticsQueue::configuredEndpoint("test.endpoint"), endpoint);
    QCOMPARE(log.contains("[FAIL] analytics endpoint is neither https nor local:"), warned);
}

void TestXAnalyticsQueue::lockedValueTellsAChange()
{
    XLockedValue<QString> value;
    // A new value already equals a null string, so setting one is no change. set() returns true
    // just when the stored value differs, as the two calls with "a" show.
    QVERIFY(!value.set(QString()));
    QVERIFY(value.set("a"));
    QVERIFY(!value.set("a"));
    QCOMPARE(value.get(), "a");
}

QTEST_GUILESS_MAIN(TestXAnalyticsQueue)
#include "tst_xanalyticsqueue.moc"
