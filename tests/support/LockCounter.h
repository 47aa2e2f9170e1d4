#pragma once

#include <cstddef>

namespace qb::test
{
/** Counts the mutex locks taken on the calling thread while it is alive: every
    pthread_mutex_lock, which is what std::mutex and juce::CriticalSection end in. LockCounter.cpp replaces
   pthread_mutex_lock in the test programs and hands each call on to the C library's.

    Under ThreadSanitizer, which must see every lock itself, nothing is replaced: available()
    is false and count() stays 0. Counters nest as AllocationCounter's do. */
class LockCounter
{
public:
    LockCounter() noexcept;
    ~LockCounter();

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

    /** Locks taken on this thread since construction. */
    std::size_t count() const noexcept { return locks; }

    /** Whether this build counts locks at all. */
    static bool available() noexcept;

private:
    std::size_t locks = 0;
    LockCounter* outer = nullptr;

    friend void noteLock() noexcept;
};

/** Called by the replaced pthread_mutex_lock; counts into every active counter of this thread. */
void noteLock() noexcept;

} // namespace qb::test
