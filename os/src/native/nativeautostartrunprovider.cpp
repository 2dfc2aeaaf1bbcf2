#include "nativeautostartrunprovider.h"

#include <oscommandline.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>

namespace {

const QLatin1String kSuffix(".desktop");

// Characters that the desktop-entry rules allow in an Exec argument only inside quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Inside quotes these take a backslash.
bool needsEscapeInQuotes(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
           c == QLatin1Char('\\');
}

bool isFieldCode(const QString &item)
{
    static const QString codes = QStringLiteral("fFuUdDnNickvm");
    return item.size() == 2 && item.at(0) == QLatin1Char('%') && codes.contains(item.at(1));
}

QString quoteExecItem(const QString &item)
{
    QString text = item;
    text.replace(QLatin1Char('%'), QLatin1String("%%"));
    const bool quote = text.isEmpty() || std::any_of(text.begin(), text.end(), isReserved);
    if (!quote)
        return text;
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (needsEscapeInQuotes(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

bool isTrue(const QString &value)
{
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

NativeAutostartRunProvider::NativeAutostartRunProvider(const QString &folder)
    : m_folder(folder.isEmpty() ? defaultFolder() : folder)
{}

QString NativeAutostartRunProvider::defaultFolder()
{
    // The base directory rules: a relative XDG_CONFIG_HOME is ignored.
    QString config = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString NativeAutostartRunProvider::execLine(const QStringList &items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (const QString &item : items)
        quoted.append(quoteExecItem(item));
    return quoted.join(QLatin1Char(' '));
}

QStringList NativeAutostartRunProvider::execItems(const QString &exec)
{
    QStringList items;
    QString item;
    bool inItem = false;
    const qsizetype n = exec.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = exec.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inItem) {
                if (!isFieldCode(item))
                    items.append(item.replace(QLatin1String("%%"), QLatin1String("%")));
                item.clear();
                inItem = false;
            }
            continue;
        }
        inItem = true;
        if (c == QLatin1Char('"')) {
            for (++i; i < n && exec.at(i) != QLatin1Char('"'); ++i) {
                if (exec.at(i) == QLatin1Char('\\') && i + 1 < n &&
                    needsEscapeInQuotes(exec.at(i + 1)))
                    ++i;
                item += exec.at(i);
            }
        } else if (c == QLatin1Char('\'')) {
            // Not in the rules, but common in entries written by hand.
            for (++i; i < n && exec.at(i) != QLatin1Char('\''); ++i)
                item += exec.at(i);
        } else if (c == QLatin1Char('\\') && i + 1 < n) {
            item += exec.at(++i);
        } else {
            item += c;
        }
    }
    if (inItem && !isFieldCode(item))
        items.append(item.replace(QLatin1String("%%"), QLatin1String("%")));
    return items;
}

QString NativeAutostartRunProvider::escapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return out;
}

QString NativeAutostartRunProvider::unescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // Not a value escape: left for the Exec rules.
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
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
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("*.desktop")}, QDir::Files);
    if (!files.contains(wanted)) {
        for (const QString &file : files) {
            if (file.compare(wanted, Qt::CaseInsensitive) == 0)
                return m_folder + QLatin1Char('/') + file;
        }
    }
    return m_folder + QLatin1Char('/') + wanted;
}

std::optional<QString> NativeAutostartRunProvider::commandLineOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntry = false;
    std::optional<QString> exec;
    bool hidden = false;
    QString type;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line.trimmed() == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Hidden"))
            hidden = isTrue(value);
        else if (key == QLatin1String("Type"))
            type = value.trimmed();
    }
    if (!exec || hidden || (!type.isEmpty() && type != QLatin1String("Application")))
        return std::nullopt;
    const QStringList items = execItems(*exec);
    if (items.isEmpty())
        return std::nullopt;
    return OsCommandLine::join(items);
}

bool NativeAutostartRunProvider::keyExists(const QStringList &path) const
{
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
    const QStringList files =
        QDir(m_folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable);
    for (const QString &file : files) {
        const QString name = file.chopped(kSuffix.size());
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
    if (!path.isEmpty() || file.isEmpty() || value.typeId() != QMetaType::QString) {
        qWarning() << "[FAIL] not an autostart entry:" << name;
        return false;
    }
    const QStringList items = OsCommandLine::split(value.toString());
    if (items.isEmpty() || items.first().isEmpty()) {
        qWarning() << "[FAIL] autostart entry without a program:" << name;
        return false;
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeValue(name), escapeValue(execLine(items)));
    QDir().mkpath(m_folder);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        qWarning() << "[FAIL] can't write autostart entry:" << file << out.errorString();
        return false;
    }
    return true;
}

bool NativeAutostartRunProvider::removeValue(const QStringList &path, const QString &name)
{
    const QString file = entryFile(name);
    if (!path.isEmpty() || file.isEmpty() || !QFile::exists(file))
        return false;
    if (!QFile::remove(file)) {
        qWarning() << "[FAIL] can't remove autostart entry:" << file;
        return false;
    }
    return true;
}
