#pragma once

#include <cstddef>

namespace qb::test
{
/** Counts heap allocations made on the calling thread while it is alive.
    The test program replaces the global operator new (see TestMain.cpp), so every
    allocation path (new, new[], aligned, nothrow, and containers through them) is seen.
    Counters nest: an inner counter's allocations also reach the outer one. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** Allocations seen on this thread since construction. */
    std::size_t count() const noexcept { return allocations; }

private:
    std::size_t allocations = 0;
    AllocationCounter* outer = nullptr;

    friend void noteAllocation() noexcept;
};

/** Called by the replaced operator new; counts into every active counter of this thread. */
void noteAllocation() noexcept;

} // namespace qb::test
