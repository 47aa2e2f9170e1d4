#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qb::analysis
{
/** Two-lane float FIFO from one audio-thread producer to one display consumer: lane A and
    lane B value i always belong to the same sample, and a push that does not fit whole is
    dropped whole. It holds eight seconds at the prepared rate.

    Threads: `push` on the audio thread, `pull` on one consumer thread (a view's timer), both
    lock- and allocation-free. `prepare` runs while nothing pushes but may overlap a pull: the
    previous storage is handed over and freed only once no pull is inside it. */
class TwoLaneFifo
{
public:
    TwoLaneFifo() = default;
    ~TwoLaneFifo();

    TwoLaneFifo (const TwoLaneFifo&) = delete;
    TwoLaneFifo& operator= (const TwoLaneFifo&) = delete;

    /** Sizes for eight seconds at `sampleRate` (capacity int(rate × 8) + 1 slots, one more than
        can be buffered) and discards whatever was buffered. Allocates; never on the audio thread. */
    void prepare (double sampleRate);

    /** Appends `count` values to each lane as one unit. False (nothing written) when unprepared or
        when fewer than `count` slots are free; true without writing for count <= 0. */
    bool push (const float* laneA, const float* laneB, int count) noexcept;

    /** Moves up to `count` of the oldest values of each lane into the destinations; returns how
        many. 0 before the first prepare. */
    int pull (float* laneA, float* laneB, int count) noexcept;

    /** Slots of the index manager (one more than the values it can hold); 0 before prepare. */
    int capacity() const noexcept;

    /** Values waiting to be pulled. */
    int numReady() const noexcept;

private:
    struct Storage
    {
        explicit Storage (int slots)
            : fifo (slots)
            , laneA ((size_t) slots, 0.0f)
            , laneB ((size_t) slots, 0.0f)
        {
        }

        juce::AbstractFifo fifo;
        std::vector<float> laneA, laneB;
    };

    /** Keeps `storage` from being freed while the consumer works on it. */
    class ReadSection
    {
    public:
        explicit ReadSection (const TwoLaneFifo& f) noexcept;
        ~ReadSection();
        Storage* storage = nullptr;

    private:
        const TwoLaneFifo& owner;
    };

    std::atomic<Storage*> current{nullptr};
    mutable std::atomic<int> readersInside{0};
};
} // namespace qb::analysis
