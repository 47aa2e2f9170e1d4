#pragma once

#include <array>
#include <atomic>

namespace qb::detail
{
/** Lock-free hand-over of a complete value from one writer thread to one reader thread.
    The three slot indices are always a permutation of 0, 1, 2, so writer and reader never touch
    the same slot; the low two bits of `shared` name the newest complete value and bit 2 marks it
    as not yet taken. A value written several times before it is read is replaced by the newest.
    Neither side ever waits. */
template<typename T>
class TripleBuffer
{
public:
    /** Writer side: publishes a copy of `value`. */
    void write (const T& value) noexcept
    {
        slots[(size_t) writerSlot] = value;
        const int old = shared.exchange (writerSlot | kFresh, std::memory_order_acq_rel);
        writerSlot = old & 3;
    }

    /** Reader side: when a value was published since the last read, points `out` at it and
        returns true. The pointee stays valid until the next successful read. */
    bool read (const T*& out) noexcept
    {
        if ((shared.load (std::memory_order_relaxed) & kFresh) == 0)
            return false;
        const int old = shared.exchange (readerSlot, std::memory_order_acq_rel);
        readerSlot = old & 3;
        out = &slots[(size_t) readerSlot];
        return true;
    }

    /** Reader side: whether a value was published that `read` has not taken yet. */
    bool hasFresh() const noexcept { return (shared.load (std::memory_order_relaxed) & kFresh) != 0; }

private:
    static constexpr int kFresh = 4;
    std::array<T, 3> slots{};
    int writerSlot = 0;
    int readerSlot = 1;
    std::atomic<int> shared{2};
};

} // namespace qb::detail
