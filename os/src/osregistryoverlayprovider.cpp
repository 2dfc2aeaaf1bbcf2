/*
 * Turns a path into a question for each layer: isAtOrBelow tells whether it lies inside the layer,
 * and path.mid cuts off the layer's place, leaving a path relative to the layer's root. A value
 * comes from the first provider that has it, while name lists are folded together by mergeNames,
 * which needs each of them in compareNames order. The removals ask the layers before the upper
 * provider is touched, so a refusal comes with nothing changed.
 */
#include "osregistryoverlayprovider.h"

#include <osregistrynode.h>

namespace {

// path lies at or below prefix, names compared as the registry compares them.
bool isAtOrBelow(const QStringList &path, const QStringList &prefix)
{
    // This also keeps path.at(i) in range below. An empty prefix matches every path, so a layer
    // placed at the root is asked about all of them.
    if (path.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (OsRegistryNode::compareNames(path.at(i), prefix.at(i)) != 0)
            return false;
    }
    return true;
}

} // namespace

OsRegistryOverlayProvider::OsRegistryOverlayProvider(std::shared_ptr<OsRegistryProvider> upper)
    : m_upper(std::move(upper))
{}

QStringList OsRegistryOverlayProvider::mergeNames(const QStringList &first,
                                                  const QStringList &second)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty())
        return second;
    QStringList out;
    out.reserve(first.size() + second.size());
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < first.size() && j < second.size()) {
        const int order = OsRegistryNode::compareNames(first.at(i), second.at(j));
        // On a tie both lists step on and one name is kept: {"Alpha", "Foo"} and {"foo", "Zed"}
        // give {"Alpha", "Foo", "Zed"}.
        if (order <= 0) {
            out.append(first.at(i++));
            if (order == 0)
                ++j;
        } else {
            out.append(second.at(j++));
        }
    }
    for (; i < first.size(); ++i)
        out.append(first.at(i));
    for (; j < second.size(); ++j)
        out.append(second.at(j));
    return out;
}

bool OsRegistryOverlayProvider::layerHolds(const Layer &layer, const QStringList &path) const
{
    if (isAtOrBelow(path, layer.at))
        return layer.provider->keyExists(path.mid(layer.at.size()));
    // With a layer at {"A", "B"}, the path {"A"} is held as soon as the layer's root exists.
    return isAtOrBelow(layer.at, path) && layer.provider->keyExists({});
}

bool OsRegistryOverlayProvider::keyExists(const QStringList &path) const
{
    if (m_upper->keyExists(path))
        return true;
    for (const Layer &layer : m_layers) {
        if (layerHolds(layer, path))
            return true;
    }
    return false;
}

std::optional<QVariant> OsRegistryOverlayProvider::value(const QStringList &path,
                                                         const QString &name) const
{
    if (std::optional<QVariant> own = m_upper->value(path, name))
        return own;
    for (const Layer &layer : m_layers) {
        // A key seen only because it leads to a layer has no values from that layer.
        if (!isAtOrBelow(path, layer.at))
            continue;
        if (std::optional<QVariant> below = layer.provider->value(path.mid(layer.at.size()), name))
            return below;
    }
    return std::nullopt;
}

QStringList OsRegistryOverlayProvider::subKeys(const QStringList &path) const
{
    QStringList names = m_upper->subKeys(path);
    for (const Layer &layer : m_layers) {
        // A path equal to layer.at passes both tests, so this one must come first: below,
        // at(path.size()) would be out of range for it. For a layer at {"A", "B", "C"} the path
        // {"A"} gets "B".
        if (isAtOrBelow(path, layer.at))
            names = mergeNames(names, layer.provider->subKeys(path.mid(layer.at.size())));
        else if (isAtOrBelow(layer.at, path) && layer.provider->keyExists({}))
            names = mergeNames(names, {layer.at.at(path.size())});
    }
    return names;
}

QStringList OsRegistryOverlayProvider::valueNames(const QStringList &path) const
{
    QStringList names = m_upper->valueNames(path);
    for (const Layer &layer : m_layers) {
        if (isAtOrBelow(path, layer.at))
            names = mergeNames(names, layer.provider->valueNames(path.mid(layer.at.size())));
    }
    return names;
}

bool OsRegistryOverlayProvider::createKey(const QStringList &path)
{
    return m_upper->createKey(path);
}

bool OsRegistryOverlayProvider::setValue(const QStringList &path, const QString &name,
                                         const QVariant &value)
{
    return m_upper->setValue(path, name, value);
}

bool OsRegistryOverlayProvider::removeValue(const QStringList &path, const QString &name)
{
    // Refused even where the upper provider has a value of that name too: without it the layer's
    // value would come into view.
    for (const Layer &layer : m_layers) {
        if (isAtOrBelow(path, layer.at) &&
            layer.provider->value(path.mid(layer.at.size()), name).has_value())
            return false;
    }
    return m_upper->removeValue(path, name);
}

bool OsRegistryOverlayProvider::removeKey(const QStringList &path)
{
    // layerHolds covers the ancestors of a layer's root as well, so a key with a layer somewhere
    // below it stays.
    for (const Layer &layer : m_layers) {
        if (layerHolds(layer, path))
            return false;
    }
    return m_upper->removeKey(path);
}
