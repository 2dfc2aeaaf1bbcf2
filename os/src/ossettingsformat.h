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
//
// What a sync could not write stays in this program's memory, not only in Qt's cache of the
// file (which lets go of a file's changes once no QSettings holds it): the store keeps the
// whole content it owes the file, answers reads of that file from it, and writes it at the
// next successful sync, when it tries again every kRetryDelayMs while the write is owed, and
// at flush(), which the program's exit calls.
//
// A value is written back as it stood in the file while the program leaves it unchanged, be
// it one this format does not read (a picture, a type of some other program's) or one written
// in another way than the format's own (a list's blanks, an escape): rewriting a store changes
// only what the program changed. The store stays below kMaxStoreSize, the most the program
// reads: a value longer than kMaxValueSize in the file is dropped when read (one "[FAIL]"
// line), so only what this run set can be that long, and a text that would reach the bound is
// not written (the file stays as it was).
class OsSettingsFormat
{
public:
    // The largest store the program reads: QSettings reads its file whole.
    static constexpr qint64 kMaxStoreSize = 4 * 1024 * 1024;
    // The longest value text the program reads from its store.
    static constexpr qint64 kMaxValueSize = 1024 * 1024;
    // While a write is owed it is tried again this often.
    static constexpr qint64 kRetryDelayMs = 10000;

    // Registered with Qt at the first call.
    static QSettings::Format format();
    // Makes format() QSettings' default format. Call it before the first QSettings is made.
    static void install();

    // Writes what settings holds that its file does not (QSettings::sync); false, and the
    // line above in the log (once until a write succeeds again), when that failed, whatever
    // stood in the way. The changes stay owed (and are tried again); the file stays as it was.
    static bool sync(QSettings &settings);
    // Writes every store whose changes are owed, now; true when nothing is owed after it. The
    // program's exit calls it, after the last change of a setting.
    static bool flush();
    // Whether a store's changes still wait to be written.
    static bool isWriteOwed();
    // The program's own keys (one ending in "/" or "." stands for all that begin with it). In
    // a store of very many keys (a crafted one, or grown by some other program) only these
    // are read; the others are kept as text and written back as they stood, and gone only
    // when the program clears the store.
    static void setOwnKeys(const QStringList &keys);
    // Keeps the store at path open for the rest of the run: Qt reads its file once, however
    // many QSettings come and go (it would read a store of many keys again at each).
    static void keepOpen(const QString &path);

    // The INI text of map, as Qt's INI format writes it.
    static QByteArray encode(const QSettings::SettingsMap &map);
    // The keys and values of INI text, as Qt's INI format reads them. Lines it cannot read are
    // left out, the rest is kept (Qt keeps them too). The differences: a value streamed in
    // "@Variant(...)" that would make Qt's reader claim gigabytes or recurse without end, or
    // that holds a type the walk does not check (a picture, an icon, a type of a program's
    // own), is read as no value; and a value text longer than kMaxValueSize is left out.
    static QSettings::SettingsMap decode(QByteArrayView text);
    // Only the given keys of INI text (one ending in "/" or "." stands for all that begin with
    // it), each
    // line looked at no further than its key unless it is one of them: for a store too large
    // to read whole. At most kMaxStoreSize of values is kept.
    static QSettings::SettingsMap decodeKeys(QByteArrayView text, const QStringList &keys);

    // QSettings' read and write functions of the format.
    static bool read(QIODevice &device, QSettings::SettingsMap &map);
    static bool write(QIODevice &device, const QSettings::SettingsMap &map);
};
