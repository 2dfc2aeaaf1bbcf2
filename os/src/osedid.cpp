#include "osedid.h"

#include <optional>

namespace OsEdid {

namespace {

constexpr qsizetype kBlock = 128;
constexpr qsizetype kDescriptor = 18;
constexpr quint8 kSerialTag = 0xFF;
constexpr quint8 kNameTag = 0xFC;
constexpr quint8 kCtaTag = 0x02;
constexpr quint32 kSerialFiller = 0x01010101;

quint8 byteAt(const QByteArray &bytes, qsizetype at)
{
    return quint8(bytes.at(at));
}

// The text of the display descriptor with this tag at offset, or nullopt when the 18 bytes
// there are another descriptor.
std::optional<QString> displayDescriptor(const QByteArray &edid, qsizetype offset, quint8 tag)
{
    if (offset < 0 || offset + kDescriptor > edid.size())
        return std::nullopt;
    // A display descriptor begins with a zero pixel clock and a zero byte; detailed timings
    // never do.
    if (edid.at(offset) != 0 || edid.at(offset + 1) != 0 || edid.at(offset + 2) != 0 ||
        byteAt(edid, offset + 3) != tag)
        return std::nullopt;
    return descriptorText(QByteArrayView(edid).sliced(offset + 5, 13));
}

// The first descriptor of the base block with this tag whose text is not blank.
QString baseBlockText(const QByteArray &edid, quint8 tag)
{
    for (qsizetype offset : {54, 72, 90, 108}) {
        const std::optional<QString> text = displayDescriptor(edid, offset, tag);
        if (text && !text->trimmed().isEmpty())
            return *text;
    }
    return {};
}

// The first serial descriptor among the detailed descriptors of the CTA-861 extension blocks.
QString ctaSerialText(const QByteArray &edid)
{
    for (qsizetype block = kBlock; block + kBlock <= edid.size(); block += kBlock) {
        if (byteAt(edid, block) != kCtaTag)
            continue;
        // Byte 2: where the detailed descriptors begin; they end before the checksum. 0 means
        // none, and below 4 the block is malformed.
        const qsizetype start = byteAt(edid, block + 2);
        if (start < 4)
            continue;
        for (qsizetype at = block + start; at + kDescriptor <= block + kBlock - 1;
             at += kDescriptor) {
            const std::optional<QString> text = displayDescriptor(edid, at, kSerialTag);
            if (text && !text->trimmed().isEmpty())
                return *text;
        }
    }
    return {};
}

} // namespace

bool hasBaseBlock(const QByteArray &edid)
{
    static const QByteArray header = QByteArray::fromHex("00ffffffffffff00");
    return edid.size() >= kBlock && edid.startsWith(header);
}

QString manufacturerLetters(quint16 id)
{
    QString letters;
    for (int shift = 10; shift >= 0; shift -= 5)
        letters.append(QChar(char16_t('A' - 1 + ((id >> shift) & 0x1F))));
    return letters;
}

QString manufacturerId(const QByteArray &edid)
{
    if (!hasBaseBlock(edid))
        return {};
    return manufacturerLetters(quint16((byteAt(edid, 8) << 8) | byteAt(edid, 9)));
}

QString productCode(const QByteArray &edid)
{
    if (!hasBaseBlock(edid))
        return {};
    return QStringLiteral("%1%2")
        .arg(byteAt(edid, 10), 2, 16, QLatin1Char('0'))
        .arg(byteAt(edid, 11), 2, 16, QLatin1Char('0'));
}

QString descriptorText(QByteArrayView text)
{
    const qsizetype end = text.indexOf('\n');
    if (end >= 0)
        text = text.first(end);
    QString out;
    out.reserve(text.size());
    // Only printable ASCII: the bytes come from the monitor.
    for (char ch : text)
        out.append(quint8(ch) < 0x20 || quint8(ch) > 0x7E ? QLatin1Char(' ') : QLatin1Char(ch));
    return out;
}

QString monitorName(const QByteArray &edid)
{
    if (!hasBaseBlock(edid))
        return {};
    return baseBlockText(edid, kNameTag).trimmed();
}

QString serialText(const QByteArray &edid)
{
    if (!hasBaseBlock(edid))
        return {};
    QString text = baseBlockText(edid, kSerialTag);
    if (text.isEmpty())
        text = ctaSerialText(edid);
    if (!text.isEmpty())
        return text.simplified();
    const quint32 number = quint32(byteAt(edid, 12)) | quint32(byteAt(edid, 13)) << 8 |
                           quint32(byteAt(edid, 14)) << 16 | quint32(byteAt(edid, 15)) << 24;
    if (number == 0 || number == kSerialFiller)
        return {};
    return QString::number(number);
}

} // namespace OsEdid
