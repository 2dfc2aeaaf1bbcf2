/*
 * Checks the DDC/CI framing and the transfer steps of NativeDdc without hardware. Requests are
 * compared with frames worked by hand, and a table of good and damaged replies goes through the
 * decoder, which has to give the right reason for each refusal. The transfer tests run getVcp and
 * setVcp against FakeI2cDevice, which logs its writes and reads; where a test hooks the
 * RecordingSleeper, the sleeps go into that same log, so one list shows traffic and waits in their
 * order.
 */
#include <fakei2cdevice.h>
#include <native/nativeddc.h>
#include <sim/recordingsleeper.h>

#include <QTest>

using NativeDdc::ReplyStatus;

// Makes ReplyStatus known to QVariant, which carries the status column from replies_data to
// replies.
Q_DECLARE_METATYPE(NativeDdc::ReplyStatus)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A reply frame with its checksum byte replaced.
QByteArray withChecksum(QByteArray frame, quint8 sum)
{
    frame[frame.size() - 1] = char(sum);
    return frame;
}

} // namespace

class TestNativeDdc : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void replies_data();
    void replies();
    void getWaitsBeforeReading();
    void setWaitsAfterWriting();
    void failedTransfers();
};

void TestNativeDdc::requests_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    // Checksums worked by hand: XOR from the display address 0x6E.
    QTest::newRow("get brightness") << NativeDdc::getVcpRequest(0x10) << hex("51820110ac");
    QTest::newRow("get version") << NativeDdc::getVcpRequest(0xDF) << hex("518201df63");
    // The value goes out high byte first: 80 is 00 50, and 6E ^ 51 ^ 84 ^ 03 ^ 10 ^ 00 ^ 50 gives
    // the checksum F8.
    QTest::newRow("set brightness 80")
        << NativeDdc::setVcpRequest(0x10, 80) << hex("518403100050f8");
    // 80 leaves the high byte zero; 0x1234 fills both, so a high byte that gets lost shows up
    // here.
    QTest::newRow("set high byte")
        << NativeDdc::setVcpRequest(0xDC, 0x1234) << hex("518403dc123442");
}

void TestNativeDdc::requests()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    // Compared as hex text, so that a failure prints bytes one can read.
    QCOMPARE(frame.toHex(), expected.toHex());
}

void TestNativeDdc::replies_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("code");
    QTest::addColumn<ReplyStatus>("status");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("current");

    // Eleven bytes: source, length with its top bit set (88 for 8), opcode 02, result, code, type,
    // maximum and current with the high byte first, checksum.
    const QByteArray good = FakeI2cDevice::getVcpReply(0x10, 0, 0, 100, 0x4B);
    QTest::newRow("good") << good << 0x10 << ReplyStatus::Ok << 0 << 100 << 0x4B;
    // Hand-made, so the fake's framing is checked too.
    QTest::newRow("good by hand") << hex("6e880200120100ff01326b") << 0x12 << ReplyStatus::Ok << 1
                                  << 0xFF << 0x0132;
    QTest::newRow("trailing bytes ignored")
        << good + hex("ffff") << 0x10 << ReplyStatus::Ok << 0 << 100 << 0x4B;
    QTest::newRow("bad checksum") << withChecksum(good, quint8(good.back()) ^ 0x01) << 0x10
                                  << ReplyStatus::BadChecksum << 0 << 0 << 0;
    // The checksum is a plain XOR, so another seed changes it by the XOR of the two seeds and the
    // frame need not be summed again.
    QTest::newRow("checksum from the request's seed")
        << withChecksum(good,
                        quint8(good.back()) ^ NativeDdc::kHostAddress ^ NativeDdc::kDisplayAddress)
        << 0x10 << ReplyStatus::BadChecksum << 0 << 0 << 0;
    // The checksum is adjusted to the changed source byte, so an XOR over the bytes as they came
    // would still agree. The frame has to be refused all the same, and BadChecksum is the status
    // for it.
    QByteArray otherSource = good;
    otherSource[0] = char(0x6F);
    otherSource = withChecksum(otherSource, quint8(good.back()) ^ 0x6E ^ 0x6F);
    QTest::newRow("other source address")
        << otherSource << 0x10 << ReplyStatus::BadChecksum << 0 << 0 << 0;
    QTest::newRow("cut short") << good.first(7) << 0x10 << ReplyStatus::BadLength << 0 << 0 << 0;
    QTest::newRow("two bytes") << good.first(2) << 0x10 << ReplyStatus::BadLength << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << 0x10 << ReplyStatus::BadLength << 0 << 0 << 0;
    QTest::newRow("length bit missing")
        << hex("6e0802001000006400") << 0x10 << ReplyStatus::BadLength << 0 << 0 << 0;
    // A well-framed reply of the wrong length (a capabilities fragment, say).
    QTest::newRow("wrong length") << hex("6e83e300005e") << 0x10 << ReplyStatus::BadLength << 0 << 0
                                  << 0;
    // The XOR leaves out the zero bytes, which change nothing, and ends with the reply's seed
    // 0x50. The result 0x8A is correct, so the opcode 03 is the one reason left to refuse the
    // frame.
    QTest::newRow("wrong opcode") << withChecksum(hex("6e88030010000064004b00"),
                                                  0x6E ^ 0x88 ^ 0x03 ^ 0x10 ^ 0x64 ^ 0x4B ^ 0x50)
                                  << 0x10 << ReplyStatus::BadOpcode << 0 << 0 << 0;
    QTest::newRow("unsupported code") << FakeI2cDevice::getVcpReply(0x10, 1, 0, 0, 0) << 0x10
                                      << ReplyStatus::Unsupported << 0 << 0 << 0;
    // The length byte 80 announces no data, and 50 ^ 6E ^ 80 gives BE: a valid frame that carries
    // no answer, hence a status of its own.
    QTest::newRow("null message") << hex("6e80be") << 0x10 << ReplyStatus::Null << 0 << 0 << 0;
    QTest::newRow("reply for another code") << FakeI2cDevice::getVcpReply(0x12, 0, 0, 100, 50)
                                            << 0x10 << ReplyStatus::OtherCode << 0 << 0 << 0;
    // FF in the length's place cannot announce the 8 bytes of a feature reply, so the length is
    // the reason given, not the checksum or the source.
    QTest::newRow("idle bus") << QByteArray(11, char(0xFF)) << 0x10 << ReplyStatus::BadLength << 0
                              << 0 << 0;
}

