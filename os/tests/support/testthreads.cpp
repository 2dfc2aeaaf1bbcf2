#include "testthreads.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

namespace {

// Calls visit with the state letter (R running, S sleeping, D in the disk, ...) of every
// thread named name.
void forEachThread(const QByteArray &name, const std::function<void(char)> &visit)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        // "tid (name) S ...": the name may hold blanks and parentheses, the state follows the
        // last closing one.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size())
            visit(line.at(close + 2));
    }
}

} // namespace

int TestThreads::count(const QByteArray &name)
{
    int n = 0;
    forEachThread(name, [&n](char) { ++n; });
    return n;
}

bool TestThreads::asleep(const QByteArray &name)
{
    bool all = true;
    forEachThread(name, [&all](char state) { all = all && state == 'S'; });
    return all;
}

bool TestThreads::waitAsleep(const QList<QByteArray> &names, int timeoutMs)
{
    return QTest::qWaitFor(
        [&names] {
            for (const QByteArray &name : names) {
                if (!asleep(name))
                    return false;
            }
            return true;
        },
        timeoutMs);
}
