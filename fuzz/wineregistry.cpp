// A Wine prefix's registry file (system.reg, user.reg) as NativeWineRegistry reads it: whole
// and as the Software subtree the native registry mounts, then walked through the registry
// interface as the prefix's system.reg. What the whole file holds below Software the subtree
// holds too, with the same values, and every value has one of the registry's types.
#include "fuzzing.h"

#include <native/nativeregistry.h>
#include <native/nativewineregistry.h>

#include <QTemporaryDir>

#include <cstdlib>

namespace {

bool isRegistryType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

// Every key below fromPath in from is below inPath in in; every value has one of the
// registry's types and, with sameValues, is in in the same.
void checkContained(const NativeWineRegistry &from, const NativeWineRegistry &in,
                    const QStringList &fromPath, const QStringList &inPath, bool sameValues,
                    int depth)
{
    if (depth > 32 || !in.keyExists(inPath))
        std::abort();
    for (const QString &name : from.valueNames(fromPath)) {
        const std::optional<QVariant> value = from.value(fromPath, name);
        if (!value || !isRegistryType(*value) || (sameValues && in.value(inPath, name) != value))
            std::abort();
    }
    for (const QString &child : from.subKeys(fromPath))
        checkContained(from, in, fromPath + QStringList{child}, inPath + QStringList{child},
                       sameValues, depth + 1);
}

void walk(OsRegistry &registry, const QString &key, int depth)
{
    if (depth > 16)
        return;
    for (const QString &name : registry.valueNames(key))
        registry.value(key, name);
    for (const QString &child : registry.subKeys(key))
        walk(registry, key + QLatin1Char('\\') + child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folders; // the prefix, and no firmware table or autostart entries
    const QByteArray input = Fuzzing::bytes(data, size);

    const auto whole = NativeWineRegistry::fromText(input);
    const auto software = NativeWineRegistry::fromText(input, QStringLiteral("Software"));
    if (whole->isWineRegistry() != software->isWineRegistry())
        std::abort();
    // What the whole file holds below Software, the subtree holds too. It may hold more: a
    // damaged line in a key it does not keep does not stop it, and a later section of a key
    // may then change a value, so the values are the same only where both stopped alike.
    const bool sameValues = whole->damagedLine() == software->damagedLine();
    for (const QString &top : whole->subKeys({})) {
        if (top.toLower() == QLatin1String("software"))
            checkContained(*whole, *software, {top}, {}, sameValues, 0);
    }

    const QString prefix = folders.filePath(QStringLiteral("prefix"));
    QDir().mkpath(prefix);
    QFile file(prefix + QStringLiteral("/system.reg"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(input);
        file.close();
    }
    NativeRegistry registry(folders.filePath(QStringLiteral("registry.json")),
                            folders.filePath(QStringLiteral("dmi")),
                            folders.filePath(QStringLiteral("autostart")), prefix);
    walk(registry, QStringLiteral("HKEY_LOCAL_MACHINE"), 0);
    return 0;
}
