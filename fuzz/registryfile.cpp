// The registry file (Velmar/registry.json), as NativeRegistry reads it, then walked through
// the registry interface. What the tree writes back must read back the same.
#include "fuzzing.h"

#include <native/nativeregistry.h>
#include <osregistrynode.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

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
    static QTemporaryDir folders; // no firmware table and no autostart entries
    const QByteArray input = Fuzzing::bytes(data, size);

    const QJsonDocument doc = QJsonDocument::fromJson(input);
    if (doc.isObject()) {
        const QJsonObject written = OsRegistryNode::fromJson(doc.object())->toJson();
        if (OsRegistryNode::fromJson(written)->toJson() != written)
            std::abort();
    }

    NativeRegistry registry(Fuzzing::inputFile(QStringLiteral("registry.json"), input),
                            folders.filePath(QStringLiteral("dmi")),
                            folders.filePath(QStringLiteral("autostart")));
    const QJsonObject roots = doc.object().value(QLatin1String("keys")).toObject();
    for (auto it = roots.begin(); it != roots.end(); ++it)
        walk(registry, it.key(), 0);
    walk(registry, QStringLiteral("HKEY_CURRENT_USER\\Software"), 0);
    return 0;
}
