/*
 * Answers each call by walking the node tree from its root, keeping no node pointer between calls.
 * Reads give false, nullopt or an empty list for a missing key; changes check m_readOnly first,
 * and then createKey and setValue make the missing keys while the removals do not.
 */
#include "osregistrytreeprovider.h"

#include <osregistrynode.h>

// A null root becomes an empty node, so the methods can use m_root unchecked.
OsRegistryTreeProvider::OsRegistryTreeProvider(std::unique_ptr<OsRegistryNode> root, bool readOnly)
    : m_root(root ? std::move(root) : std::make_unique<OsRegistryNode>()), m_readOnly(readOnly)
{}

bool OsRegistryTreeProvider::keyExists(const QStringList &path) const
{
    return std::as_const(*m_root).find(path) != nullptr;
}

std::optional<QVariant> OsRegistryTreeProvider::value(const QStringList &path,
                                                      const QString &name) const
{
    const OsRegistryNode *node = std::as_const(*m_root).find(path);
    return node ? node->value(name) : std::nullopt;
}

QStringList OsRegistryTreeProvider::subKeys(const QStringList &path) const
{
    const OsRegistryNode *node = std::as_const(*m_root).find(path);
    return node ? node->childNames() : QStringList();
}

QStringList OsRegistryTreeProvider::valueNames(const QStringList &path) const
{
    const OsRegistryNode *node = std::as_const(*m_root).find(path);
    return node ? node->valueNames() : QStringList();
}

bool OsRegistryTreeProvider::createKey(const QStringList &path)
{
    if (m_readOnly)
        return false;
    // True also when the key was there already.
    m_root->ensure(path);
    return true;
}

bool OsRegistryTreeProvider::setValue(const QStringList &path, const QString &name,
                                      const QVariant &value)
{
    if (m_readOnly)
        return false;
    m_root->ensure(path)->setValue(name, value);
    return true;
}

bool OsRegistryTreeProvider::removeValue(const QStringList &path, const QString &name)
{
    if (m_readOnly)
        return false;
    OsRegistryNode *node = m_root->find(path);
    return node && node->removeValue(name);
}

bool OsRegistryTreeProvider::removeKey(const QStringList &path)
{
    // The root has no parent to be removed from, and path.last() needs a component. For {"A", "B"}
    // the parent is {"A"} and "B" is removed from it.
    if (m_readOnly || path.isEmpty())
        return false;
    OsRegistryNode *parent = m_root->find(path.mid(0, path.size() - 1));
    return parent && parent->removeChild(path.last());
}
