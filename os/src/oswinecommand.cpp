/*
 * Recognises a Wine command line and takes it apart. parse() moves one index over the items, past
 * env's part, Wine's own name and start.exe with its options, and whatever it then stands on is
 * the program, the rest its arguments. The small helpers judge single items by their text alone;
 * no file is looked up.
 */
#include "oswinecommand.h"

#include <algorithm>

namespace {

// The file name of a path with either separator.
QString fileNameOf(const QString &path)
{
    // With neither separator both searches give -1, so mid(0) returns the whole text.
    const qsizetype i =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(i + 1);
}

bool isStart(const QString &item)
{
    const QString name = fileNameOf(item);
    return name.compare(QLatin1String("start.exe"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("start"), Qt::CaseInsensitive) == 0;
}

// start.exe's options that take the next item as their value.
bool takesValue(const QString &option)
{
    for (const char *name : {"/d", "/node", "/affinity", "/progidopen"}) {
        if (option.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// An option of start.exe: one word after a '/' (a Unix path has more than one).
bool isStartOption(const QString &item)
{
    // "/wait" is an option; "/home/u/game.exe" has a second slash and so ends the options as the
    // program.
    return item.size() > 1 && item.startsWith(QLatin1Char('/')) &&
           item.indexOf(QLatin1Char('/'), 1) < 0;
}

} // namespace

bool OsWineCommand::isWine(const QString &path)
{
    // Compared whole and in exact case, unlike start.exe, whose Windows name may come in any case.
    const QString name = fileNameOf(path);
    return name == QLatin1String("wine") || name == QLatin1String("wine64") ||
           name == QLatin1String("wine-stable") || name == QLatin1String("wine-development");
}

std::optional<OsWineCommand> OsWineCommand::parse(const QStringList &items)
{
    OsWineCommand command;
    qsizetype i = 0;
    const qsizetype n = items.size();
    if (n > 0 && fileNameOf(items.first()) == QLatin1String("env")) {
        // env's options (-i, -u NAME, --unset=NAME, -C DIR, ...), then its NAME=value words.
        for (i = 1; i < n && items.at(i).startsWith(QLatin1Char('-')); ++i) {
            const QString &option = items.at(i);
            if (option == QLatin1String("--")) {
                // The break skips the loop's own step, so "--" is passed here.
                ++i;
                break;
            }
            // The value is a separate item and must be skipped, or it would be taken for the
            // program; "--unset=NAME" carries its own.
            if (option == QLatin1String("-u") || option == QLatin1String("-C") ||
                option == QLatin1String("-S"))
                ++i;
        }
        for (; i < n; ++i) {
            const QString &item = items.at(i);
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            // The first word without a name before '=' is the program env runs, and i stays on it.
            if (eq <= 0)
                break;
            if (QStringView(item).first(eq) == QLatin1String("WINEPREFIX"))
                command.prefix = item.mid(eq + 1);
        }
    }
    // An option lacking its value, as in "env -u", moves i beyond n, hence >= and not ==.
    if (i >= n || !isWine(items.at(i)))
        return std::nullopt;
    ++i;
    if (i < n && isStart(items.at(i))) {
        for (++i; i < n; ++i) {
            const QString &item = items.at(i);
            // Tested before the general options, which it would pass as well; the item after it is
            // the program even though it starts with '/'.
            if (item.compare(QLatin1String("/unix"), Qt::CaseInsensitive) == 0) {
                command.unixPath = true;
                ++i;
                break;
            }
            if (!isStartOption(item))
                break;
            if (takesValue(item))
                ++i;
        }
    }
    // Wine with nothing after it still gives a command, with an empty program, and not nullopt.
    if (i < n) {
        command.program = items.at(i);
        command.unixPath = command.unixPath || command.program.startsWith(QLatin1Char('/'));
        command.arguments = items.mid(i + 1);
    }
    return command;
}

bool OsWineCommand::startsLink() const
{
    return program.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

bool OsWineCommand::startsProgramFile() const
{
    return program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
}
