/*
 * Emulates a display that answers DDC/CI frames from a table of features. write() parses a request
 * and leaves a Get VCP code in m_pendingCode; the next successful read() answers it and clears it,
 * so each request gets one reply. Queued frames go before the table. One non-recursive mutex
 * guards the state, so code that holds it must not call another locking method.
 */
#include "fakei2cdevice.h"

namespace {

// Appends the XOR of the seed and all bytes, so the seed XORed with the whole finished frame gives
// 0. The seed is not part of the frame: replies use the host address, requests the display
// address.
QByteArray framed(quint8 seed, QByteArray bytes)
{
    quint8 sum = seed;
    for (char byte : std::as_const(bytes))
        sum ^= quint8(byte);
    bytes.append(char(sum));
    return bytes;
}

} // namespace

QByteArray FakeI2cDevice::getVcpReply(quint8 code, quint8 result, quint8 type, quint16 maximum,
                                      quint16 current)
{
    // 0x88 is 0x80 plus the 8 bytes that follow before the checksum. Values go high byte first: a
    // maximum of 300 (0x012C) is sent as 01 2C.
    const char bytes[] = {char(NativeDdc::kDisplayAddress),
                          char(0x88),
                          0x02,
                          char(result),
                          char(code),
                          char(type),
                          char(maximum >> 8),
                          char(maximum & 0xFF),
                          char(current >> 8),
                          char(current & 0xFF)};
    return framed(NativeDdc::kHostAddress, QByteArray(bytes, sizeof bytes));
}

void FakeI2cDevice::setFeature(quint8 code, Feature feature)
{
    std::lock_guard lock(m_mutex);
    m_features.insert(code, feature);
}

void FakeI2cDevice::setFeatures(const SimMonitor &monitor)
{
    // setFeature() takes the lock for each entry, so none may be held here.
    for (auto it = monitor.features.cbegin(); it != monitor.features.cend(); ++it) {
        const quint8 type = it->type == OsMonitorBus::Momentary ? 1 : 0;
        setFeature(quint8(it.key()), {quint16(it->current), quint16(it->maximum), type});
    }
}

std::unique_ptr<NativeI2cDevice> FakeI2cDevice::shared(std::shared_ptr<FakeI2cDevice> device)
{
    // Forwards to the shared fake, so the owner can destroy its device while the test goes on
    // reading the log.
    class Shared : public NativeI2cDevice
    {
    public:
        explicit Shared(std::shared_ptr<FakeI2cDevice> d) : m_device(std::move(d)) {}
        bool write(QByteArrayView bytes) override { return m_device->write(bytes); }
        bool read(qsizetype length, QByteArray *bytes) override
        {
            return m_device->read(length, bytes);
        }

    private:
        std::shared_ptr<FakeI2cDevice> m_device;
    };
    return std::make_unique<Shared>(std::move(device));
}

FakeI2cDevice::Feature FakeI2cDevice::feature(quint8 code) const
{
    std::lock_guard lock(m_mutex);
    return m_features.value(code);
}

void FakeI2cDevice::queueReply(const QByteArray &frame)
{
    std::lock_guard lock(m_mutex);
    m_queued.append(frame);
}

void FakeI2cDevice::setFailWrites(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failWrites = fail;
}

void FakeI2cDevice::setFailReads(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failReads = fail;
}

QStringList FakeI2cDevice::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void FakeI2cDevice::note(const QString &line)
{
    std::lock_guard lock(m_mutex);
    m_log.append(line);
}

QList<QByteArray> FakeI2cDevice::writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

void FakeI2cDevice::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    m_writes.clear();
}

bool FakeI2cDevice::write(QByteArrayView bytes)
{
    std::lock_guard lock(m_mutex);
    const QByteArray frame = bytes.toByteArray();
    // Recorded before the failure check, so refused writes are logged too.
    m_writes.append(frame);
    m_log.append(QStringLiteral("write ") + QString::fromLatin1(frame.toHex(' ')));
    if (m_failWrites)
        return false;
    // Only well-formed requests are understood, as a display's firmware would.
    if (frame.size() < 3 ||
        framed(NativeDdc::kDisplayAddress, frame.first(frame.size() - 1)) != frame) {
        // The transfer itself succeeds, but an earlier unanswered request is forgotten.
        m_pendingCode = -1;
        return true;
    }
    if (frame.size() == 5 && quint8(frame[2]) == 0x01) {
        m_pendingCode = quint8(frame[3]);
    } else if (frame.size() == 7 && quint8(frame[2]) == 0x03) {
        // The value sits in bytes 4 and 5: 01 2C sets 300. It is not held against the maximum, and
        // a code missing from the table is ignored though the write succeeds.
        const quint8 code = quint8(frame[3]);
        if (m_features.contains(code))
            m_features[code].current = quint16(quint8(frame[4]) << 8 | quint8(frame[5]));
        m_pendingCode = -1;
    }
    return true;
}

bool FakeI2cDevice::read(qsizetype length, QByteArray *bytes)
{
    std::lock_guard lock(m_mutex);
    m_log.append(QStringLiteral("read ") + QString::number(length));
    if (m_failReads)
        return false;
    QByteArray frame;
    // A queued frame uses up the pending code as well: once the queue is empty, a read without a
    // new request gets the null message.
    if (!m_queued.isEmpty()) {
        frame = m_queued.takeFirst();
    } else if (m_pendingCode < 0) {
        // Nothing asked: the null message.
        frame = framed(NativeDdc::kHostAddress, QByteArray("\x6E\x80", 2));
    } else if (const auto it = m_features.constFind(quint8(m_pendingCode));
               it != m_features.cend()) {
        frame = getVcpReply(quint8(m_pendingCode), 0, it->type, it->maximum, it->current);
    } else {
        frame = getVcpReply(quint8(m_pendingCode), 1, 0, 0, 0);
    }
    m_pendingCode = -1;
    // A transfer always moves the length asked; what the display did not send reads as
    // the bus's idle level.
    frame = frame.left(length);
    // The 3-byte null message read with length 11 gains eight 0xFF bytes; a frame longer than
    // asked was cut by left() and gains none.
    frame.append(QByteArray(length - frame.size(), char(0xFF)));
    *bytes = frame;
    return true;
}
