// A Wine prefix's registry file (system.reg, user.reg) as NativeWineRegistry reads it: whole
// and as the Software subtree the native registry mounts, then walked through the registry
// interface as the prefix's system.reg. What the whole file holds below Software the subtree
// holds alike, with the same values, and every value has one of the registry's types.
#include "fuzzing.h"

#include <native/nativeregistry.h>
#include <native/nativewineregistry.h>
#include <osregistrynode.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <utility>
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

// Every key below fromPath in from is below inPath in in, with the same values, each of one of
// the registry's types; subkeys come in ascending order, each once, and exist. However deep the
// keys go (a file may nest them as deep as its lines are long): a list of keys to visit, not a
// recursion.
void checkContained(const NativeWineRegistry &from, const NativeWineRegistry &in,
                    const QStringList &fromPath, const QStringList &inPath)
{
    std::vector<std::pair<QStringList, QStringList>> pending{{fromPath, inPath}};
    while (!pending.empty()) {
        const auto [f, i] = std::move(pending.back());
        pending.pop_back();
        if (!from.keyExists(f) || !in.keyExists(i))
            std::abort();
        for (const QString &name : from.valueNames(f)) {
            const std::optional<QVariant> value = from.value(f, name);
            if (!value || !isRegistryType(*value) || in.value(i, name) != value)
                std::abort();
        }
        const QStringList children = from.subKeys(f);
        for (qsizetype c = 0; c < children.size(); ++c) {
            if (c > 0 && OsRegistryNode::compareNames(children.at(c - 1), children.at(c)) >= 0)
                std::abort();
            pending.emplace_back(f + QStringList{children.at(c)}, i + QStringList{children.at(c)});
        }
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
    // What the whole file holds below Software, the subtree holds alike, and the other way
    // round: a damaged line ends what is read of its own section only.
    for (const QString &top : whole->subKeys({})) {
        if (OsRegistryNode::compareNames(top, QStringLiteral("Software")) == 0) {
            checkContained(*whole, *software, {top}, {});
            checkContained(*software, *whole, {}, {top});
        }
    }
    // What is made when does not change what is found: the keys of the whole file looked at
    // from the last found to the first, each a first look down from the root.
    std::vector<QStringList> keys{{}};
    for (size_t k = 0; k < keys.size(); ++k) {
        for (const QString &child : whole->subKeys(keys[k]))
            keys.push_back(keys[k] + QStringList{child});
    }
    const auto again = NativeWineRegistry::fromText(input);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        for (const QString &name : whole->valueNames(*key)) {
            if (again->value(*key, name) != whole->value(*key, name))
                std::abort();
        }
        if (again->subKeys(*key) != whole->subKeys(*key))
            std::abort();
    }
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
