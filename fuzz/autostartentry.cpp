// An autostart entry ("~/.config/autostart/<name>.desktop", which other programs write too),
// read as the registry's Run key reads it (NativeAutostartRunProvider): listed as a value when
// it is a shown application with an Exec line, its data that line as a Windows command line.
// A value that names a program reads back the same once written under another name, as the
// program writes its own.
#include "fuzzing.h"

#include <native/nativeautostartrunprovider.h>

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
        if (g_provider->setValue({}, kCopy, *value)) {
            if (g_provider->value({}, kCopy) != value)
                std::abort();
            if (!g_provider->removeValue({}, kCopy))
                std::abort();
        }
    }
    return 0;
}
