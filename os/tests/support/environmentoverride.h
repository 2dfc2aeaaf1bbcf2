#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// Environment variables set for one test and restored (or unset again) when it ends.
class EnvironmentOverride
{
public:
    EnvironmentOverride() = default;
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;
    ~EnvironmentOverride();

    void set(const char *name, const QString &value);

private:
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};
