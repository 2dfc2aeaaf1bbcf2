#include "vmprocessspy.h"

#include <os.h>
#include <osprocesscontrol.h>

#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <QTimer>

namespace {

// The same path, or the same file under another path. QFileInfo's own comparison takes two
// files that do not exist (as processes of the simulated world) for the same.
bool sameFile(const QFileInfo &a, const QFileInfo &b)
{
    if (QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath()))
        return true;
    const QString canonical = a.canonicalFilePath();
    return !canonical.isEmpty() && canonical == b.canonicalFilePath();
}

} // namespace

VmProcessSpy::VmProcessSpy(QObject *parent) : QObject(parent) {}

VmProcessSpy::~VmProcessSpy()
{
    unbind();
}

bool VmProcessSpy::bind(qint64 pid)
{
    unbind();
    std::unique_ptr<OsProcessHandle> handle = Os::processControl().openProcess(pid);
    if (!handle)
        return false;
    m_handle = std::move(handle);
    m_processId = pid;
    const QString path = Os::processControl().imagePath(pid);
    if (!path.isEmpty())
        m_program = QDir::fromNativeSeparators(path);
    if (m_handle->hasEnded()) {
        onExited(m_handle->exitCode(), QProcess::NormalExit);
        return true;
    }
    setState(QProcess::Running);
    return m_handle->watch([this] { onTerminated(); });
}

bool VmProcessSpy::bind(const QString &program)
{
    if (program.isEmpty())
        return false;
    const QFileInfo wanted(program);
    const bool relative = wanted.isRelative();
    const QString wantedName = wanted.fileName();
    const QList<OsProcessControl::ProcessEntry> processes = Os::processControl().processes();
    for (const OsProcessControl::ProcessEntry &p : processes) {
        if (p.imagePath.isEmpty())
            continue;
        const QFileInfo image(p.imagePath);
        const bool match = relative ? image.fileName().compare(wantedName, Qt::CaseInsensitive) == 0
                                    : sameFile(image, wanted);
        if (match)
            return bind(p.pid);
    }
    return false;
}

bool VmProcessSpy::bind(QProcess *process)
{
    unbind();
    if (!process)
        return false;
    connect(process, &QProcess::stateChanged, this, &VmProcessSpy::setState);
    connect(process, &QProcess::finished, this, &VmProcessSpy::onExited);
    m_process = process;
    setState(process->state());
    return true;
}

void VmProcessSpy::unbind()
{
    if (m_process) {
        disconnect(m_process, nullptr, this, nullptr);
        m_process.clear();
    }
    // Destroying the handle ends its watch: a callback that started has finished, one that
    // has not never runs.
    m_handle.reset();
    m_processId = 0;
    m_program.clear();
    m_exitCode = 0;
    setState(QProcess::NotRunning);
}

bool VmProcessSpy::kill()
{
    if (!m_handle)
        return false;
    // Through the open handle: once the watched process has ended, its id may name another.
    // The watch stops first, so the end is not reported.
    m_handle->cancelWatch();
    const bool killed = m_handle->kill();
    unbind();
    return killed;
}

bool VmProcessSpy::isRunning(qint64 pid)
{
    std::unique_ptr<OsProcessHandle> handle = Os::processControl().openProcess(pid);
    return handle && !handle->hasEnded();
}

void VmProcessSpy::onExited(int exitCode, QProcess::ExitStatus status)
{
    m_exitCode = exitCode;
    setState(QProcess::NotRunning);
    // Emitted from the spy's own event loop once the current work there is done, and not at
    // all when the spy goes first.
    QTimer::singleShot(0, this, [this, exitCode, status] { emit exited(exitCode, status); });
}

void VmProcessSpy::onTerminated()
{
    int code = -1;
    if (m_handle)
        code = m_handle->exitCode();
    else
        qWarning() << "[FAIL] process handle release early, app:" << m_program;
    onExited(code, QProcess::NormalExit);
}

void VmProcessSpy::setState(QProcess::ProcessState newState)
{
    if (m_process) {
        m_program = m_process->program();
        m_processId = m_process->processId();
        m_exitCode = m_process->exitCode();
    }
    if (newState != m_state) {
        m_state = newState;
        emit stateChanged(newState);
    }
}
