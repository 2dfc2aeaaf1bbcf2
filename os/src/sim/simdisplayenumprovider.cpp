/*
 * Answers registry reads from a key tree that it asks the bus for on each call, keeping nothing
 * between calls. Paths are looked up from the root of that tree, and a path that is not found
 * gives no value or an empty list.
 */
#include "simdisplayenumprovider.h"

#include <osregistrynode.h>
#include <tablemonitorbus.h>

SimDisplayEnumProvider::SimDisplayEnumProvider(std::weak_ptr<TableMonitorBus> bus)
    : m_bus(std::move(bus))
{}

std::unique_ptr<OsRegistryNode> SimDisplayEnumProvider::tree() const
{
    // The weak pointer does not keep the bus alive; once the bus is gone, an empty node stands in,
    // so callers need no null check.
    if (auto bus = m_bus.lock())
        return bus->displayEnumTree();
    return std::make_unique<OsRegistryNode>();
}

bool SimDisplayEnumProvider::keyExists(const QStringList &path) const
{
    return std::as_const(*tree()).find(path) != nullptr;
}

std::optional<QVariant> SimDisplayEnumProvider::value(const QStringList &path,
                                                      const QString &name) const
{
    // root owns the tree that node points into, so it must stay in scope until the answer has been
    // taken from the node.
    const auto root = tree();
    const OsRegistryNode *node = std::as_const(*root).find(path);
    return node ? node->value(name) : std::nullopt;
}

QStringList SimDisplayEnumProvider::subKeys(const QStringList &path) const
{
    const auto root = tree();
    const OsRegistryNode *node = std::as_const(*root).find(path);
    return node ? node->childNames() : QStringList();
}

QStringList SimDisplayEnumProvider::valueNames(const QStringList &path) const
{
    const auto root = tree();
    const OsRegistryNode *node = std::as_const(*root).find(path);
    return node ? node->valueNames() : QStringList();
}
