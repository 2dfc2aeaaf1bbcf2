#pragma once

#include <osregistryprovider.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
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
// never reads. So reading builds only the tree of keys and checks every value line; a key's
// values are decoded when they are first read, from the file's text, which is kept. Calls
// change what is kept: from several threads they need one lock around them (OsRegistry holds
// one).
class NativeWineRegistry : public OsRegistryProvider
{
public:
    // The bound only keeps a file that is no registry from filling the memory.
    static constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;

    // file: a registry file of a prefix. subtree: a key directly below the file's root (as
    // "Software") whose contents alone are kept and become this provider's root; empty keeps
    // the whole file. The file is read at the first call, once: a missing file is an empty
    // subtree without a word, one that cannot be read or is damaged gives what could be read
    // (the keys and values before the damaged line) and one log line.
    NativeWineRegistry(const QString &file, const QString &subtree);
    ~NativeWineRegistry() override;

    // The keys of text, read at once, as from a file.
    static std::unique_ptr<NativeWineRegistry> fromText(QByteArray text,
                                                        const QString &subtree = {});

    QString fileName() const { return m_file; }
    // Whether the text read is a Wine registry at all.
    bool isWineRegistry() const;
    // The first line that could not be read, where reading stopped; 0 when all was read, 1
    // for a text that is no Wine registry.
    int damagedLine() const;

    bool keyExists(const QStringList &path) const override;
    std::optional<QVariant> value(const QStringList &path, const QString &name) const override;
    QStringList subKeys(const QStringList &path) const override;
    QStringList valueNames(const QStringList &path) const override;

private:
    struct Key;
    using Values = std::vector<std::pair<QString, QVariant>>;

    void load() const;
    void read(QByteArray text) const;
    // The index of the key at path, -1 when there is none.
    qsizetype find(const QStringList &path) const;
    // A key's values, decoded at the first call.
    const Values &values(qsizetype key) const;

    QString m_file;
    QString m_subtree;
    mutable std::once_flag m_loaded;
    // What read() made at the first call: the text and the tree of its keys, m_keys[0] the
    // root (none for a text that is no Wine registry).
    mutable QByteArray m_text;
    mutable std::vector<Key> m_keys;
    mutable int m_damagedLine = 0;
};
