#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The Windows program a Wine process runs, as a Linux file.
//
// A Wine or Proton process shows one of Wine's loaders as its program file (/proc/<pid>/exe:
// Debian's /usr/lib/wine/wine64, Proton's files/bin/wine64-preloader, ...). Its command line
// names the Windows program: first, once Wine has moved its arguments over its own name (the
// rest of the line is then zeros), or after the loaders that started it. That program is a
// full Windows path (Z:\home\u\game.exe, C:\Games\game.exe), one relative to the process's
// current folder, a Unix path, or one in Wine's long form for those (\\?\unix\home\u\g.exe).
// A drive letter is mapped through the prefix's dosdevices/<letter>: link; the folders and the
// file are then looked up without regard to case, as Windows does, on the disk as the process
// sees it (a sandboxed process has a file system of its own: it is read through
// /proc/<pid>/root). The prefix is the process's
// WINEPREFIX, else the one Wine hands its child processes (WINECONFIGDIR), else Proton's
// STEAM_COMPAT_DATA_PATH/pfx, else ~/.wine.
namespace NativeWineProgram {

// Whether a program file is one of Wine's loaders (wine, wine64, wine-preloader,
// wine64-preloader), by its file name, in any folder.
bool isLoader(const QString &path);

// The Windows program of a Wine command line (NUL-separated items, maybe NUL-padded): its
// first item that names no loader; empty when there is none.
QString programArgument(const QByteArray &commandLine);

// Whether a Wine command line is that of Wine's explorer showing a virtual desktop: its
// program is explorer.exe (in any folder, any case) and its first argument "/desktop" or
// "/desktop=<name>,<size>" (explorer reads only that one; winecfg's "Emulate a virtual
// desktop" starts it with the bare option).
bool isVirtualDesktop(const QByteArray &commandLine);
// Whether a running process is Wine's explorer showing a virtual desktop: a Wine process (its
// program file one of Wine's loaders) with such a command line.
bool runsVirtualDesktop(qint64 pid);

// The first value of name in an environment block (NUL-separated NAME=value items).
std::optional<QString> environmentValue(const QByteArray &environment, const QByteArray &name);

// The prefix folder of a Wine process with that environment; home is the ~ of ~/.wine when
// the environment has no HOME.
QString prefixFolder(const QByteArray &environment, const QString &home);

// Where a process looks its files up.
struct View
{
    // Put before every path read from the disk: empty for a process that sees the file
    // system as this one does, else its /proc/<pid>/root.
    QString root;
    // Its current folder, as it sees it; empty when unknown.
    QString currentFolder;
    // Its prefix, as it sees it; empty when unknown.
    QString prefix;
};

// The Linux file of a Windows program path as the process sees it; canonical when the file
// exists and root is empty. Empty when it cannot be mapped (a drive without a link, a network
// path, a path relative to a drive's current folder).
QString linuxFile(const QString &program, const View &view);

// The file a line of /proc/<pid>/maps names: what follows its five fields, when that is an
// absolute path (not an anonymous or a special mapping).
QString mappedPath(QByteArrayView line);
// The first file of maps (lines as /proc/<pid>/maps has them) whose file name is name,
// without regard to case; empty when there is none.
QString mappedFile(QByteArrayView maps, const QString &name);

// The Windows program of a running Wine process as a Linux file; empty when the process is
// gone, cannot be read (another user's) or runs nothing that can be mapped. Where the command
// line's program names no file (a launcher started it with the program apart from a command
// line that names it by a bare name, in the launcher's folder), the file of that name that Wine
// mapped into the process.
QString programFile(qint64 pid);

} // namespace NativeWineProgram
