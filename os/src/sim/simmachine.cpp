/*
 * Answers commands from a recorded table instead of running them. setCommand fills the table, and
 * runCommand looks for an exact match of program and arguments. Each request is logged before the
 * lookup, so calls() also lists those without an answer.
 */
#include "simmachine.h"

OsMachine::CommandResult SimMachine::runCommand(const QString &program,
                                                const QStringList &arguments, int timeoutMs)
{
    std::lock_guard lock(m_mutex);
    m_calls.append({program, arguments, timeoutMs});
    for (const Entry &e : std::as_const(m_entries)) {
        if (e.program == program && e.arguments == arguments)
            return e.result;
    }
    return {};
}

QString SimMachine::connectedWirelessProfile()
{
    std::lock_guard lock(m_mutex);
    return m_wireless;
}

void SimMachine::setCommand(const QString &program, const QStringList &arguments, bool finished,
                            const QByteArray &output)
{
    std::lock_guard lock(m_mutex);
    // Recording a command again replaces its answer, so the table holds at most one entry per
    // command.
    for (Entry &e : m_entries) {
        if (e.program == program && e.arguments == arguments) {
            e.result = {finished, output};
            return;
        }
    }
    m_entries.append({program, arguments, {finished, output}});
}

// Forgets answers and log together; the wireless profile stays as set.
void SimMachine::clearCommands()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_calls.clear();
}

void SimMachine::setWirelessProfile(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_wireless = name;
}

QList<SimMachine::Call> SimMachine::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}
