#pragma once

#include <QString>
#include <QStringList>

// Command lines as Windows programs read them (the rules of CommandLineToArgvW and the C
// runtime): arguments separated by blanks or tabs, double quotes group, and backslashes
// are literal except before a double quote, where 2n backslashes give n and open or close
// a quote and 2n+1 give n and a literal quote. The first item, the program, is read up to
// the next quote or blank without any escapes.
namespace OsCommandLine {

// The items of a command line; the first one is the program.
QStringList split(const QString &commandLine);
// One argument as it must be written so that split gives it back unchanged: as it is when
// it has no blank, tab, line break or quote and is not empty, else in quotes.
QString quoteArgument(const QString &argument);
// The program in quotes, then each argument quoted as needed, separated by blanks.
QString join(const QStringList &items);

} // namespace OsCommandLine
