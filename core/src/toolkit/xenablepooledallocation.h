#pragma once

#include <cstddef>
#include <mutex>
#include <new>

// Class-specific allocation from a fixed pool of N slots: small objects that are made and
// freed at a high rate (dispatcher tasks, events, runnables) skip the heap while fewer than N
// exist. Any other size, and allocations beyond N, use the ordinary heap.
//
// Usage: class Task : public XEnablePooledAllocation<Task, 4096> { ... };
template <typename T, std::size_t N>
class XEnablePooledAllocation
{
public:
    static void *operator new(std::size_t size)
    {
        if (size == sizeof(T)) {
            Pool &p = pool();
            std::lock_guard lock(p.mutex);
            if (p.freeCount > 0)
                return p.freeSlots[--p.freeCount];
        }
        return ::operator new(size);
    }

    static void operator delete(void *ptr) noexcept
    {
        if (!ptr)
            return;
        Pool &p = pool();
        auto *bytes = static_cast<unsigned char *>(ptr);
        if (bytes >= p.block && bytes < p.block + sizeof(p.block)) {
            std::lock_guard lock(p.mutex);
            p.freeSlots[p.freeCount++] = ptr;
            return;
        }
        ::operator delete(ptr);
    }

    // Slots currently free (for tests and benchmarks).
    static std::size_t freeSlotCount()
    {
        Pool &p = pool();
        std::lock_guard lock(p.mutex);
        return p.freeCount;
    }

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kSlot = (sizeof(T) + kAlign - 1) / kAlign * kAlign;

    struct Pool
    {
        Pool()
        {
            for (std::size_t i = 0; i < N; ++i)
                freeSlots[i] = block + (N - 1 - i) * kSlot;
            freeCount = N;
        }
        alignas(std::max_align_t) unsigned char block[N * kSlot];
        void *freeSlots[N];
        std::size_t freeCount = 0;
        std::mutex mutex;
    };

    // Made on first use and kept until the process ends: objects may be freed by post
    // routines and static destructors after any ordinary static would be gone.
    static Pool &pool()
    {
        static Pool *p = new Pool;
        return *p;
    }
};
