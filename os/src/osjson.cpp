#include "osjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>
#include <QVariant>

#include <cmath>

namespace OsJson {

namespace {

// 2^63 and 2^64: the first doubles past qint64 and quint64.
constexpr double kSignedEnd = 9223372036854775808.0;
constexpr double kUnsignedEnd = 18446744073709551616.0;

// A parsed document keeps whole numbers that fit qint64 exactly; the others are doubles.
struct Parsed
{
    bool exact = false;
    qint64 integer = 0;
    double real = 0;
};

std::optional<Parsed> parsed(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong)
        return Parsed{true, v.toLongLong(), 0};
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d)
        return std::nullopt;
    return Parsed{false, 0, d};
}

} // namespace

std::optional<qint64> integer(const QJsonValue &value, qint64 min, qint64 max)
{
    const std::optional<Parsed> p = parsed(value);
    if (!p)
        return std::nullopt;
    qint64 n = p->integer;
    if (!p->exact) {
        if (p->real < -kSignedEnd || p->real >= kSignedEnd)
            return std::nullopt;
        n = qint64(p->real);
    }
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

std::optional<quint64> unsignedInteger(const QJsonValue &value, quint64 max)
{
    const std::optional<Parsed> p = parsed(value);
    if (!p)
        return std::nullopt;
    quint64 n = 0;
    if (p->exact) {
        if (p->integer < 0)
            return std::nullopt;
        n = quint64(p->integer);
    } else {
        if (p->real < 0 || p->real >= kUnsignedEnd)
            return std::nullopt;
        n = quint64(p->real);
    }
    if (n > max)
        return std::nullopt;
    return n;
}

void logRefused(const QString &what, const QJsonValue &value)
{
    // The value as its JSON text, inside an array since a document holds no bare number.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    qWarning().noquote() << QStringLiteral("[FAIL] %1 out of range, skipped:").arg(what)
                         << QString::fromUtf8(text.mid(1, text.size() - 2));
}

} // namespace OsJson
