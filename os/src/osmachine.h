#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The machine's identity queries. The program asks the system tools "wmic" and
// "powershell" and parses their output; an implementation answers those queries in the
// tools' output shape, so the parsing and its fallbacks always run.
class OsMachine
{
public:
    struct CommandResult
    {
        bool finished = false; // false: could not start or did not finish in time
        QByteArray output;     // standard output
    };

    virtual ~OsMachine();

    // Runs one system tool (never looked up in the application or current folder).
    virtual CommandResult runCommand(const QString &program, const QStringList &arguments,
                                     int timeoutMs) = 0;
    // The profile name of the first connected wireless network interface, or empty.
    virtual QString connectedWirelessProfile() = 0;
};
