#pragma once

#include <monitormodel.h>

#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

class QXmlStreamReader;

// The application's model of one connected monitor: the monitor model with the setting
// files (export and import of the codes the mode schema lists).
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

    MCCSMonitorModel(QObject *parent, QSharedPointer<MonitorInfo> info);
    ~MCCSMonitorModel() override;

    // Writes vcpValues to the setting file fileName + ".mccs" and describes it in the
    // exported data. Whether the file was written: lastExportSucceeded.
    void exportMCCS(const QString &fileName);
    bool lastExportSucceeded() const { return m_exportSucceeded; }
    // Reads the setting file fileName of the setting-files folder into vcpValues and the
    // imported data; true when it held a non-empty code list.
    bool importMCCS(const QString &fileName);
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

private:
    QVariantMap m_importedData;
    QVariantMap m_exportedData;
    bool m_exportSucceeded = false;
};
