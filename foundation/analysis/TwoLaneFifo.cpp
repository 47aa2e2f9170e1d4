/*
 * Passes paired floats between threads through one ring index over two arrays, so a single set of
 * offsets places both lanes. The arrays and index sit behind an atomic pointer that prepare
 * replaces whole. The consumer-side calls enter through a ReadSection, whose counter prepare waits
 * on before deleting the old block, while push loads the pointer uncounted.
 */
#include "foundation/analysis/TwoLaneFifo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace qb::analysis
{
namespace
{
constexpr double kSeconds = 8.0;

int slotsFor (double sampleRate)
{
    const auto samples = sampleRate * kSeconds;
    // Written as a negation so that NaN, like zero and negative rates, ends up with one slot,
    // which can hold no value.
    if (!(samples > 0.0))
        return 1;
    // Keeps the cast and the + 1 below within int range.
    if (samples >= (double) std::numeric_limits<int>::max() - 1.0)
        return std::numeric_limits<int>::max();
    // The index keeps one slot empty: 48000 Hz gives 384001 slots for 384000 values.
    return (int) samples + 1;
}
} // namespace

TwoLaneFifo::ReadSection::ReadSection (const TwoLaneFifo& f) noexcept
    : owner (f)
{
    // Announce the reader before looking at the pointer, so a concurrent prepare that swapped it
    // out either sees this reader or is seen by it.
    owner.readersInside.fetch_add (1, std::memory_order_seq_cst);
    storage = owner.current.load (std::memory_order_seq_cst);
}

TwoLaneFifo::ReadSection::~ReadSection()
{
    owner.readersInside.fetch_sub (1, std::memory_order_seq_cst);
}

TwoLaneFifo::~TwoLaneFifo()
{
    delete current.load();
}

void TwoLaneFifo::prepare (double sampleRate)
{
    auto* fresh = new Storage (slotsFor (sampleRate));
    // Swapping before the wait means a reader counted later gets the fresh storage, so only
    // earlier readers can hold the old one.
    auto* old = current.exchange (fresh, std::memory_order_seq_cst);

    // A pull that started on the old storage finishes within one bounded copy.
    while (readersInside.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();

    delete old;
}

bool TwoLaneFifo::push (const float* laneA, const float* laneB, int count) noexcept
{
    // The producer never overlaps prepare, so the storage cannot change under it.
    auto* s = current.load (std::memory_order_acquire);
    if (s == nullptr)
        return false;
    if (count <= 0)
        return true;
    // Checked up front because prepareToWrite would otherwise shorten the write to what fits.
    if (s->fifo.getFreeSpace() < count)
        return false;

    int start1, size1, start2, size2;
    s->fifo.prepareToWrite (count, start1, size1, start2, size2);
    if (size1 > 0)
    {
        std::memcpy (s->laneA.data() + start1, laneA, sizeof (float) * (size_t) size1);
        std::memcpy (s->laneB.data() + start1, laneB, sizeof (float) * (size_t) size1);
    }
    // The part past the ring's end: with 10 slots, writing 5 from slot 8 puts 2 there and 3 at
    // slot 0.
    if (size2 > 0)
    {
        std::memcpy (s->laneA.data() + start2, laneA + size1, sizeof (float) * (size_t) size2);
        std::memcpy (s->laneB.data() + start2, laneB + size1, sizeof (float) * (size_t) size2);
    }
    // Publishes the values only once both lanes are copied.
    s->fifo.finishedWrite (size1 + size2);
    return true;
}

int TwoLaneFifo::pull (float* laneA, float* laneB, int count) noexcept
{
    ReadSection section (*this);
    auto* s = section.storage;
    if (s == nullptr)
        return 0;

    const auto m = std::min (count, s->fifo.getNumReady());
    if (m <= 0)
        return 0;

    int start1, size1, start2, size2;
    s->fifo.prepareToRead (m, start1, size1, start2, size2);
    if (size1 > 0)
    {
        std::memcpy (laneA, s->laneA.data() + start1, sizeof (float) * (size_t) size1);
        std::memcpy (laneB, s->laneB.data() + start1, sizeof (float) * (size_t) size1);
    }
    if (size2 > 0)
    {
        std::memcpy (laneA + size1, s->laneA.data() + start2, sizeof (float) * (size_t) size2);
        std::memcpy (laneB + size1, s->laneB.data() + start2, sizeof (float) * (size_t) size2);
    }
    // Frees the slots for the producer, so it must follow the copies.
    s->fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

int TwoLaneFifo::capacity() const noexcept
{
    ReadSection section (*this);
    return section.storage != nullptr ? section.storage->fifo.getTotalSize() : 0;
}

int TwoLaneFifo::numReady() const noexcept
{
    ReadSection section (*this);
    return section.storage != nullptr ? section.storage->fifo.getNumReady() : 0;
}
} // namespace qb::analysis
