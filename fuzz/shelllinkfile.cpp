// A Windows shell link file (".lnk") as Wine's menu entries start one, read through liblnk
// from memory: what it names. Read from its file, it reads the same.
#include "fuzzing.h"

#include <native/nativeshelllinkfile.h>

#include <cstdlib>

namespace {

bool same(const NativeShellLinkFile &a, const NativeShellLinkFile &b)
{
    return a.localPath == b.localPath && a.relativePath == b.relativePath &&
           a.workingDirectory == b.workingDirectory && a.arguments == b.arguments &&
           a.description == b.description;
}

bool hasNul(const NativeShellLinkFile &link)
{
    for (const QString *text : {&link.localPath, &link.relativePath, &link.workingDirectory,
                                &link.arguments, &link.description}) {
        if (text->contains(QChar(0)))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    const std::optional<NativeShellLinkFile> link = NativeShellLinkFile::parse(input);
    // Texts end at their terminator.
    if (link && hasNul(*link))
        std::abort();
    const std::optional<NativeShellLinkFile> fromFile =
        NativeShellLinkFile::read(Fuzzing::inputFile(QStringLiteral("link.lnk"), input));
    if (link.has_value() != fromFile.has_value() || (link && !same(*link, *fromFile)))
        std::abort();
    return 0;
}
