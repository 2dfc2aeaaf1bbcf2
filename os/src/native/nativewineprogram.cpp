#include "nativewineprogram.h"

#include "nativekernelfile.h"
#include "nativewineprefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A Windows command line is at most 32767 characters; its UTF-8 form fits this many bytes.
constexpr qint64 kMaxCommandLine = 256 * 1024;
// The kernel allows an environment of a quarter of the stack limit: 2 MiB by default.
constexpr qint64 kMaxEnvironment = 4 * 1024 * 1024;

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The target of a symbolic link as written in it; empty when path is none.
QString linkText(const QString &path)
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return {};
    return QFile::decodeName(QByteArray(buffer, qsizetype(n)));
}

// The items of a '/'-separated path with "." and ".." taken away, as Windows does it by the
// text: ".." at the top stays there.
QStringList normalised(const QString &path)
{
    QStringList out;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(part);
    }
    return out;
}

// folder (which exists) and then parts, each the entry of that name or else the first one
// whose name differs from it only in case; from the first that is not there, the rest as
// written.
QString lookUp(const QString &root, QString folder, const QStringList &parts)
{
    bool there = true;
    for (const QString &part : parts) {
        QString next = joined(folder, part);
        if (there && !QFileInfo::exists(root + next)) {
            there = false;
            const QStringList names = QDir(root + folder)
                                          .entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot);
            for (const QString &name : names) {
                if (name.compare(part, Qt::CaseInsensitive) == 0) {
                    next = joined(folder, name);
                    there = true;
                    break;
                }
            }
        }
        folder = next;
    }
    return folder;
}

// The first file of that name in a process's maps, read a piece at a time: a game maps
// thousands of files, and the one sought comes early.
QString mappedFileOf(const QString &maps, const QString &name)
{
    const int fd = ::open(QFile::encodeName(maps).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // A line is a path and some 80 characters.
    constexpr qsizetype kPiece = 64 * 1024;
    QByteArray buffer;
    qsizetype kept = 0;
    QString found;
    for (;;) {
        buffer.resize(kept + kPiece);
        const ssize_t n = ::read(fd, buffer.data() + kept, size_t(kPiece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            found = NativeWineProgram::mappedFile(QByteArrayView(buffer.constData(), kept), name);
            break;
        }
        const qsizetype size = kept + qsizetype(n);
        const qsizetype last = QByteArrayView(buffer.constData(), size).lastIndexOf('\n');
        const qsizetype whole = last < 0 ? 0 : last + 1;
        found = NativeWineProgram::mappedFile(QByteArrayView(buffer.constData(), whole), name);
        if (!found.isEmpty())
            break;
        kept = size - whole;
        // No line is longer than a path and its fields.
        if (kept > PATH_MAX + 256)
            kept = 0;
        std::memmove(buffer.data(), buffer.constData() + whole, size_t(kept));
    }
    ::close(fd);
    return found;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

namespace NativeWineProgram {

bool isLoader(const QString &path)
{
    const QString name = fileNameOf(path);
    return name == QLatin1String("wine") || name == QLatin1String("wine64") ||
           name == QLatin1String("wine-preloader") || name == QLatin1String("wine64-preloader");
}

// Where the program is among a command line's items: the first that is no Wine loader; -1 at
// an empty item before it or when there is none.
static qsizetype programIndex(const QList<QByteArray> &items)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).isEmpty())
            return -1;
        if (!isLoader(QFile::decodeName(items.at(i))))
            return i;
    }
    return -1;
}

QString programArgument(const QByteArray &commandLine)
{
    const QList<QByteArray> items = commandLine.split('\0');
    const qsizetype at = programIndex(items);
    return at < 0 ? QString() : QFile::decodeName(items.at(at));
}

