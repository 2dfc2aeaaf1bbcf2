/*
 * Reads the main group of a desktop file into an entry and converts Exec lines to and from
 * argument lists. Loading goes from read, which limits the file size, to parse, which walks the
 * bytes line by line. Exec text carries two layers of escaping: parse removes the value escapes,
 * and execItems then removes the quoting and percent codes. Writing needs the reverse order,
 * execLine first and escapeValue on its result.
 */
#include "osdesktopentry.h"

#include <os.h>
#include <osfileops.h>

#include <algorithm>
#include <utility>

namespace {

// Characters that the Exec rules allow in an argument only inside quotes.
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

// Matches only an item that is a code and nothing else. "%%" is not one, and a code inside a
// longer item does not count.
bool isFieldCode(const QString &item)
{
    static const QString codes = QStringLiteral("fFuUdDnNickvm");
    return item.size() == 2 && item.at(0) == QLatin1Char('%') && codes.contains(item.at(1));
}

// Percent signs are doubled before the quoting decision, but do not cause quotes themselves: 100%
// becomes 100%%, while a$b becomes "a\$b". An empty item must be quoted, or it would vanish
// between the blanks.
QString quoteExecItem(const QString &item)
{
    QString text = item;
    // Asked first: a replacement that finds nothing still makes a text of its own.
    if (text.contains(QLatin1Char('%')))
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

// Drops an item that is just a field code and turns "%%" into "%" in the others. The code test has
// to come first: a literal %f is written as %%f, which is three characters long and so survives,
// and only then becomes %f again.
void appendItem(QStringList &items, QString &item)
{
    if (!isFieldCode(item)) {
        if (item.contains(QLatin1Char('%')))
            item.replace(QLatin1String("%%"), QLatin1String("%"));
        items.append(std::move(item));
    }
    // Clears the item on both paths, since a dropped field code was not moved out.
    item = QString();
}

// Only the values the entry keeps are turned into text: most lines of a desktop file are
// translations the program never reads.
QString valueText(QByteArrayView value)
{
    // Trimming comes before unescaping, so a leading blank written as \s is kept.
    const QString text = QString::fromUtf8(value.trimmed());
    return text.contains(QLatin1Char('\\')) ? OsDesktopEntry::unescapeValue(text) : text;
}

bool isTrue(QByteArrayView value)
{
    return value.trimmed().compare("true", Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<OsDesktopEntry> OsDesktopEntry::parse(QByteArrayView data)
{
    OsDesktopEntry entry;
    // Tells a file without the group, which gives nullopt, from one whose group is empty, which
    // gives an entry with its default values.
    bool seen = false;
    bool inEntry = false;
    // Editors on some systems begin UTF-8 files with a byte-order mark; it is not text.
    qsizetype start = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    const qsizetype n = data.size();
    while (start < n) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = n;
        QByteArrayView line = data.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('[')) {
            // Any other group header switches reading off, so the Name or Exec of a later action
            // group cannot overwrite the entry's own.
            inEntry = line.trimmed() == QByteArrayView("[Desktop Entry]");
            seen = seen || inEntry;
            continue;
        }
        if (!inEntry || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        // Keys must match exactly, so a translated key such as Name[de] matches none of the
        // branches. When a key is repeated, the last line wins.
        const QByteArrayView key = line.first(eq).trimmed();
        // Only the first equals sign separates, so Exec=env A=1 app keeps "env A=1 app" as its
        // value.
        const QByteArrayView value = line.sliced(eq + 1);
        if (key == QByteArrayView("Exec"))
            entry.exec = valueText(value);
        else if (key == QByteArrayView("Name"))
            entry.name = valueText(value);
        else if (key == QByteArrayView("Type"))
            entry.type = valueText(value);
        else if (key == QByteArrayView("Icon"))
            entry.icon = valueText(value);
        else if (key == QByteArrayView("Path"))
            entry.path = valueText(value);
        else if (key == QByteArrayView("Comment"))
            entry.comment = valueText(value);
        else if (key == QByteArrayView("StartupWMClass"))
            entry.startupWMClass = valueText(value);
        else if (key == QByteArrayView("Hidden"))
            entry.hidden = isTrue(value);
        else if (key == QByteArrayView("NoDisplay"))
            entry.noDisplay = isTrue(value);
    }
    if (!seen)
        return std::nullopt;
    return entry;
}

std::optional<OsDesktopEntry> OsDesktopEntry::read(const QString &file)
{
    // Only a regular file: an entry that links to a FIFO would block the open for good.
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(file, kMaxFileSize);
    if (!read.ok())
        return std::nullopt;
    return parse(read.data);
}

QString OsDesktopEntry::execLine(const QStringList &items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (const QString &item : items)
        quoted.append(quoteExecItem(item));
    return quoted.join(QLatin1Char(' '));
}

QStringList OsDesktopEntry::execItems(const QString &exec)
{
    QStringList items;
    QString item;
    // The item is written in place: room for the rest of the line is made when it starts, and
    // its length is set when it ends.
    QChar *out = nullptr;
    qsizetype length = 0;
    // A null out means that no item is open. The truncation must precede appendItem, which would
    // otherwise see the unused room behind the text.
    const auto finish = [&] {
        item.truncate(length);
        appendItem(items, item);
        out = nullptr;
    };
    const qsizetype n = exec.size();
    const QChar *in = exec.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = in[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (out)
                finish();
            continue;
        }
        if (!out) {
            // The rest of the line is always enough room, because each character written uses up
            // at least one character read. Opening the item before looking at quotes lets ""
            // produce an empty item.
            item.resize(n - i);
            out = item.data();
            length = 0;
        }
        if (c == QLatin1Char('"')) {
            for (++i; i < n && in[i] != QLatin1Char('"'); ++i) {
                // Inside double quotes a backslash disappears only before a quote, backtick,
                // dollar sign or another backslash; before anything else it is kept. A missing
                // closing quote makes the item run to the end of the line.
                if (in[i] == QLatin1Char('\\') && i + 1 < n && needsEscapeInQuotes(in[i + 1]))
                    ++i;
                out[length++] = in[i];
            }
        } else if (c == QLatin1Char('\'')) {
            // Not in the rules, but common in entries written by hand.
            for (++i; i < n && in[i] != QLatin1Char('\''); ++i)
                out[length++] = in[i];
        } else if (c == QLatin1Char('\\') && i + 1 < n) {
            out[length++] = in[++i];
        } else {
            out[length++] = c;
        }
    }
    if (out)
        finish();
    return items;
}

QString OsDesktopEntry::escapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A blank needs its escape only in first place, where parse would trim it; blanks further
        // in are written plainly.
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

QString OsDesktopEntry::unescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash with nothing after it is kept.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        // Taking both characters of a pair in one pass keeps an escaped backslash from joining the
        // next letter: \\n gives a backslash and an n, not a line break.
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
