#pragma once

#include <QJsonValue>
#include <QString>

#include <limits>
#include <optional>
#include <type_traits>

// Whole numbers read from JSON that other programs or people write. A number the target
// type cannot hold is refused rather than converted: the conversion would be undefined or
// silently give another value.
namespace OsJson {

// The value as a whole number within [min, max]; nullopt for anything else (not a number,
// a fraction, out of range).
std::optional<qint64> integer(const QJsonValue &value, qint64 min, qint64 max);
std::optional<quint64> unsignedInteger(const QJsonValue &value, quint64 max);

// The value as a whole number of T.
template <typename T>
std::optional<T> number(const QJsonValue &value, T min = std::numeric_limits<T>::min(),
                        T max = std::numeric_limits<T>::max())
{
    static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(qint64));
    if constexpr (std::is_unsigned_v<T>) {
        const std::optional<quint64> n = unsignedInteger(value, max);
        if (!n || *n < min)
            return std::nullopt;
        return T(*n);
    } else {
        const std::optional<qint64> n = integer(value, min, max);
        if (!n)
            return std::nullopt;
        return T(*n);
    }
}

// A number read by a reader of outside input: fallback when the value is absent; nullopt,
// logged with what names it, when it is anything T cannot hold.
void logRefused(const QString &what, const QJsonValue &value);
template <typename T>
std::optional<T> read(const QJsonValue &value, T fallback, const QString &what,
                      T min = std::numeric_limits<T>::min(), T max = std::numeric_limits<T>::max())
{
    if (value.isUndefined())
        return fallback;
    const std::optional<T> n = number<T>(value, min, max);
    if (!n)
        logRefused(what, value);
    return n;
}

} // namespace OsJson
