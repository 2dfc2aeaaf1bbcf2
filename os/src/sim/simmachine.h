#pragma once

#include <osmachine.h>

#include <QList>

#include <mutex>

// Recorded answers of the system tools: for a program and its arguments, whether it
// finished and what it printed. A query nobody recorded does not finish.
class SimMachine : public OsMachine
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        int timeoutMs = 0;
    };

    CommandResult runCommand(const QString &program, const QStringList &arguments,
                             int timeoutMs) override;
    QString connectedWirelessProfile() override;

    void setCommand(const QString &program, const QStringList &arguments, bool finished,
                    const QByteArray &output);
    void clearCommands();
    void setWirelessProfile(const QString &name);
    QList<Call> calls() const;

private:
    struct Entry
    {
        QString program;
        QStringList arguments;
        CommandResult result;
    };
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    QList<Call> m_calls;
    QString m_wireless;
};
