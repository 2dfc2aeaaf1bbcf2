#pragma once

#include "monitorinfo.h"
#include "vcpnode.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QSharedPointer>
#include <QString>
#include <QVersionNumber>

#include <atomic>
#include <functional>
#include <optional>

class QXmlStreamAttributes;

// The model of one physical monitor: gathered at construction from its MonitorInfo (model
// name and schema support, colour modes, screen, mirroring, HDR and colour-management
// state, EDID, a DDC/CI check), with the monitor's DDC/CI access. Construction blocks for
// DDC/CI retries, so it runs on a pool thread.
class MonitorModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelNameChanged)
    Q_PROPERTY(bool isModelSupported READ isModelSupported NOTIFY isModelSupportedChanged)
    Q_PROPERTY(QScreen *screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(bool isMirrored READ isMirrored NOTIFY isMirroredChanged)
    Q_PROPERTY(QList<VCPNode *> colorModeList READ colorModeList NOTIFY colorModeListChanged)
    Q_PROPERTY(bool isHDR READ isHDR WRITE setIsHDR NOTIFY isHDRChanged)
    Q_PROPERTY(bool isHDREnable READ isHDREnable NOTIFY isHDREnableChanged)
    Q_PROPERTY(bool isACM READ isACM WRITE setIsACM NOTIFY isACMChanged)
    Q_PROPERTY(bool isACMEnable READ isACMEnable NOTIFY isACMEnableChanged)

public:
    enum OsdStatus { OsdLocked = 1, Unlocked = 2, ErpLot5Locked = 3, CelLocked = 4 };
    Q_ENUM(OsdStatus)

    using NodeFactory = VCPNode *(*)(QObject *parent, int code, int SHCode, const QString &category,
                                     const QString &type, const QString &displayName);

    MonitorModel(QObject *parent, QSharedPointer<MonitorInfo> info,
                 NodeFactory nodeFactory = nullptr);
    ~MonitorModel() override;

    QString modelName() const { return m_modelName; }
    bool isModelSupported() const { return m_isModelSupported; }
    QScreen *screen() const { return m_screen; }
    bool isMirrored() const { return m_isMirrored; }
    QList<VCPNode *> colorModeList() const { return m_colorModeList; }
    bool isHDR() const { return m_isHDR; }
    bool isHDREnable() const { return m_isHDREnable; }
    bool isACM() const { return m_isACM; }
    bool isACMEnable() const { return m_isACMEnable; }

    // Switch HDR or colour management; the property then shows what the display reports.
    void setIsHDR(bool on);
    void setIsACM(bool on);

    void setModelName(const QString &name);
    // A better model name found after construction: reloads the colour modes.
    void updateModelName(const QString &name);

    void loadColorModeList();
    // Calls fn once with the model's extension schema (empty when there is none).
    void loadExtSchema(const std::function<void(const QByteArray &)> &fn);
    QList<VCPNode *> parseVCPNodes(const QByteArray &schema);
    bool findSchemaValue(const QByteArray &schema, const QString &category, QString &value);
    virtual bool acceptSchemaEntry(const QXmlStreamAttributes &attributes);

    void loadEDID();
    // EDID bytes 10 and 11 as four lower-case hexadecimal digits; empty for an EDID without
    // a whole base block.
    QString manufacturerProduct();
    // The three-letter manufacturer id of EDID bytes 8 and 9 ("VLM"); empty as above.
    QString manufacturerId();
    // The EDID's serial text (OsEdid::serialText); empty without one.
    QString serialNumber();
    // The serial text as earlier versions read it, the base block's serial descriptor whole
    // (13 bytes as Latin-1, trimmed and folded), which keys what they stored per monitor.
    QString formerSerialNumber() const;

    // One DDC/CI read or write with the retry policy: 3 attempts, 100 ms after each
    // failure; a write then waits its delay. The cancel flag ends them before any attempt.
    static bool getVCPFeatureWithRetry(OsMonitorBus::PhysicalMonitorHandle monitor, int code,
                                       OsMonitorBus::VcpCodeType &type, quint32 &current,
                                       quint32 &maximum, std::atomic<bool> &cancelled);
    static bool setVCPFeatureWithRetry(OsMonitorBus::PhysicalMonitorHandle monitor, int code,
                                       quint32 value, std::atomic<bool> &cancelled, int delay);

    // On failure value is left unchanged.
    bool getVCP(int code, unsigned int &value);
    // The maximum the monitor reported for a settable code at the last successful getVCP of
    // it; none before such a read, or when it reported 0 (no maximum). Any thread.
    std::optional<quint32> knownMaximum(int code) const;
    bool setVCP(int code, int value, int delay);
    bool getLuminance(unsigned int &value);
    bool setLuminance(int value, int delay);
    bool setPictureBlanking(bool blank, int delay);
    // Reads the VCP version until the monitor answers (11 attempts, 500 ms apart); logs only.
    void testVCP();

signals:
    void modelNameChanged();
    void isModelSupportedChanged();
    void screenChanged();
    void isMirroredChanged();
    void colorModeListChanged();
    void isHDRChanged();
    void isHDREnableChanged();
    void isACMChanged();
    void isACMEnableChanged();

protected:
    // Raised first when the model is destroyed; ends every DDC/CI loop of the model.
    std::atomic<bool> cancelled{false};
    QSharedPointer<MonitorInfo> info;

    QString m_modelName;
    bool m_isModelSupported = false;
    // Null once the screen is gone.
    QPointer<QScreen> m_screen;
    bool m_isMirrored = false;
    QList<VCPNode *> m_colorModeList;
    bool m_isHDR = false;
    bool m_isHDREnable = false;
    bool m_isACM = false;
    bool m_isACMEnable = false;

    QByteArray edid;
    NodeFactory nodeFactory = nullptr;
    QVersionNumber lockStandardVersion;

private:
    OsMonitorBus::PhysicalMonitorHandle physicalMonitor() const;

    mutable QMutex m_maximaMutex;
    QHash<int, quint32> m_maxima;
};
