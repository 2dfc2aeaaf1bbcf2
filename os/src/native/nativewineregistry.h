#pragma once

#include <osregistryprovider.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// One registry file of a Wine prefix (system.reg, user.reg) as a read-only subtree.
//
// Wine keeps each hive as text: a first line "WINE REGISTRY Version 2", then sections, each a
// header "[key\\path] <time>" (the key relative to the file's root, backslashes and other
// characters escaped as in a quoted text) followed by its values, one a line:
// "name"=<data> or @=<data> for the default value. The data is a quoted text (a string),
// str(<type>):"text" (2 an expandable string, 7 a multi-string with NUL separators),
// dword:<8 hex digits>, or hex:<bytes> / hex(<type>):<bytes> (comma-separated hex bytes; a line
// ending in a backslash goes on on the next line). Bytes of a string type are UTF-16LE text,
// those of a number type little-endian. Lines starting with ';' or '#' (#arch, #time, #class,
// #link) and blank lines carry nothing the program reads.
//
// Values come out with the registry's own types (OsRegistry): strings as QString (up to a
// NUL), multi-strings as QStringList, 32- and 64-bit numbers as uint and qulonglong, everything
// else as QByteArray. Names compare without regard to case.
//
// A prefix's system.reg takes tens of megabytes, most of it class registrations the program
// never reads, and it is read while the interface starts. So nothing is read ahead: the file
// stays open and a key's subkeys are found, when first asked for, by going over the section
// headers of the part of the file that holds that key (one pass goes down a whole path); the
// keys below subkeys never asked for are not made, a key's value lines are found in its
// sections when first asked for, and a value's data is decoded only when it is asked for. A
// line that cannot be read ends what is read of its section (logged once); other sections are
// read all the same, as Wine does. The file held open is the one first opened until refresh()
// sees it replaced. Calls change what is kept: from several threads they need one lock around
// them (OsRegistry holds one).
class NativeWineRegistry : public OsRegistryProvider
{
public:
    // The bound only keeps a file that is no registry from filling the memory.
    static constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;

    // file: a registry file of a prefix. subtree: a key directly below the file's root (as
    // "Software") whose contents alone become this provider's root; empty takes the whole
    // file. The file is opened at the first call: a missing file is an empty subtree without a
    // word, one that cannot be opened or is no Wine registry gives nothing and one log line.
    NativeWineRegistry(const QString &file, const QString &subtree);
    ~NativeWineRegistry() override;

    // The keys of text, as from a file.
    static std::unique_ptr<NativeWineRegistry> fromText(QByteArray text,
                                                        const QString &subtree = {});

    QString fileName() const { return m_file; }
    // Whether the text read is a Wine registry at all.
    bool isWineRegistry() const;
    // The first line that cannot be read of the sections this provider holds (and of the
    // section headers), reading them all to tell; 0 when all can be read, 1 for a text that is
    // no Wine registry.
    int damagedLine() const;

    // Forgets what was read when the file at the path is no longer the one read (another
    // file, size or modification time: Wine saves by renaming a new file over the old), or
    // has come or gone, so the next call reads it anew.
    void refresh();

    // What tells one file from another at a path.
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // ns

        bool operator==(const Identity &) const = default;
    };

    bool keyExists(const QStringList &path) const override;
    std::optional<QVariant> value(const QStringList &path, const QString &name) const override;
    QStringList subKeys(const QStringList &path) const override;
    QStringList valueNames(const QStringList &path) const override;

private:
    struct Key;
    struct Source;
    struct Level;
    struct ValueAt;

    // Opens the source at the first call; false when it holds no registry.
    bool open() const;
    void reset();
    // The key at path below the provider's root, making the subkeys of every key on the way
    // (and of the key itself) where they are not made yet; -1 when there is none.
    qint64 find(const QStringList &path) const;
    // Makes the subkeys of key, at depth names below the file's root, and those of the keys
    // that path (below key) leads to, in one pass over key's part of the file.
    void expand(quint32 key, qsizetype depth, const QStringList &path) const;
    // Where the value lines of key lie, found (and checked) at the first look; a value's data
    // is read from its line each time it is asked for, as few are asked for more than once.
    std::span<const ValueAt> valueLines(quint32 key) const;
    // The value of the line at, decoded from text, its bytes.
    static std::optional<QVariant> valueOf(const ValueAt &at, const QByteArray &text);
    // Says once per file read that it is damaged, with the line that holds offset.
    void reportDamage(qint64 offset) const;

    QString m_file;
    QString m_subtree;
    mutable bool m_opened = false;
    mutable std::unique_ptr<Source> m_source; // null for a missing file or no registry
    // Keys in blocks that never move: a tree of millions grows without being copied.
    class Keys
    {
    public:
        Key &operator[](size_t index) const;
        size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        Key &add();
        void clear();

    private:
        std::vector<std::unique_ptr<Key[]>> m_blocks;
        size_t m_count = 0;
        size_t m_capacity = 0;
    };

    // The tree as far as it is made: m_keys[0] the file's root.
    mutable Keys m_keys;
    mutable bool m_reported = false;
    mutable std::optional<int> m_damagedLine;
    // The file's when it was opened; none when there was none.
    mutable std::optional<Identity> m_identity;
    // The path last looked for, and the keys down it as far as they were found: the root's,
    // then that of each name from the subtree's on, with its place among its parent's subkeys.
    struct Step
    {
        quint32 key;
        quint32 position;
    };
    mutable QStringList m_lastPath;
    mutable std::vector<Step> m_lastWalk;
    // Room for the value lines of a key while they are found.
    mutable std::vector<ValueAt> m_valueScratch;
};
