/*
 * Runs a child process to its end and gathers its exit state and both output streams. The starters
 * all go through execute(), which blocks the caller; run() and python() log a failure, while
 * runSelf() leaves judging it to the test. isChild() is the other half of runSelf(): the new
 * process uses it to see which role it has.
 */
#include "childprocess.h"

#include <QCoreApplication>
#include <QtDebug>

namespace {

ChildProcess::Result execute(const QString &program, const QStringList &arguments, int timeoutMs)
{
    ChildProcess::Result result;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // False on a failed start as well as on a timeout; the status and exit code below count only
    // when this is true. A child still running at the return is killed by QProcess's destructor.
    result.finished = process.waitForFinished(timeoutMs);
    result.status = process.exitStatus();
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace

ChildProcess::Result ChildProcess::run(const QString &program, const QStringList &arguments,
                                       int timeoutMs)
{
    Result result = execute(program, arguments, timeoutMs);
    if (!result.ok())
        qWarning().noquote() << program << "failed:" << QString::fromUtf8(result.err);
    return result;
}

ChildProcess::Result ChildProcess::python(const QString &script, const QStringList &arguments,
                                          int timeoutMs)
{
    return run(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments,
               timeoutMs);
}

ChildProcess::Result ChildProcess::runSelf(const QString &mode, int timeoutMs)
{
    // A child that crashes or fails may be what the test expects: no warning here.
    return execute(QCoreApplication::applicationFilePath(), {mode}, timeoutMs);
}

bool ChildProcess::isChild(int argc, char **argv)
{
    if (argc < 2)
        return false;
    // "--crash-child" passes; "-child" lacks the second leading dash and does not.
    const QByteArray first(argv[1]);
    return first.startsWith("--") && first.endsWith("-child");
}
