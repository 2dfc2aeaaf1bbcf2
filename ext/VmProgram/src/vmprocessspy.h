#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>

#include <memory>

class OsProcessHandle;

// Watches one process and reports its end: a process found by id or by program file, or a
// QProcess. It has no thread of its own: the system's exit watch calls back once, and the
// spy hands the news to its own thread, whose event loop emits exited. A process the
// program did not start has no readable exit code: exited then carries -1.
class VmProcessSpy : public QObject
{
    Q_OBJECT

public:
    explicit VmProcessSpy(QObject *parent = nullptr);
    ~VmProcessSpy() override;

    bool bind(qint64 pid);
    // The first running process whose program file is program: by file name without regard
    // to case for a relative path, by file for an absolute one. An empty program, or none
    // found, keeps the current binding and returns false.
    bool bind(const QString &program);
    bool bind(QProcess *process);
    void unbind();
    // Ends the watched process (bound by id) at once; no exited follows.
    bool kill();

    static bool isRunning(qint64 pid);
    bool isRunning() const { return m_state != QProcess::NotRunning; }
    QProcess::ProcessState state() const { return m_state; }
    qint64 processId() const { return m_processId; }
    int exitCode() const { return m_exitCode; }
    QString program() const { return m_program; }

signals:
    void stateChanged(QProcess::ProcessState newState);
    void exited(int exitCode, QProcess::ExitStatus status);

private:
    void onExited(int exitCode, QProcess::ExitStatus status);
    void onTerminated();
    void setState(QProcess::ProcessState newState);

    QString m_program;
    qint64 m_processId = 0;
    QPointer<QProcess> m_process;
    QProcess::ProcessState m_state = QProcess::NotRunning;
    int m_exitCode = 0;
    std::unique_ptr<OsProcessHandle> m_handle;
};
