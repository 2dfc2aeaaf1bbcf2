/*
 * Builds and checks the DDC/CI messages that read and set a display's VCP features, and exchanges
 * them over an I2C device. getVcp writes a request, waits, reads a reply of fixed size and has
 * decodeGetVcpReply judge it; setVcp writes and waits without reading anything back. No state is
 * kept between calls.
 */
#include "nativeddc.h"

#include <ossleeper.h>

NativeI2cDevice::~NativeI2cDevice() = default;

namespace NativeDdc {

namespace {

quint8 checksum(quint8 seed, QByteArrayView bytes)
{
    quint8 sum = seed;
    for (char byte : bytes)
        sum ^= quint8(byte);
    return sum;
}

// The display's address is not among the bytes but seeds the checksum. Reading code 0x10 gives 51
// 82 01 10 AC, since 6E^51^82^01^10 is AC.
QByteArray request(QByteArrayView payload)
{
    QByteArray bytes;
    bytes.reserve(payload.size() + 3);
    bytes.append(char(kSourceAddress));
    bytes.append(char(0x80 | payload.size()));
    bytes.append(payload.data(), payload.size());
    bytes.append(char(checksum(kDisplayAddress, bytes)));
    return bytes;
}

} // namespace

QByteArray getVcpRequest(quint8 code)
{
    const char payload[] = {0x01, char(code)};
    return request(QByteArrayView(payload, 2));
}

QByteArray setVcpRequest(quint8 code, quint16 value)
{
    const char payload[] = {0x03, char(code), char(value >> 8), char(value & 0xFF)};
    return request(QByteArrayView(payload, 4));
}

ReplyStatus decodeGetVcpReply(QByteArrayView bytes, quint8 code, VcpReply *reply)
{
    if (bytes.size() < 3 || !(quint8(bytes[1]) & 0x80))
        return ReplyStatus::BadLength;
    const qsizetype length = quint8(bytes[1]) & 0x7F;
    // The source, length and checksum bytes come on top: a length byte of 0x88 announces 8 bytes,
    // so 11 are needed.
    if (bytes.size() < length + 3)
        return ReplyStatus::BadLength;
    // The source byte is part of the checksum: a frame that does not start with the
    // display's address fails it.
    const quint8 sum = checksum(kHostAddress, bytes.first(length + 2));
    if (quint8(bytes[0]) != kDisplayAddress || sum != quint8(bytes[length + 2]))
        return ReplyStatus::BadChecksum;
    if (length == 0)
        return ReplyStatus::Null;
    if (length != 8)
        return ReplyStatus::BadLength;
    const auto at = [&](qsizetype i) { return quint8(bytes[i]); };
    if (at(2) != 0x02)
        return ReplyStatus::BadOpcode;
    if (at(3) != 0x00)
        return ReplyStatus::Unsupported;
    if (at(4) != code)
        return ReplyStatus::OtherCode;
    if (reply) {
        reply->type = at(5);
        // The high byte comes first: 0x01 0x2C is 300.
        reply->maximum = quint16(at(6) << 8 | at(7));
        reply->current = quint16(at(8) << 8 | at(9));
    }
    return ReplyStatus::Ok;
}

bool getVcp(NativeI2cDevice &device, OsSleeper &sleeper, quint8 code, VcpReply *reply,
            ReplyStatus *status)
{
    // Stays Null when the write or the read fails, so the caller sees a failed transfer like a
    // display without an answer.
    ReplyStatus result = ReplyStatus::Null;
    if (device.write(getVcpRequest(code))) {
        sleeper.sleepMs(kGetReplyDelayMs);
        QByteArray bytes;
        if (device.read(kGetReplySize, &bytes))
            result = decodeGetVcpReply(bytes, code, reply);
    }
    if (status)
        *status = result;
    return result == ReplyStatus::Ok;
}

bool setVcp(NativeI2cDevice &device, OsSleeper &sleeper, quint8 code, quint16 value)
{
    const bool ok = device.write(setVcpRequest(code, value));
    // The display may ignore the next request while it applies this one, even after a
    // failed write that reached it in part.
    sleeper.sleepMs(kSetDelayMs);
    return ok;
}

} // namespace NativeDdc
