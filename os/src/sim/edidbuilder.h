#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// Builds the 128-byte EDID block of a simulated monitor: header, manufacturer id, product
// code, serial number, one detailed timing, the name and serial descriptors and a correct
// checksum.
class EdidBuilder
{
public:
    // Three upper-case letters, "VLM".
    EdidBuilder &setManufacturer(const QString &id);
    // The product code as EDID byte 10 then byte 11 in hexadecimal, "4b11".
    EdidBuilder &setProductCode(const QString &hex);
    // The numeric serial number of bytes 12 to 15.
    EdidBuilder &setSerialNumber(quint32 number);
    // Monitor name (descriptor tag 0xFC) and serial text (tag 0xFF); at most 13 characters,
    // ended by a line feed and padded with spaces when shorter.
    EdidBuilder &setName(const QString &name);
    EdidBuilder &setSerial(const QString &serial);
    // Places a descriptor with these 13 text bytes (padded with spaces) in slot 0 to 3,
    // replacing the default one there.
    EdidBuilder &setDescriptor(int slot, quint8 tag, const QByteArray &text);

    QByteArray build() const;

    // The descriptor slots' offsets in the block.
    static constexpr int descriptorOffset(int slot) { return 54 + 18 * slot; }
    // True when every 128-byte block sums to 0 modulo 256.
    static bool checksumOk(const QByteArray &edid);
    // The hardware id Windows derives from an EDID: manufacturer id and the product code as
    // a 16-bit number in upper-case hexadecimal ("VLM114B"); empty for a short block.
    static QString hardwareId(const QByteArray &edid);

private:
    QString m_manufacturer = QStringLiteral("VLM");
    quint8 m_product[2] = {0, 0};
    quint32 m_serialNumber = 0;
    QString m_name;
    QString m_serial;
    std::array<std::optional<std::pair<quint8, QByteArray>>, 4> m_descriptors;
};
