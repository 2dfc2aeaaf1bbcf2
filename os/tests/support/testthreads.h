#pragma once

#include <QByteArray>
#include <QList>

// The threads of this process as the kernel shows them (/proc/self/task): for waiting until a
// thread the test cannot reach otherwise, such as an object's private dispatcher thread, has
// done what it was woken for. A woken thread shows as running until it waits again. Names
// are the kernel's, at most 15 characters.
namespace TestThreads {

// The threads named name.
int count(const QByteArray &name);
// Whether every thread named name is asleep (waiting).
bool asleep(const QByteArray &name);
// Waits, processing this thread's events, until every thread of each name is asleep; false
// when one is still busy after timeoutMs.
bool waitAsleep(const QList<QByteArray> &names, int timeoutMs = 10000);

} // namespace TestThreads
