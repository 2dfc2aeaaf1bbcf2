// What the process snapshot reads of a process beside its command line, files whose text its
// owner chooses: the files the kernel lists as mapped into it (/proc/<pid>/maps, each line's
// path the name of a file it mapped), searched for the Windows program a launcher started, and
// its sandbox's /.flatpak-info, for the application it runs as. Both read the whole input.
#include "fuzzing.h"

#include <native/nativeprocesscontrol.h>
#include <native/nativewineprogram.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    // A mapped file is an absolute path, taken from one line.
    for (const QByteArray &line : input.split('\n')) {
        const QString path = NativeWineProgram::mappedPath(line);
        if (!path.isEmpty() && (!path.startsWith(QLatin1Char('/')) || path.contains('\n')))
            std::abort();
    }
    // The file found has the name asked for.
    const QString name = QStringLiteral("Game.exe");
    const QString found = NativeWineProgram::mappedFile(input, name);
    if (!found.isEmpty() &&
        found.mid(found.lastIndexOf(QLatin1Char('/')) + 1).compare(name, Qt::CaseInsensitive) != 0)
        std::abort();
    // An application id is one value, on one line.
    const QString application = NativeProcessControl::flatpakApplication(input);
    if (application.contains(QLatin1Char('\n')))
        std::abort();
    return 0;
}