bool isVirtualDesktop(const QByteArray &commandLine)
{
    const QList<QByteArray> items = commandLine.split('\0');
    const qsizetype at = programIndex(items);
    if (at < 0 || at + 1 >= items.size())
        return false;
    QString program = QFile::decodeName(items.at(at));
    program.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = fileNameOf(program);
    if (name.compare(QLatin1String("explorer.exe"), Qt::CaseInsensitive) != 0 &&
        name.compare(QLatin1String("explorer"), Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray option = items.at(at + 1).toLower();
    return option == "/desktop" || option.startsWith("/desktop=");
}

bool runsVirtualDesktop(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    if (!isLoader(linkText(proc + QStringLiteral("/exe"))))
        return false;
    const std::optional<QByteArray> commandLine =
        NativeKernelFile::read(proc + QStringLiteral("/cmdline"), kMaxCommandLine);
    return commandLine && isVirtualDesktop(*commandLine);
}

std::optional<QString> environmentValue(const QByteArray &environment, const QByteArray &name)
{
    const QByteArray start = name + '=';
    const QList<QByteArray> items = environment.split('\0');
    for (const QByteArray &item : items) {
        if (item.startsWith(start))
            return QFile::decodeName(item.mid(start.size()));
    }
    return std::nullopt;
}

QString prefixFolder(const QByteArray &environment, const QString &home)
{
    // Wine refuses a prefix that is not an absolute path.
    const auto absolute = [&](const char *name) {
        const QString value = environmentValue(environment, name).value_or(QString());
        return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value) : QString();
    };
    QString prefix = absolute("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = absolute("WINECONFIGDIR");
    if (prefix.isEmpty()) {
        const QString data = absolute("STEAM_COMPAT_DATA_PATH");
        if (!data.isEmpty())
            prefix = joined(data, QStringLiteral("pfx"));
    }
    if (prefix.isEmpty()) {
        QString own = absolute("HOME");
        if (own.isEmpty())
            own = home;
        if (!own.isEmpty())
            prefix = joined(own, QStringLiteral(".wine"));
    }
    return prefix;
}

QString linuxFile(const QString &program, const View &view)
{
    if (program.isEmpty())
        return {};
    if (program.startsWith(QLatin1Char('/'))) {
        const QString path = QLatin1Char('/') + normalised(program).join(QLatin1Char('/'));
        if (view.root.isEmpty()) {
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (!canonical.isEmpty())
                return canonical;
        }
        return path;
    }

    // Windows takes either separator.
    QString path = program;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The long-path form of a Windows path names a drive (or a network share), or, as
    // \\?\unix\..., a Unix path.
    const bool longPath = path.startsWith(QLatin1String("//?/"));
    if (longPath) {
        path.remove(0, 4);
        if (path.startsWith(QLatin1String("unix/"), Qt::CaseInsensitive))
            return linuxFile(path.mid(4), view);
    }
    QString base;
    QStringList parts;
    if (path.size() >= 3 && isAsciiLetter(path.at(0)) && path.at(1) == QLatin1Char(':') &&
        path.at(2) == QLatin1Char('/')) {
        base = NativeWinePrefix::driveFolder(view.prefix, path.at(0), view.root);
        parts = normalised(path.mid(3));
    } else if (longPath || path.startsWith(QLatin1Char('/')) ||
               (path.size() >= 2 && path.at(1) == QLatin1Char(':'))) {
        // A network path, or one from the root or the current folder of the current drive:
        // no Linux file to tell.
        return {};
    } else if (view.currentFolder.startsWith(QLatin1Char('/'))) {
        base = QStringLiteral("/");
        parts = normalised(joined(view.currentFolder, path));
    }
    if (base.isEmpty())
        return {};

    const QString found = lookUp(view.root, base, parts);
    if (view.root.isEmpty()) {
        const QString canonical = QFileInfo(found).canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    return found;
}

QString mappedPath(QByteArrayView line)
{
    // Address range, permissions, offset, device, inode, then the path (which may hold blanks).
    qsizetype pos = 0;
    for (int field = 0; field < 5; ++field) {
        while (pos < line.size() && line[pos] != ' ')
            ++pos;
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
    }
    if (pos >= line.size() || line[pos] != '/')
        return {};
    return QFile::decodeName(line.sliced(pos).toByteArray());
}

QString mappedFile(QByteArrayView maps, const QString &name)
{
    if (name.isEmpty())
        return {};
    while (!maps.isEmpty()) {
        qsizetype end = maps.indexOf('\n');
        const QByteArrayView line = maps.first(end < 0 ? maps.size() : end);
        maps = end < 0 ? QByteArrayView() : maps.sliced(end + 1);
        const QString path = mappedPath(line);
        if (!path.isEmpty() && fileNameOf(path).compare(name, Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}

QString programFile(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    const std::optional<QByteArray> commandLine =
        NativeKernelFile::read(proc + QStringLiteral("/cmdline"), kMaxCommandLine);
    if (!commandLine)
        return {};
    const QString program = programArgument(*commandLine);
    if (program.isEmpty())
        return {};

    View view;
    // Another mount namespace (a sandbox) sees other files at the same paths.
    const QString ownNamespace = linkText(QStringLiteral("/proc/self/ns/mnt"));
    const QString itsNamespace = linkText(proc + QStringLiteral("/ns/mnt"));
    if (!itsNamespace.isEmpty() && itsNamespace != ownNamespace)
        view.root = proc + QStringLiteral("/root");
    view.currentFolder = linkText(proc + QStringLiteral("/cwd"));
    // Readable only by its owner (and root), as its current folder and its namespace.
    const std::optional<QByteArray> environment =
        NativeKernelFile::read(proc + QStringLiteral("/environ"), kMaxEnvironment);
    if (environment)
        view.prefix = prefixFolder(*environment, QDir::homePath());
    const QString file = linuxFile(program, view);
    if (!file.isEmpty() && QFileInfo(view.root + file).isFile())
        return file;
    // A launcher's CreateProcess names the program apart from its command line, which may
    // then start with a bare name that means nothing in the launcher's folder: the program is
    // the file of that name Wine mapped into the process.
    QString name = program;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString mapped = mappedFileOf(proc + QStringLiteral("/maps"), fileNameOf(name));
    return mapped.isEmpty() ? file : mapped;
}

} // namespace NativeWineProgram
