/*
 * Answers a fixed set of "wmic" and "powershell" queries without starting a process. runCommand
 * picks the query from the arguments, takes the value from one of the getters and wraps it in the
 * text layout of the tool that was asked. The getters read their source anew at each call and
 * return an empty string when it can't be had. That still counts as a finished command, while an
 * unknown query does not.
 */
#include "nativemachine.h"

#include "nativekernelfile.h"

#include <QFile>
#include <QFileDevice>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// A value "AB" under "UUID" gives "UUID  \r\r\nAB  \r\r\n\r\r\n". An empty value drops its own
// line only, so the header and the closing blank line remain.
QByteArray wmicOutput(const QByteArray &header, const QString &value)
{
    QByteArray out = header + "  \r\r\n";
    if (!value.isEmpty())
        out += value.toUtf8() + "  \r\r\n";
    out += "\r\r\n";
    return out;
}

QByteArray powershellOutput(const QString &value)
{
    return value.isEmpty() ? QByteArray() : value.toUtf8() + "\r\n";
}

} // namespace

NativeMachine::NativeMachine(const QString &machineIdFile, const QString &dmiFolder,
                             const QString &cpuInfoFile)
    : m_machineIdFile(machineIdFile), m_dmiFolder(dmiFolder), m_cpuInfoFile(cpuInfoFile)
{}

// The id is cut into groups of 8, 4, 4, 4 and 12: 0123456789abcdef0123456789abcdef becomes
// 01234567-89AB-CDEF-0123-456789ABCDEF. Any other length gives an empty string, so the cuts never
// run past the end.
QString NativeMachine::productUuid() const
{
    QFile file(m_machineIdFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = file.readAll().trimmed();
    if (id.size() != 32)
        return {};
    // 32 hexadecimal digits written as a UUID.
    const QByteArray upper = id.toUpper();
    return QString::fromLatin1(upper.mid(0, 8) + '-' + upper.mid(8, 4) + '-' + upper.mid(12, 4) +
                               '-' + upper.mid(16, 4) + '-' + upper.mid(20, 12));
}

QString NativeMachine::baseboardSerial() const
{
    QFile file(m_dmiFolder + QStringLiteral("/board_serial"));
    // The mode bit decides, not whether the file opens: root could open a file of mode 0400 and
    // would then report a serial other users can't see.
    if (!file.exists() || !(file.permissions() & QFileDevice::ReadOther))
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString NativeMachine::processorId()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        // EDX comes first, and each half is padded to 8 digits so the result has 16: EDX BFEBFBFF
        // with EAX 306A9 gives BFEBFBFF000306A9.
        return QStringLiteral("%1%2")
            .arg(edx, 8, 16, QLatin1Char('0'))
            .arg(eax, 8, 16, QLatin1Char('0'))
            .toUpper();
    }
#endif
    return {};
}

QString NativeMachine::processorName() const
{
    const std::optional<QByteArray> info = NativeKernelFile::read(m_cpuInfoFile);
    if (!info)
        return {};
    for (const QByteArray &line : info->split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Trimming removes the tab the kernel puts before the colon. Blank lines between
        // processors have no colon (-1) and are passed over.
        if (colon > 0 && line.left(colon).trimmed() == "model name")
            return QString::fromUtf8(line.mid(colon + 1)).simplified();
    }
    return {};
}

OsMachine::CommandResult NativeMachine::runCommand(const QString &program,
                                                   const QStringList &arguments, int)
{
    CommandResult result;
    if (program == QLatin1String("wmic") && arguments.size() == 3 &&
        arguments.at(1) == QLatin1String("get")) {
        // For "cpu" the third argument picks the answer: "name" in any case gives the processor
        // name, anything else the processor id, so the narrower test must come first.
        const QString what = arguments.at(0);
        result.finished = true;
        if (what == QLatin1String("csproduct"))
            result.output = wmicOutput("UUID", productUuid());
        else if (what == QLatin1String("baseboard"))
            result.output = wmicOutput("SerialNumber", baseboardSerial());
        else if (what == QLatin1String("cpu") &&
                 arguments.at(2).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            result.output = wmicOutput("Name", processorName());
        else if (what == QLatin1String("cpu"))
            result.output = wmicOutput("ProcessorId", processorId());
        else if (what == QLatin1String("diskdrive"))
            result.output = wmicOutput("Name  SerialNumber", {});
        else
            result.finished = false;
        return result;
    }
    // The query is recognised by the class name anywhere in the second argument; the first
    // argument is not looked at.
    if (program == QLatin1String("powershell") && arguments.size() == 2) {
        const QString command = arguments.at(1);
        result.finished = true;
        if (command.contains(QLatin1String("Win32_ComputerSystemProduct")))
            result.output = powershellOutput(productUuid());
        else if (command.contains(QLatin1String("Win32_BaseBoard")))
            result.output = powershellOutput(baseboardSerial());
        else if (command.contains(QLatin1String("Win32_Processor")))
            result.output = powershellOutput(processorId());
        else
            result.finished = false;
        return result;
    }
    return result;
}

QString NativeMachine::connectedWirelessProfile()
{
    // Linux has no WLAN profile names in the sense the program asks for.
    return {};
}
