#pragma once

#include <monitormodel.h>
#include <vmappsetting.h>

#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QXmlStreamReader;

// The application's model of one connected monitor: the monitor model with the name from the
// EDID product code, input source, controller version and serial read once at construction,
// the codes of its extension schema and of the mode schema, the setting files (export and
// import of the codes the mode schema lists) and the single-feature operations of the
// interface. Every operation blocks for its DDC/CI retries; the model has no lock.
class MCCSMonitorModel : public MonitorModel
{
    Q_OBJECT

public:
    // A VCP code as setting files and mode schemas name it (hexadecimal digits without "0x")
    // with a value or a default.
    using CodeValue = QPair<QString, int>;
    using CodeValues = QList<CodeValue>;
    // The value of a code the exporting monitor does not have; also the default "NA".
    static constexpr int kNoValue = -99999;
    // The largest value a VCP feature carries.
    static constexpr int kMaxVcpValue = 0xFFFF;

    // What applying a list of values did: writes sent and writes that succeeded.
    struct WriteResult
    {
        int attempted = 0;
        int succeeded = 0;
    };

    // Reads the monitor over DDC/CI: takes up to several seconds.
    MCCSMonitorModel(QObject *parent, QSharedPointer<MonitorInfo> info);
    ~MCCSMonitorModel() override;

    // Ends the DDC/CI retries of every operation of this model, now and later.
    void cancel() { cancelled = true; }

    QString getInputSource();
    bool VCPBlank(bool on);
    // Blinks the picture three times by its luminance and restores the luminance it read.
    bool VCPBlinking();
    bool checkMonitorIsIdle();
    // The picture mode (VCP 0xDC); -1 when the read failed.
    int getVCPMode();
    bool setColorMode(int value);
    // The picture mode of the colour mode's entry in the colour-mode list.
    bool setColorMode(VmAppSetting::ColorMode colorMode);
    // Stores the current settings in the gamer slot of that picture-mode value (24 to 26).
    bool saveGaming(int mode);
    bool setFastResponse(bool on);
    // The controller's state (2: connected) and whether it follows the monitor's mode (1);
    // -1 when the read failed.
    int getOrbdialGamerMode();
    int getSyncOrbdialMode();
    bool setOrbdialGamerMode(int gamer);
    bool isSupportOrbdial() const;
    bool hasColorModes() const;
    // The letters and plus signs after the first digits of the model name ("K", "X+").
    QString getModelSuffix() const;
    // The value written for the colour intensity (F3).
    int preprocessIntensityValue(int value, int defaultValue) const;

    // Reads the extension schema's mode type and codes.
    void loadModelVCP(const QByteArray &extSchema);
    // Appends the current value of every SaveCode to vcpValues; false at the first failed
    // read. The caller empties vcpValues first.
    bool getAllVcp();
    // Writes the values importMCCS read, in mode-schema order.
    WriteResult applyImportedVcp();
    // Writes values for the SaveCodes the model supports, each with its delay; a failed
    // write does not stop the others. A value other than kNoValue outside 0 to kMaxVcpValue,
    // or above the code's maximum known from an earlier read, is skipped.
    WriteResult setAllVcp(const CodeValues &values);

    // Writes vcpValues to the setting file fileName + ".mccs" and describes it in the
    // exported data. Whether the file was written: lastExportSucceeded.
    void exportMCCS(const QString &fileName);
    bool lastExportSucceeded() const { return m_exportSucceeded; }
    // Reads the setting file fileName of the setting-files folder into vcpValues and the
    // imported data; true when it held a non-empty code list. tooManyItems, when given, tells
    // whether the file was refused for a list longer than any monitor's code space.
    bool importMCCS(const QString &fileName, bool *tooManyItems = nullptr);
    QVariantMap exportedDataWithIndex(int monitorIndex) const;
    QVariantMap importedData() const { return m_importedData; }

    // Reads the mode schema named by modeType into saveCodes; empties vcpValues.
    void loadModeVCPSchema();
    // The SaveCode loop, entered on the schema's "VCPList" start element.
    void getVCPCodeFromSchema(QXmlStreamReader &xml);

    // The mode-schema type the extension schema names ("mode_3"); empty without one.
    QString modeType;
    // The mode schema's codes with their defaults, in order.
    CodeValues saveCodes;
    // Values collected for an export, or read from a setting file.
    CodeValues vcpValues;
    // Found at construction: the input-source name, the EDID serial number, the codes the
    // extension schema lists (without "0x") and the controller version (VCP 0xE8; -1 when
    // the read failed, 0x100 the newer firmware).
    QString inputSource;
    QString edidSerial;
    // The serial text earlier versions read, which keys what they stored for the monitor.
    QString formerEdidSerial;
    QStringList supportedCodes;
    int controllerVersion = 0;

private:
    QVariantMap m_importedData;
    QVariantMap m_exportedData;
    bool m_exportSucceeded = false;
};
