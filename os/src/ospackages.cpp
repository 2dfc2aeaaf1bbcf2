/*
 * Converts package versions to and from their dotted text form; fromString takes what toString
 * gives, and leading zeros too.
 */
#include "ospackages.h"

#include <QStringList>

#include <algorithm>

OsPackages::~OsPackages() = default;

QString OsPackages::Version::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(build).arg(revision);
}

std::optional<OsPackages::Version> OsPackages::Version::fromString(const QString &text)
{
    // Empty parts are kept, so "1..2.3" yields four parts and fails on the blank one below.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint16 numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts.at(i);
        // Decimal digits only: toUInt alone would take blanks and a sign.
        if (part.isEmpty() || part.size() > 5 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        bool ok = false;
        const uint n = part.toUInt(&ok);
        // Five digits can still exceed 16 bits: "70000" passes the digit check and is refused
        // here.
        if (!ok || n > 0xffff)
            return std::nullopt;
        numbers[i] = quint16(n);
    }
    return Version{numbers[0], numbers[1], numbers[2], numbers[3]};
}
