#pragma once

// Happens-before annotations for ThreadSanitizer builds. Debian's Qt is not instrumented, so
// the ordering its own locks give (the posted-event list of a thread, for one) is invisible;
// where our code goes through such a lock we tell the sanitizer. No-ops otherwise.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#define X_TSAN_ACQUIRE(addr) __tsan_acquire(const_cast<void *>(static_cast<const void *>(addr)))
#define X_TSAN_RELEASE(addr) __tsan_release(const_cast<void *>(static_cast<const void *>(addr)))
#else
#define X_TSAN_ACQUIRE(addr) ((void)(addr))
#define X_TSAN_RELEASE(addr) ((void)(addr))
#endif
