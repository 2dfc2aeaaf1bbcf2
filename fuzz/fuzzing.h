#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// What the harnesses share.
namespace Fuzzing {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Harnesses run an input in microseconds: logging every refusal would take most of the time.
// PRISMLANE_FUZZ_LOG=1 keeps the logs, to look at what an input does.
inline void quietLogs()
{
    if (qEnvironmentVariableIntValue("PRISMLANE_FUZZ_LOG") == 0)
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// An application object for the readers that ask it for paths or names; made once and
// kept to the end (destroying it after the other statics have gone crashes).
inline void application(int *argc, char ***argv)
{
    if (!QCoreApplication::instance())
        new QCoreApplication(*argc, *argv);
}

// Writes the input to a file of its own below the temporary folder, for readers that take a
// path; the same name for every input, so nothing piles up. Unbuffered: a write buffer would
// be fresh memory at every run.
inline QString inputFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir::temp().filePath(
        QStringLiteral("prismlane-fuzz-%1-%2").arg(QCoreApplication::applicationPid()).arg(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        file.write(bytes);
    return path;
}

} // namespace Fuzzing
