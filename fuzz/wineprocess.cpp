// A Wine process as the process snapshot reads it: its command line (another user's program
// writes it) and its environment, the Windows program found there and mapped to a Linux file
// through a prefix, and whether it is Wine's explorer showing a virtual desktop. The input is
// split in two at its first byte: that many bytes of command line, the rest environment.
#include "fuzzing.h"

#include <native/nativewineprogram.h>

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

// A prefix of its own below the temporary folder: drive c: its drive_c, z: the folder above.
QString g_prefix;
QString g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    g_folder = QDir::temp().filePath(
        QStringLiteral("prismlane-fuzz-%1-wine").arg(QCoreApplication::applicationPid()));
    g_prefix = g_folder + QStringLiteral("/pfx");
    QDir().mkpath(g_prefix + QStringLiteral("/dosdevices"));
    QDir().mkpath(g_prefix + QStringLiteral("/drive_c/Games"));
    QFile::link(QStringLiteral("../drive_c"), g_prefix + QStringLiteral("/dosdevices/c:"));
    QFile::link(g_folder, g_prefix + QStringLiteral("/dosdevices/z:"));
    QFile game(g_prefix + QStringLiteral("/drive_c/Games/Game.exe"));
    if (game.open(QIODevice::WriteOnly))
        game.close();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    const qsizetype split =
        input.isEmpty() ? 0 : qMin(qsizetype(quint8(input.at(0))), input.size() - 1);
    const QByteArray commandLine = input.mid(1, split);
    const QByteArray environment = input.mid(1 + split);

    const QString program = NativeWineProgram::programArgument(commandLine);
    if (NativeWineProgram::isLoader(program))
        std::abort();
    // Wine's explorer showing a virtual desktop is a Windows program named explorer.
    if (NativeWineProgram::isVirtualDesktop(commandLine)) {
        const QString name = QString(program)
                                 .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                 .section(QLatin1Char('/'), -1)
                                 .toLower();
        if (name != QLatin1String("explorer.exe") && name != QLatin1String("explorer"))
            std::abort();
    }
    const QString prefix = NativeWineProgram::prefixFolder(environment, g_folder);
    if (!prefix.isEmpty() && !prefix.startsWith(QLatin1Char('/')))
        std::abort();
    // The environment's prefix (most likely not there), then the one that is.
    for (const QString &p : {prefix, g_prefix}) {
        const QString file = NativeWineProgram::linuxFile(
            program, {QString(), g_prefix + QStringLiteral("/drive_c"), p});
        // Only absolute paths, or nothing.
        if (!file.isEmpty() && !file.startsWith(QLatin1Char('/')))
            std::abort();
    }
    return 0;
}
