#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSettings>

// The settings store's file format: byte for byte the INI text Qt's own format writes on this
// platform (so a store written before reads back, and one written now reads with Qt's), but
// written through a format of the program's own, because Qt's never learns of a failed write:
// it buffers the text, and when the flush at the end finds the disk full, sync() leaves
// status() at NoError and an empty file in the old one's place. This one flushes before it
// says it wrote, so a failed write leaves the old file, sets status() to AccessError and logs
// "[FAIL] can't write settings store:" with the file and why.
//
// install() makes it the format of every QSettings made without one (QSettings()); the files
// are where Qt's INI format keeps them ("<config>/<organisation>/<application>.conf").
//
// QSettings writes what changed when it is synced, at the latest when it goes; then it tells
// nobody, and before the write it makes a lock file beside the store, which a full disk can
// refuse as well. So every change of the program's settings ends with sync() below.
class OsSettingsFormat
{
public:
    // Registered with Qt at the first call.
    static QSettings::Format format();
    // Makes format() QSettings' default format. Call it before the first QSettings is made.
    static void install();

    // Writes what settings holds that its file does not (QSettings::sync); false, and the
    // line above in the log, when that failed, whatever stood in the way. The changes stay in
    // this run's settings (and the next sync tries them again); the file stays as it was.
    static bool sync(QSettings &settings);

    // The INI text of map, as Qt's INI format writes it.
    static QByteArray encode(const QSettings::SettingsMap &map);
    // The keys and values of INI text, as Qt's INI format reads them. Lines it cannot read are
    // left out, the rest is kept (Qt keeps them too). One difference: a value streamed in
    // "@Variant(...)" that would make Qt's reader claim gigabytes or recurse without end, or
    // that holds a type no setting has, is read as no value.
    static QSettings::SettingsMap decode(QByteArrayView text);

    // QSettings' read and write functions of the format.
    static bool read(QIODevice &device, QSettings::SettingsMap &map);
    static bool write(QIODevice &device, const QSettings::SettingsMap &map);
};
