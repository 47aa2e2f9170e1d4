// The lock counter behind LockCounter.h: pthread_mutex_lock replaced for the whole test program,
// counting on the calling thread and handing every call on to the C library's.

#include "tests/support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QB_TEST_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QB_TEST_THREAD_SANITIZER 1
#endif

namespace qb::test
{
namespace
{
thread_local LockCounter* innermostLockCounter = nullptr;
}

LockCounter::LockCounter() noexcept
    : outer (innermostLockCounter)
{
    innermostLockCounter = this;
}

LockCounter::~LockCounter()
{
    innermostLockCounter = outer;
}

void noteLock() noexcept
{
    for (auto* c = innermostLockCounter; c != nullptr; c = c->outer)
        ++c->locks;
}

#if defined(QB_TEST_THREAD_SANITIZER)
bool LockCounter::available() noexcept
{
    return false;
}
#else
bool LockCounter::available() noexcept
{
    return true;
}
#endif
} // namespace qb::test

#if !defined(QB_TEST_THREAD_SANITIZER)
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // The C library's own, looked up on first use. No function-local static: its guard could
    // itself lock. dlsym takes the loader's own locks, not this function.
    static std::atomic<Lock> library{nullptr};
    auto lock = library.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        library.store (lock, std::memory_order_release);
    }
    qb::test::noteLock();
    return lock (mutex);
}
#endif
