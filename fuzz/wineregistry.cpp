// A Wine prefix's registry file (system.reg, user.reg) as NativeWineRegistry reads it: whole
// and as the Software subtree the native registry mounts, then walked through the registry
// interface as the prefix's system.reg. What the whole file holds below Software the subtree
// holds alike, with the same values, and every value has one of the registry's types.
#include "fuzzing.h"

#include <native/nativeregistry.h>
#include <native/nativewineregistry.h>
#include <osregistrynode.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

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
    // Every key of the whole file, however deep (a file may nest keys as deep as its lines are
    // long): a list, not a recursion. Subkeys come in ascending order, each once; every value
    // has one of the registry's types.
    std::vector<QStringList> keys{{}};
    for (size_t k = 0; k < keys.size(); ++k) {
        const QStringList children = whole->subKeys(keys[k]);
        for (qsizetype c = 0; c < children.size(); ++c) {
            if (c > 0 && OsRegistryNode::compareNames(children.at(c - 1), children.at(c)) >= 0)
                std::abort();
            keys.push_back(keys[k] + QStringList{children.at(c)});
        }
    }
    // What the whole file holds below Software, the subtree holds alike: a damaged line ends
    // what is read of its own section only. And what is made when does not change what is
    // found: a third reading looks at the keys from the last found to the first, each a first
    // look down from the root.
    const auto again = NativeWineRegistry::fromText(input);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        const QStringList names = whole->valueNames(*key);
        const QStringList children = whole->subKeys(*key);
        const bool belowSoftware =
            !key->isEmpty() &&
            OsRegistryNode::compareNames(key->first(), QStringLiteral("Software")) == 0;
        const QStringList inSoftware = key->mid(1);
        if (again->subKeys(*key) != children || again->valueNames(*key) != names ||
            (belowSoftware &&
             (!software->keyExists(inSoftware) || software->subKeys(inSoftware) != children ||
              software->valueNames(inSoftware) != names)))
            std::abort();
        for (const QString &name : names) {
            const std::optional<QVariant> value = whole->value(*key, name);
            if (!value || !isRegistryType(*value) || again->value(*key, name) != value ||
                (belowSoftware && software->value(inSoftware, name) != value))
                std::abort();
        }
    }
    const bool hasSoftware = std::any_of(keys.begin(), keys.end(), [](const QStringList &key) {
        return key.size() == 1 &&
               OsRegistryNode::compareNames(key.first(), QStringLiteral("Software")) == 0;
    });
    if (software->keyExists({}) != hasSoftware)
        std::abort();
    // A damaged line of the subtree is one of the whole file.
    if (software->damagedLine() &&
        (!whole->damagedLine() || whole->damagedLine() > software->damagedLine()))
        std::abort();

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
