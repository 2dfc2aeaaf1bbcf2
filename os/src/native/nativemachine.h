#pragma once

#include <osmachine.h>

// Answers the identity queries the program puts to "wmic" and "powershell" from what Linux
// knows: the product UUID from /etc/machine-id, the baseboard serial from
// /sys/class/dmi/id/board_serial (only when every user may read it, so root and users see
// the same identifier), the processor id from CPUID leaf 1, the processor name from the
// first "model name" of /proc/cpuinfo. There is no disk serial.
class NativeMachine : public OsMachine
{
public:
    explicit NativeMachine(const QString &machineIdFile = QStringLiteral("/etc/machine-id"),
                           const QString &dmiFolder = QStringLiteral("/sys/class/dmi/id"),
                           const QString &cpuInfoFile = QStringLiteral("/proc/cpuinfo"));

    CommandResult runCommand(const QString &program, const QStringList &arguments,
                             int timeoutMs) override;
    QString connectedWirelessProfile() override;

    QString productUuid() const;
    QString baseboardSerial() const;
    static QString processorId();
    QString processorName() const;

private:
    QString m_machineIdFile;
    QString m_dmiFolder;
    QString m_cpuInfoFile;
};
