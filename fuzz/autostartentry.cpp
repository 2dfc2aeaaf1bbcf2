// An autostart entry ("~/.config/autostart/<name>.desktop", which other programs write too),
// read as the registry's Run key reads it (NativeAutostartRunProvider): listed as a value when
// it is a shown application with an Exec line, its data that line as a Windows command line.
// A value that is a command line as the program writes one reads back the same once written
// under another name, as the program writes its own.
#include "fuzzing.h"

#include <native/nativeautostartrunprovider.h>
#include <oscommandline.h>

#include <QDir>

#include <cstdlib>
#include <memory>

namespace {

const QString kName = QStringLiteral("Fuzz Game");
const QString kCopy = QStringLiteral("Fuzz Copy");
std::unique_ptr<NativeAutostartRunProvider> g_provider;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    const QString folder = QDir::temp().filePath(
        QStringLiteral("prismlane-fuzz-%1-autostart").arg(QCoreApplication::applicationPid()));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    g_provider = std::make_unique<NativeAutostartRunProvider>(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path =
        g_provider->folder() + QLatin1Char('/') + kName + QStringLiteral(".desktop");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
            file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            return 0;
    }
    const QStringList names = g_provider->valueNames({});
    const std::optional<QVariant> value = g_provider->value({}, kName);
    // Listed exactly when it has a value; names compare without regard to case.
    if (names != (value ? QStringList{kName} : QStringList()))
        std::abort();
    if (g_provider->value({}, kName.toUpper()) != value)
        std::abort();
    if (value) {
        if (value->typeId() != QMetaType::QString)
            std::abort();
        // A Windows command line cannot hold every program a Linux entry can name (one with a
        // double quote in its name): only a value that is a command line as written reads back.
        // Nor can an entry hold control characters other than those it escapes (tab, line
        // ends).
        const QString line = value->toString();
        if (OsCommandLine::join(OsCommandLine::split(line)) != line)
            return 0;
        for (QChar c : line) {
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                c != QLatin1Char('\r'))
                return 0;
        }
        if (g_provider->setValue({}, kCopy, *value)) {
            if (g_provider->value({}, kCopy) != value)
                std::abort();
            if (!g_provider->removeValue({}, kCopy))
                std::abort();
        }
    }
    return 0;
}
