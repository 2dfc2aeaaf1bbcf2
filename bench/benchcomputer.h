#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A private computer for a bench's child processes: home, configuration, data, cache, runtime
// and temporary folders of its own, and "app" for the program's folder; offscreen, with the
// software scene graph, and without the session's message bus.
struct BenchComputer
{
    BenchComputer();

    QString path(const QString &relative) const { return root.filePath(relative); }

    QTemporaryDir root{QStringLiteral("/tmp/prismlane-bench-XXXXXX")};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};
