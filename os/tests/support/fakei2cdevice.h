#pragma once

#include <native/nativeddc.h>
#include <sim/simmonitor.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// A display's DDC/CI end at the byte level: answers Get VCP requests for its features with
// well-formed frames, takes Set VCP requests, or replies with queued frames (garbage, short
// or other codes) when a test wants them. Everything it is asked is logged in order, with
// any notes a test adds (for example the sleeps between).
class FakeI2cDevice : public NativeI2cDevice
{
public:
    struct Feature
    {
        quint16 current = 0;
        quint16 maximum = 0;
        quint8 type = 0;
    };

    // A Get VCP reply frame; result 0 no error, 1 unsupported code.
    static QByteArray getVcpReply(quint8 code, quint8 result, quint8 type, quint16 maximum,
                                  quint16 current);

    void setFeature(quint8 code, Feature feature);
    // Every feature of a simulated monitor, as its DDC/CI end answers them.
    void setFeatures(const SimMonitor &monitor);
    // A device for the native bus to own that answers from device, which the test keeps.
    static std::unique_ptr<NativeI2cDevice> shared(std::shared_ptr<FakeI2cDevice> device);
    Feature feature(quint8 code) const;
    // The next reads answer these frames, one each, before the features are used again.
    void queueReply(const QByteArray &frame);
    void setFailWrites(bool fail);
    void setFailReads(bool fail);

    // "write <hex>", "read <length>" and notes, in order.
    QStringList log() const;
    void note(const QString &line);
    QList<QByteArray> writes() const;
    void clearLog();

    bool write(QByteArrayView bytes) override;
    bool read(qsizetype length, QByteArray *bytes) override;

private:
    mutable std::mutex m_mutex;
    QHash<quint8, Feature> m_features;
    QList<QByteArray> m_queued;
    QList<QByteArray> m_writes;
    QStringList m_log;
    int m_pendingCode = -1; // the code of the last Get VCP request
    bool m_failWrites = false;
    bool m_failReads = false;
};
