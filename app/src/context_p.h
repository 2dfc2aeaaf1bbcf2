#pragma once

#include <QSharedPointer>

#include <atomic>
#include <mutex>

class Context;
class XDispatch;

// What the application's context keeps besides its properties: the worker thread of the
// automatic colour-mode checks and the state they share with the application thread.
struct ContextPrivate
{
    explicit ContextPrivate(Context *context);
    ~ContextPrivate();

    ContextPrivate(const ContextPrivate &) = delete;
    ContextPrivate &operator=(const ContextPrivate &) = delete;

    Context *q;
    // The context's own dispatcher with its worker thread "background".
    QSharedPointer<XDispatch> backgroundDispatch;
    // Held for every change of the entry lists and of an entry's executables or colour mode
    // (all on the application thread), and by "background" while it reads them. Recursive:
    // an entry's change signals reach QML, which may change the entries again.
    std::recursive_mutex mutex;
    // Set from the thread pool and the "background" thread as well as from QML.
    std::atomic<bool> monitorBusy{false};
};
