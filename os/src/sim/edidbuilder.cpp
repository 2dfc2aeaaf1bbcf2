/*
 * Assembles a monitor's EDID block from values collected beforehand. The setters only store and
 * return the builder, so calls can be chained in any order; build() lays out the fixed fields,
 * fills the four descriptor slots and computes the checksum last, leaving the builder unchanged
 * for another call. The static functions work the other way, checking or reading finished bytes.
 */
#include "edidbuilder.h"

#include <osedid.h>

namespace {

// A display descriptor: 00 00 00 tag 00, then 13 bytes.
QByteArray displayDescriptor(quint8 tag, QByteArray text, bool endWithLineFeed)
{
    // "ABC" becomes "ABC", a line feed and nine spaces; a text of 13 characters or more fills the
    // field and gets no line feed.
    text = text.left(13);
    if (endWithLineFeed && text.size() < 13)
        text.append('\n');
    while (text.size() < 13)
        text.append(' ');
    // Five leading bytes and 13 of text make the 18 that a slot holds; build() relies on that
    // length.
    QByteArray d(5, '\0');
    d[3] = char(tag);
    return d + text;
}

// 2560 x 1440 at 60 Hz, reduced blanking, 597 x 336 mm.
const quint8 kTiming[18] = {0x56, 0x5E, 0x00, 0xA0, 0xA0, 0xA0, 0x29, 0x50, 0x30,
                            0x20, 0x35, 0x00, 0x55, 0x50, 0x21, 0x00, 0x00, 0x1A};
// 48-144 Hz vertical, 30-222 kHz horizontal, 600 MHz pixel clock.
const quint8 kRangeLimits[18] = {0x00, 0x00, 0x00, 0xFD, 0x00, 0x30, 0x90, 0x1E, 0xDE,
                                 0x3C, 0x01, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};

} // namespace

EdidBuilder &EdidBuilder::setManufacturer(const QString &id)
{
    m_manufacturer = id;
    return *this;
}

EdidBuilder &EdidBuilder::setProductCode(const QString &hex)
{
    // "4b11" gives 0x4B and 0x11; a byte the text does not supply becomes 0, so an earlier code
    // never shows through.
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    m_product[0] = bytes.size() > 0 ? quint8(bytes.at(0)) : 0;
    m_product[1] = bytes.size() > 1 ? quint8(bytes.at(1)) : 0;
    return *this;
}

EdidBuilder &EdidBuilder::setSerialNumber(quint32 number)
{
    m_serialNumber = number;
    return *this;
}

EdidBuilder &EdidBuilder::setName(const QString &name)
{
    m_name = name;
    return *this;
}

EdidBuilder &EdidBuilder::setSerial(const QString &serial)
{
    m_serial = serial;
    return *this;
}

EdidBuilder &EdidBuilder::setDescriptor(int slot, quint8 tag, const QByteArray &text)
{
    // A slot outside 0 to 3 is ignored without notice.
    if (slot >= 0 && slot < 4)
        m_descriptors[size_t(slot)] = std::make_pair(tag, text);
    return *this;
}

QByteArray EdidBuilder::build() const
{
    QByteArray e(128, '\0');
    auto put = [&](int at, quint8 v) { e[at] = char(v); };
    const quint8 header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i)
        put(i, header[i]);

    // Manufacturer: three letters of five bits each, 'A' = 1, big-endian.
    quint16 id = 0;
    // Cut or filled to exactly three letters, so at(i) below stays in range: "AB" becomes "ABA".
    const QString m = m_manufacturer.toUpper().leftJustified(3, QLatin1Char('A'), true);
    // "VLM" is 22, 12, 13, which packs to 0x598D: byte 8 is 0x59 and byte 9 is 0x8D.
    for (int i = 0; i < 3; ++i)
        id = quint16((id << 5) | ((m.at(i).unicode() - 'A' + 1) & 0x1F));
    put(8, quint8(id >> 8));
    put(9, quint8(id & 0xFF));
    put(10, m_product[0]);
    put(11, m_product[1]);
    // Lowest byte first, the reverse of the manufacturer's order: 0x01020304 is stored as 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i)
        put(12 + i, quint8(m_serialNumber >> (8 * i)));
    put(16, 12); // week
    put(17, 33); // 2023
    put(18, 1);  // EDID 1.4
    put(19, 4);
    put(20, 0xB5); // digital, 10 bits per colour, DisplayPort
    put(21, 60);   // cm
    put(22, 34);
    put(23, 120); // gamma 2.2
    put(24, 0x3A);
    const quint8 chroma[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
    for (int i = 0; i < 10; ++i)
        put(25 + i, chroma[i]);
    put(35, 0x21);
    put(36, 0x08);
    for (int i = 38; i < 54; ++i)
        put(i, 0x01); // no standard timings

    QByteArray descs[4];
    descs[0] = QByteArray(reinterpret_cast<const char *>(kTiming), 18);
    // Without a serial text the slot still needs a descriptor, so it gets tag 0x10, which EDID
    // uses for an unused one; the name below does the same.
    descs[1] = m_serial.isEmpty() ? displayDescriptor(0x10, {}, false)
                                  : displayDescriptor(0xFF, m_serial.toLatin1(), true);
    descs[2] = m_name.isEmpty() ? displayDescriptor(0x10, {}, false)
                                : displayDescriptor(0xFC, m_name.toLatin1(), true);
    descs[3] = QByteArray(reinterpret_cast<const char *>(kRangeLimits), 18);
    for (int s = 0; s < 4; ++s) {
        // A descriptor set by hand wins over any default, even the timing in slot 0. No line feed
        // is added, so the caller's bytes stand as given and a test can choose the ending itself.
        if (m_descriptors[size_t(s)])
            descs[s] = displayDescriptor(m_descriptors[size_t(s)]->first,
                                         m_descriptors[size_t(s)]->second, false);
        // The slots start at 54, 72, 90 and 108 and end just before byte 126. Replacing 18 bytes
        // by 18 keeps the block at 128.
        e.replace(descriptorOffset(s), 18, descs[s]);
    }

    put(126, 0); // no extension blocks
    int sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += quint8(e.at(i));
    // Must follow every other write. A sum of 300 leaves 44, so the byte is 212; the outer
    // remainder turns 256 into 0 when the sum is already a multiple.
    put(127, quint8((256 - sum % 256) % 256));
    return e;
}

bool EdidBuilder::checksumOk(const QByteArray &edid)
{
    // Empty data would otherwise pass, having no block that fails.
    if (edid.isEmpty() || edid.size() % 128 != 0)
        return false;
    for (int block = 0; block < edid.size() / 128; ++block) {
        int sum = 0;
        for (int i = 0; i < 128; ++i)
            sum += quint8(edid.at(block * 128 + i));
        if (sum % 256 != 0)
            return false;
    }
    return true;
}

QString EdidBuilder::hardwareId(const QByteArray &edid)
{
    // Byte 11 is the last one read, so 12 bytes are enough; the checksum is not looked at.
    if (edid.size() < 12)
        return {};
    const QString m =
        OsEdid::manufacturerLetters(quint16((quint8(edid.at(8)) << 8) | quint8(edid.at(9))));
    // Byte 11 is the high half, so a code set as "4b11" reads as 0x114B and prints as "114B", with
    // zeros in front of smaller numbers.
    const quint16 product = quint16(quint8(edid.at(10)) | (quint8(edid.at(11)) << 8));
    return m + QStringLiteral("%1").arg(product, 4, 16, QLatin1Char('0')).toUpper();
}
