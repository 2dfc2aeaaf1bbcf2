/*
 * Owns a tree of nodes and offers it through the provider interface, with a flag fixed at
 * construction that turns the changing methods off.
 */
#pragma once

#include <osregistrynode.h>
#include <osregistryprovider.h>

#include <memory>

// A provider over an in-memory tree, optionally read-only.
class OsRegistryTreeProvider : public OsRegistryProvider
{
public:
    explicit OsRegistryTreeProvider(std::unique_ptr<OsRegistryNode> root, bool readOnly = false);

    bool keyExists(const QStringList &path) const override;
    std::optional<QVariant> value(const QStringList &path, const QString &name) const override;
    QStringList subKeys(const QStringList &path) const override;
    QStringList valueNames(const QStringList &path) const override;
    bool createKey(const QStringList &path) override;
    bool setValue(const QStringList &path, const QString &name, const QVariant &value) override;
    bool removeValue(const QStringList &path, const QString &name) override;
    bool removeKey(const QStringList &path) override;

    // Goes past m_readOnly: the tree can be changed through this reference, and later reads see
    // it. It must not outlive the provider.
    OsRegistryNode &root() { return *m_root; }

private:
    // Not null once constructed.
    std::unique_ptr<OsRegistryNode> m_root;
    bool m_readOnly;
};
