#pragma once

#include <osregistrynode.h>
#include <osregistryprovider.h>

#include <memory>

class TableMonitorBus;

// The display enumeration key (HKLM\SYSTEM\CurrentControlSet\Enum\DISPLAY) of a table bus
// (the simulated world's or the native one), read-only and always as its monitors are now.
class SimDisplayEnumProvider : public OsRegistryProvider
{
public:
    static constexpr const char *kKey =
        "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";

    explicit SimDisplayEnumProvider(std::weak_ptr<TableMonitorBus> bus);

    bool keyExists(const QStringList &path) const override;
    std::optional<QVariant> value(const QStringList &path, const QString &name) const override;
    QStringList subKeys(const QStringList &path) const override;
    QStringList valueNames(const QStringList &path) const override;

private:
    std::unique_ptr<OsRegistryNode> tree() const;

    std::weak_ptr<TableMonitorBus> m_bus;
};