void TestNativeDdc::replies()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, code);
    QFETCH(ReplyStatus, status);
    QFETCH(int, type);
    QFETCH(int, maximum);
    QFETCH(int, current);

    NativeDdc::VcpReply reply;
    QCOMPARE(NativeDdc::decodeGetVcpReply(frame, quint8(code), &reply), status);
    // The other rows hold zeros for type, maximum and current only to fill the columns; they are
    // not compared.
    if (status == ReplyStatus::Ok) {
        QCOMPARE(int(reply.type), type);
        QCOMPARE(int(reply.maximum), maximum);
        QCOMPARE(int(reply.current), current);
    }
}

void TestNativeDdc::getWaitsBeforeReading()
{
    FakeI2cDevice device;
    device.setFeature(0x10, {40, 100, 0});
    RecordingSleeper sleeper;
    sleeper.setHook([&](qint64 ms) { device.note(QStringLiteral("sleep %1").arg(ms)); });

    NativeDdc::VcpReply reply;
    QVERIFY(NativeDdc::getVcp(device, sleeper, 0x10, &reply));
    QCOMPARE(reply.current, quint16(40));
    QCOMPARE(reply.maximum, quint16(100));
    // The wait has to stand between write and read, as the display needs time to prepare its
    // answer. 11 is the length of a whole feature reply.
    QCOMPARE(device.log(), (QStringList{QStringLiteral("write 51 82 01 10 ac"),
                                        QStringLiteral("sleep 40"), QStringLiteral("read 11")}));

    // Preset to Ok, so the Unsupported below must come from the call. The fake was given no
    // feature 0x62.
    ReplyStatus status = ReplyStatus::Ok;
    QVERIFY(!NativeDdc::getVcp(device, sleeper, 0x62, &reply, &status));
    QCOMPARE(status, ReplyStatus::Unsupported);
}

void TestNativeDdc::setWaitsAfterWriting()
{
    FakeI2cDevice device;
    device.setFeature(0x10, {40, 100, 0});
    RecordingSleeper sleeper;
    sleeper.setHook([&](qint64 ms) { device.note(QStringLiteral("sleep %1").arg(ms)); });

    QVERIFY(NativeDdc::setVcp(device, sleeper, 0x10, 75));
    // The fake takes its new value from the frame, where 00 4B is 75.
    QCOMPARE(device.feature(0x10).current, quint16(75));
    QCOMPARE(device.log(), (QStringList{QStringLiteral("write 51 84 03 10 00 4b e3"),
                                        QStringLiteral("sleep 50")}));
}

void TestNativeDdc::failedTransfers()
{
    FakeI2cDevice device;
    device.setFeature(0x10, {40, 100, 0});
    RecordingSleeper sleeper;
    NativeDdc::VcpReply reply;
    ReplyStatus status = ReplyStatus::Ok;

    // Nothing on the bus: the read fails.
    device.setFailReads(true);
    QVERIFY(!NativeDdc::getVcp(device, sleeper, 0x10, &reply, &status));
    QCOMPARE(status, ReplyStatus::Null);
    device.setFailReads(false);

    // A garbage answer and a short one, padded by the bus's idle level.
    device.queueReply(hex("00112233445566778899aa"));
    // The second byte, 11, lacks the top bit of a length byte, hence BadLength although eleven
    // bytes came.
    QVERIFY(!NativeDdc::getVcp(device, sleeper, 0x10, &reply, &status));
    QCOMPARE(status, ReplyStatus::BadLength);
    // 6E 88 02 00 10 00 is filled up with FF to eleven bytes. The length still fits, but the XOR
    // comes to A4 while the last byte is FF, hence BadChecksum and not BadLength.
    device.queueReply(FakeI2cDevice::getVcpReply(0x10, 0, 0, 100, 40).first(6));
    QVERIFY(!NativeDdc::getVcp(device, sleeper, 0x10, &reply, &status));
    QCOMPARE(status, ReplyStatus::BadChecksum);

    // A write the bus refuses is never followed by a read.
    device.clearLog();
    device.setFailWrites(true);
    QVERIFY(!NativeDdc::getVcp(device, sleeper, 0x10, &reply));
    // The one entry is the refused write itself. The sleeper has no hook here, so the log would
    // not show a wait.
    QCOMPARE(device.log().size(), 1);
    QVERIFY(!NativeDdc::setVcp(device, sleeper, 0x10, 1));
    QCOMPARE(device.feature(0x10).current, quint16(40));
}

QTEST_GUILESS_MAIN(TestNativeDdc)
#include "tst_nativeddc.moc"
