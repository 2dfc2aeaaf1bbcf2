#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

class OsSleeper;

// One I2C bus as DDC/CI uses it: every transfer goes to the display's DDC/CI address.
// The seam lets tests answer at the byte level without a kernel device.
class NativeI2cDevice
{
public:
    virtual ~NativeI2cDevice();
    // Writes bytes to the display in one transfer.
    virtual bool write(QByteArrayView bytes) = 0;
    // Reads exactly length bytes in one transfer.
    virtual bool read(qsizetype length, QByteArray *bytes) = 0;
};

// The DDC/CI framing of Get and Set VCP Feature and the transactions built on it.
namespace NativeDdc {

inline constexpr int kI2cAddress = 0x37;        // 7-bit address of DDC/CI
inline constexpr quint8 kDisplayAddress = 0x6E; // the address requests are sent to
inline constexpr quint8 kHostAddress = 0x50;    // the address replies are sent to
inline constexpr quint8 kSourceAddress = 0x51;  // the host's source byte in a request
inline constexpr qint64 kGetReplyDelayMs = 40;
inline constexpr qint64 kSetDelayMs = 50;
inline constexpr qsizetype kGetReplySize = 11;

enum class ReplyStatus {
    Ok,
    Null,        // the display has nothing to say (busy or no DDC/CI)
    BadLength,   // too short, length bit missing, or not a Get VCP reply's length
    BadChecksum, // includes a wrong source address, which takes part in the checksum
    BadOpcode,
    Unsupported, // the display does not know this code
    OtherCode,   // a reply for another code
};

struct VcpReply
{
    quint8 type = 0; // 0 set parameter, 1 momentary
    quint16 maximum = 0;
    quint16 current = 0;
};

QByteArray getVcpRequest(quint8 code);
QByteArray setVcpRequest(quint8 code, quint16 value);
ReplyStatus decodeGetVcpReply(QByteArrayView bytes, quint8 code, VcpReply *reply);

// One transaction each, with the protocol's waits slept through sleeper. The caller keeps
// transactions on one bus apart.
bool getVcp(NativeI2cDevice &device, OsSleeper &sleeper, quint8 code, VcpReply *reply,
            ReplyStatus *status = nullptr);
bool setVcp(NativeI2cDevice &device, OsSleeper &sleeper, quint8 code, quint16 value);

} // namespace NativeDdc
