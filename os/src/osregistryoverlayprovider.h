#pragma once

#include <osregistryprovider.h>

#include <memory>
#include <vector>

// A writable provider over read-only layers, each placed at a path below the provider's root:
// reads see the upper provider's keys and values first, then those of the layers (in the
// order given) at and below their paths, and a layer's root shows as a key below each of its
// ancestors. Changes go to the upper provider alone: a value set on a key only a layer holds
// makes the key in the upper one. A removal the layers would undo, of a key or a value a
// layer holds, is refused and changes nothing.
class OsRegistryOverlayProvider : public OsRegistryProvider
{
public:
    struct Layer
    {
        QStringList at; // relative to the provider's root
        std::shared_ptr<OsRegistryProvider> provider;
    };

    explicit OsRegistryOverlayProvider(std::shared_ptr<OsRegistryProvider> upper);

    void setLayers(std::vector<Layer> layers) { m_layers = std::move(layers); }

    bool keyExists(const QStringList &path) const override;
    std::optional<QVariant> value(const QStringList &path, const QString &name) const override;
    QStringList subKeys(const QStringList &path) const override;
    QStringList valueNames(const QStringList &path) const override;
    bool createKey(const QStringList &path) override;
    bool setValue(const QStringList &path, const QString &name, const QVariant &value) override;
    bool removeValue(const QStringList &path, const QString &name) override;
    bool removeKey(const QStringList &path) override;

    // Two name lists in ascending case-insensitive order as one; a name in both is taken
    // from first.
    static QStringList mergeNames(const QStringList &first, const QStringList &second);

private:
    // Whether a layer holds the key at path: at or below its root, or (for an ancestor of
    // its root) the root itself.
    bool layerHolds(const Layer &layer, const QStringList &path) const;

    std::shared_ptr<OsRegistryProvider> m_upper;
    std::vector<Layer> m_layers;
};
