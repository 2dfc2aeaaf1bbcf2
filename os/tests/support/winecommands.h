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
// The first process whose program file is file (a Wine process maps the Windows program it
// runs) and whose command line holds text, 0 while there is none.
qint64 processOf(const QString &file, const QByteArray &text = {});

} // namespace WineCommands
