#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// The fields of an EDID the program reads: the monitor's identity. The bytes come from the
// monitor (through the kernel or the registry), so nothing in them is trusted: a block shorter
// than 128 bytes or without the EDID header holds no field at all, and texts keep printable
// ASCII only.
namespace OsEdid {

// At least one 128-byte block that begins with the EDID header.
bool hasBaseBlock(const QByteArray &edid);

// The three letters of a manufacturer id as bytes 8 and 9 hold it: five bits each, "A" = 1,
// big-endian ("VLM").
QString manufacturerLetters(quint16 id);
// The manufacturer id of bytes 8 and 9; empty without a base block.
QString manufacturerId(const QByteArray &edid);
// The product code as byte 10 then byte 11 in lower-case hexadecimal ("4b11"); empty without
// a base block.
QString productCode(const QByteArray &edid);

// The text of a display descriptor's 13 text bytes: up to its line feed, every byte outside
// printable ASCII as a space. Not trimmed.
QString descriptorText(QByteArrayView text);

// The monitor name descriptor's (tag 0xFC) text, trimmed; empty without one.
QString monitorName(const QByteArray &edid);

// The monitor's serial text, trimmed with inner runs of spaces folded to one: the base
// block's serial descriptor (tag 0xFF); else the first serial descriptor among the detailed
// descriptors of a CTA-861 extension block; else the 32-bit serial number of bytes 12 to 15 in
// decimal, unless it is 0 or the filler 0x01010101. Empty when there is none of these.
QString serialText(const QByteArray &edid);

} // namespace OsEdid
