/*
 * Presents a folder of desktop entries as one flat registry key: the empty path is the key itself,
 * and its values are the files that end in ".desktop". Reading, writing and removing a value first
 * turn its name into a path with entryFile, which refuses names that can't be file names;
 * commandLineOf then decides for the reads whether the file counts as a value. The folder's
 * contents are not cached. The looks are the state shared between calls, guarded by a mutex:
 * setValue consults them as it writes, so a look set later does not change an entry already on
 * disk.
 */
#include "nativeautostartrunprovider.h"

#include <oscommandline.h>
#include <osdesktopentry.h>
#include <ossavefile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>

namespace {

const QLatin1String kSuffix(".desktop");

// The folder's files named "*.desktop" in any letter case. Matched here rather than through a
// name filter, which Qt compiles into a regular expression at every listing.
QStringList entryFiles(const QString &folder, QDir::Filters filters)
{
    QStringList files = QDir(folder).entryList(filters);
    files.removeIf(
        [](const QString &file) { return !file.endsWith(kSuffix, Qt::CaseInsensitive); });
    return files;
}

} // namespace

NativeAutostartRunProvider::NativeAutostartRunProvider(const QString &folder)
    : m_folder(folder.isEmpty() ? defaultFolder() : folder)
{}

void NativeAutostartRunProvider::setLook(const QString &valueName, const Look &look)
{
    std::lock_guard lock(m_lookMutex);
    // Stored in lower case, as setValue looks it up: the look set for "Foo" also serves a write to
    // "FOO".
    m_looks.insert(valueName.toLower(), look);
}

QString NativeAutostartRunProvider::defaultFolder()
{
    // The base directory rules: a relative XDG_CONFIG_HOME is ignored.
    QString config = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString NativeAutostartRunProvider::entryFile(const QString &name) const
{
    // A value name is a file name in the folder, never a path out of it.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; }))
        return {};
    // Value names compare without regard to case: an entry whose name differs only in case
    // is the same value.
    const QString wanted = name + kSuffix;
    // The spelling as given is tried first, which saves a listing of the folder. With only
    // "Foo.desktop" on disk, "Foo" ends here, while "foo" goes on to the search below and comes
    // back as the path of "Foo.desktop".
    const QString exact = m_folder + QLatin1Char('/') + wanted;
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList files = entryFiles(m_folder, QDir::Files);
    // An exact match that the listing shows after all, as when the file was made since the check
    // above, still goes before a name that differs in case.
    if (!files.contains(wanted)) {
        for (const QString &file : files) {
            if (file.compare(wanted, Qt::CaseInsensitive) == 0)
                return m_folder + QLatin1Char('/') + file;
        }
    }
    // Where nothing matches this is the path a new entry would get, so a result that isn't empty
    // does not mean that the file exists.
    return m_folder + QLatin1Char('/') + wanted;
}

std::optional<QString> NativeAutostartRunProvider::commandLineOf(const QString &path)
{
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::read(path);
    // An empty type passes as an application; another one, such as "Link", starts no program and
    // is no value.
    if (!entry || entry->hidden ||
        (!entry->type.isEmpty() && entry->type.trimmed() != QLatin1String("Application")))
        return std::nullopt;
    const QStringList items = OsDesktopEntry::execItems(entry->exec);
    if (items.isEmpty())
        return std::nullopt;
    return OsCommandLine::join(items);
}

bool NativeAutostartRunProvider::keyExists(const QStringList &path) const
{
    // There are no sub keys, so just the empty path exists. createKey gives the same answer and
    // leaves the disk alone.
    return path.isEmpty();
}

std::optional<QVariant> NativeAutostartRunProvider::value(const QStringList &path,
                                                          const QString &name) const
{
    const QString file = entryFile(name);
    if (!path.isEmpty() || file.isEmpty())
        return std::nullopt;
    const std::optional<QString> commandLine = commandLineOf(file);
    if (!commandLine)
        return std::nullopt;
    return QVariant(*commandLine);
}

QStringList NativeAutostartRunProvider::subKeys(const QStringList &) const
{
    return {};
}

QStringList NativeAutostartRunProvider::valueNames(const QStringList &path) const
{
    if (!path.isEmpty())
        return {};
    QStringList names;
    const QStringList files = entryFiles(m_folder, QDir::Files | QDir::Readable);
    for (const QString &file : files) {
        // "Foo.DESKTOP" gives "Foo" too, as the suffix has the same length in any case; entryFile
        // finds the file again by its search without regard to case.
        const QString name = file.chopped(kSuffix.size());
        // A file whose name entryFile refuses, for instance for a control character, is left out,
        // since its value could not be read by that name.
        if (!entryFile(name).isEmpty() && commandLineOf(m_folder + QLatin1Char('/') + file))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

bool NativeAutostartRunProvider::createKey(const QStringList &path)
{
    return path.isEmpty();
}

bool NativeAutostartRunProvider::setValue(const QStringList &path, const QString &name,
                                          const QVariant &value)
{
    const QString file = entryFile(name);
    // A variant of another type, such as a number, is refused and not converted to text.
    if (!path.isEmpty() || file.isEmpty() || value.typeId() != QMetaType::QString) {
        qWarning() << "[FAIL] not an autostart entry:" << name;
        return false;
    }
    const QStringList items = OsCommandLine::split(value.toString());
    if (items.isEmpty() || items.first().isEmpty()) {
        qWarning() << "[FAIL] autostart entry without a program:" << name;
        return false;
    }
    Look look{name, QString()};
    {
        // The look is copied out, so the lock is not held during the escaping and the disk write
        // below.
        std::lock_guard lock(m_lookMutex);
        look = m_looks.value(name.toLower(), look);
    }
    // The line brings its own line end, so that without an icon "%2" leaves no blank line in the
    // entry.
    const QString icon =
        look.icon.isEmpty()
            ? QString()
            : QStringLiteral("Icon=%1\n").arg(OsDesktopEntry::escapeValue(look.icon));
    // One arg call fills all three places in a single pass: a "%3" inside a name stays text, where
    // chained calls would replace it. The command line is treated twice, quoted by execLine for
    // Exec and then escaped like the other values.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "%2"
                                        "Exec=%3\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(OsDesktopEntry::escapeValue(look.name), icon,
                                  OsDesktopEntry::escapeValue(OsDesktopEntry::execLine(items)));
    QDir().mkpath(m_folder);
    QString error;
    if (!OsSaveFile::write(file, text.toUtf8(), &error)) {
        qWarning() << "[FAIL] can't write autostart entry:" << file << error;
        return false;
    }
    return true;
}

bool NativeAutostartRunProvider::removeValue(const QStringList &path, const QString &name)
{
    const QString file = entryFile(name);
    // Removing a value that isn't there returns false without a warning; only a deletion that
    // fails is logged.
    if (!path.isEmpty() || file.isEmpty() || !QFile::exists(file))
        return false;
    if (!QFile::remove(file)) {
        qWarning() << "[FAIL] can't remove autostart entry:" << file;
        return false;
    }
    return true;
}
