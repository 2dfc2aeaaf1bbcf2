#pragma once

#include <osprocesscontrol.h>

#include <QList>

#include <mutex>

// Process control that records what the program asked for and starts or ends nothing.
// Starts succeed unless a test says otherwise.
class SimProcessControl : public OsProcessControl
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory) override;
    void exitNow(int code) override;
    void guardBreakpoints() override;

    void setStartSucceeds(bool succeeds);
    QList<Start> starts() const;
    QList<int> exits() const;
    int guardCount() const;

private:
    mutable std::mutex m_mutex;
    bool m_startSucceeds = true;
    QList<Start> m_starts;
    QList<int> m_exits;
    int m_guards = 0;
};
