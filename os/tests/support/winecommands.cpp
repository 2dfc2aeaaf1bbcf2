/*
 * Runs Wine's commands as child processes and finds processes by their program file. boot and
 * removePrefix are fixed sequences of run, which blocks until the command ends and takes its
 * variables from environment. Waiting for the server is the last Wine command in both.
 */
#include "winecommands.h"

#include <native/nativeprocesscontrol.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

namespace WineCommands {

QProcessEnvironment environment(const QString &prefix, const QString &display)
{
    QProcessEnvironment out = QProcessEnvironment::systemEnvironment();
    out.insert("WINEPREFIX", prefix);
    out.insert("WINEDEBUG", "-all");
    // An inherited DISPLAY has to go when none is asked for, or Wine would open its windows on the
    // session that runs the test.
    if (display.isEmpty())
        out.remove("DISPLAY");
    else
        out.insert("DISPLAY", display);
    return out;
}

bool run(const QString &prefix, const QString &program, const QStringList &arguments,
         const QString &display, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment(prefix, display));
    process.start(QStandardPaths::findExecutable(program), arguments);
    // waitForFinished is also false when the program could not be started, so that case ends here
    // like a timeout.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAllStandardError();
        return false;
    }
    return true;
}

QStringList missing()
{
    QStringList out;
    for (const char *program : {"wine", "wineboot", "wineserver"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            out.append(QString::fromLatin1(program));
    }
    return out;
}

bool boot(const QString &prefix)
{
    return run(prefix, QStringLiteral("wineboot"), {QStringLiteral("-i")}) &&
           run(prefix, QStringLiteral("wineserver"), {QStringLiteral("-w")});
}

void removePrefix(const QString &prefix)
{
    run(prefix, QStringLiteral("wineserver"), {QStringLiteral("-k")});
    // The server must have ended before the folder is deleted, or it could still write into it.
    run(prefix, QStringLiteral("wineserver"), {QStringLiteral("-w")});
    QDir(prefix).removeRecursively();
}

qint64 processOf(const QString &file, const QByteArray &text)
{
    const QString wanted = QFileInfo(file).canonicalFilePath();
    for (const OsProcessControl::ProcessEntry &p : NativeProcessControl().processes()) {
        if (p.imagePath != wanted)
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(p.pid));
        // The kernel separates the arguments in cmdline with NUL bytes, so a text that joins two
        // arguments with a blank does not match.
        if (text.isEmpty() ||
            (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(text)))
            return p.pid;
    }
    return 0;
}

} // namespace WineCommands
