// A desktop entry file (a start-menu shortcut or an autostart entry), read as the program
// reads one: the entry's keys, its Exec line split into items, and the shortcut built from it.
// Items written back as an Exec line must read back the same.
#include "fuzzing.h"

#include <native/nativeshelllinks.h>
#include <osdesktopentry.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::parse(input);
    if (entry) {
        const QStringList items = OsDesktopEntry::execItems(entry->exec);
        const QString line = OsDesktopEntry::execLine(items);
        if (OsDesktopEntry::execItems(line) != items)
            std::abort();
        if (OsDesktopEntry::unescapeValue(OsDesktopEntry::escapeValue(line)) != line)
            std::abort();
    }
    NativeShellLinks links;
    links.readLink(Fuzzing::inputFile(QStringLiteral("entry.desktop"), input));
    return 0;
}
