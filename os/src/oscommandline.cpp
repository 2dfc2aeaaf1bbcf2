/*
 * Splits a Windows command line into items and builds such lines from items. The program is read
 * first, with quotes that only toggle grouping, and the arguments follow in one forward scan that
 * shares its index with the program part. In the other direction join leaves the program unescaped
 * and sends the rest through quoteArgument, whose backslash doubling is the inverse of the halving
 * in split.
 */
#include "oscommandline.h"

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QStringList OsCommandLine::split(const QString &commandLine)
{
    QStringList items;
    const qsizetype n = commandLine.size();
    qsizetype i = 0;

    // The program: no escapes, quotes only group.
    while (i < n && isBlank(commandLine.at(i)))
        ++i;
    // An empty or all-blank line has no program and gives an empty list, not one empty item.
    if (i >= n)
        return items;
    QString program;
    bool quoted = false;
    for (; i < n; ++i) {
        const QChar c = commandLine.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c))
            break;
        program += c;
    }
    items.append(program);

    for (;;) {
        while (i < n && isBlank(commandLine.at(i)))
            ++i;
        if (i >= n)
            break;
        QString item;
        quoted = false;
        while (i < n) {
            const QChar c = commandLine.at(i);
            if (c == QLatin1Char('\\')) {
                // The run is counted first, because its meaning depends on what follows it. Three
                // backslashes and a quote give 3 / 2 = 1 backslash and a literal quote; without
                // the quote all three stay.
                qsizetype count = 0;
                while (i < n && commandLine.at(i) == QLatin1Char('\\')) {
                    ++count;
                    ++i;
                }
                if (i < n && commandLine.at(i) == QLatin1Char('"')) {
                    item += QString(count / 2, QLatin1Char('\\'));
                    if (count % 2) {
                        item += QLatin1Char('"');
                        ++i;
                    }
                    // An even count leaves the quote to the next round.
                } else {
                    item += QString(count, QLatin1Char('\\'));
                }
                continue;
            }
            if (c == QLatin1Char('"')) {
                if (quoted && i + 1 < n && commandLine.at(i + 1) == QLatin1Char('"')) {
                    // "" inside quotes is a literal quote.
                    item += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && isBlank(c))
                break;
            item += c;
            ++i;
        }
        // Appended even when empty, so a bare pair of quotes yields an empty argument.
        items.append(item);
    }
    return items;
}

QString OsCommandLine::quoteArgument(const QString &argument)
{
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (isBlank(c) || c == QLatin1Char('\n') || c == QLatin1Char('\v') ||
            c == QLatin1Char('"')) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return argument;

    QString out = QStringLiteral("\"");
    // Backslashes are held back until the next character shows whether they must be doubled. One
    // backslash before a quote becomes 1 * 2 + 1 = 3 backslashes and the quote, which split reads
    // back as the original two characters.
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            out += QLatin1Char('"');
        } else {
            out += QString(backslashes, QLatin1Char('\\'));
            out += c;
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled, so they stay literal.
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

QString OsCommandLine::join(const QStringList &items)
{
    if (items.isEmpty())
        return {};
    // The program is read without escapes, so its text must contain no quote.
    QString out = QLatin1Char('"') + items.first() + QLatin1Char('"');
    for (qsizetype i = 1; i < items.size(); ++i)
        out += QLatin1Char(' ') + quoteArgument(items.at(i));
    return out;
}
