#pragma once

#include <osregistrynode.h>
#include <osregistryprovider.h>

#include <memory>

class SimMonitorBus;

// The display enumeration key (HKLM\SYSTEM\CurrentControlSet\Enum\DISPLAY) of a simulated
// world, read-only and always as the world's monitors are now.
class SimDisplayEnumProvider : public OsRegistryProvider
{
public:
    static constexpr const char *kKey =
        "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";

    explicit SimDisplayEnumProvider(std::weak_ptr<SimMonitorBus> bus);

    bool keyExists(const QStringList &path) const override;
    std::optional<QVariant> value(const QStringList &path, const QString &name) const override;
    QStringList subKeys(const QStringList &path) const override;
    QStringList valueNames(const QStringList &path) const override;

private:
    std::unique_ptr<OsRegistryNode> tree() const;

    std::weak_ptr<SimMonitorBus> m_bus;
};
