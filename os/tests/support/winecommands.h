#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The machine's real Wine run for a test: its commands in one prefix, quiet (WINEDEBUG=-all),
// on an X display or without one (wineboot then shows no dialog of its own).
namespace WineCommands {

QProcessEnvironment environment(const QString &prefix, const QString &display = {});
// Runs program (wine, wineboot, wineserver) in prefix to its end; false, with a warning of
// what it wrote, when it fails or takes longer than timeoutMs.
bool run(const QString &prefix, const QString &program, const QStringList &arguments,
         const QString &display = {}, int timeoutMs = 120000);
// The Wine programs the tests run (wine, wineboot, wineserver) that are not on the PATH.
QStringList missing();
// Makes prefix as a user's first Wine program does (wineboot -i, without a display) and waits
// for its server to end, which writes the registry files; false when either fails.
bool boot(const QString &prefix);
// Ends every process of prefix with its server, then removes the prefix.
void removePrefix(const QString &prefix);
// The first process whose program file is file (a Wine process maps the Windows program it
// runs) and whose command line holds text, 0 while there is none.
qint64 processOf(const QString &file, const QByteArray &text = {});

} // namespace WineCommands
