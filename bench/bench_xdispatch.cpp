// Tasks posted from one thread and run on a dispatcher thread, against the same work sent
// as queued QMetaObject::invokeMethod calls to a QThread worker.
#include "benchratio.h"

#include <xdispatch.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int kBatch = 10000;

// Counts the tasks that ran on the other thread and lets the posting thread sleep until a whole
// batch is done.
struct Counter
{
    std::atomic<int> value{0};
    std::mutex mutex;
    std::condition_variable cv;

    void hit()
    {
        // fetch_add returns the value before the addition, so the hit that finds 9999 completes
        // the batch and is the one that takes the mutex and notifies.
        if (value.fetch_add(1) + 1 == kBatch) {
            // Without the lock, the notification could fall between the waiter's check of value
            // and its going to sleep, and be lost.
            std::lock_guard lock(mutex);
            cv.notify_all();
        }
    }
    void waitAll()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return value.load() >= kBatch; });
        // Left at 10000, the next batch's wait would return at once.
        value = 0;
    }
};

void BM_XDispatchPost(benchmark::State &state)
{
    auto dispatch = QSharedPointer<XDispatch>::create(QStringLiteral("bench"));
    Counter counter;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            dispatch->post(nullptr, QStringLiteral("t"), [&counter] { counter.hit(); });
        counter.waitAll();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_QueuedInvoke(benchmark::State &state)
{
    QThread thread;
    QObject worker;
    // Queued calls run in the thread the receiver lives in, here from that thread's event loop.
    worker.moveToThread(&thread);
    thread.start();
    Counter counter;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            QMetaObject::invokeMethod(
                &worker, [&counter] { counter.hit(); }, Qt::QueuedConnection);
        counter.waitAll();
    }
    // Destroying a QThread that still runs aborts the program, so its event loop is ended and the
    // thread joined first.
    thread.quit();
    thread.wait();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(BM_XDispatchPost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueuedInvoke)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarksWithRatios(argc, argv, {{"BM_XDispatchPost", "BM_QueuedInvoke"}});
}
