#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// A Windows shell link file (".lnk"), as far as the program reads one: what it starts. Read
// with liblnk, from bytes the program read itself under a size bound (liblnk would open and
// read whatever a path names).
struct NativeShellLinkFile
{
    QString localPath;        // the target on a local volume (C:\Games\game.exe); may be empty
    QString relativePath;     // the target relative to the link's folder; may be empty
    QString workingDirectory; // may be empty
    QString arguments;        // the command-line arguments, by the Windows rules
    QString description;

    // No shell link file is near this size (a few kilobytes, with every extra block).
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // The link in data; nullopt when data is no shell link file (or larger than the bound).
    static std::optional<NativeShellLinkFile> parse(QByteArrayView data);
    // The link in a file; nullopt also when it cannot be read, is too large or is no regular
    // file.
    static std::optional<NativeShellLinkFile> read(const QString &file);
};
