#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace qb::image
{
/** A single-producer, single-consumer FIFO of stereo frames from the audio thread to the message
    thread. It holds at most Size - 1 frames; a full tap refuses frames instead of waiting.

    Threads: exactly one producer (the audio thread) calls the write side, exactly one consumer
    (the message thread) the read side; they meet only in the FIFO's atomic positions. */
template<int Size>
class StereoTap
{
public:
    static_assert (Size > 1, "a tap needs room for at least one frame");

    /** Producer side: the free space and where it lies, as juce::AbstractFifo hands it out. */
    struct WriteScope
    {
        StereoTap& tap;
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        int written = 0;

        int capacity() const noexcept { return size1 + size2; }

        /** Stores one frame if there is room; false once the reserved space is used up. */
        bool push (float l, float r) noexcept
        {
            if (written >= size1 + size2)
                return false;
            const auto index = written < size1 ? start1 + written : start2 + (written - size1);
            tap.left[(size_t) index] = l;
            tap.right[(size_t) index] = r;
            ++written;
            return true;
        }
    };

    /** Reserves room for up to `frames` frames; commit() publishes what was pushed. */
    WriteScope beginWrite (int frames) noexcept
    {
        WriteScope scope{*this};
        fifo.prepareToWrite (frames, scope.start1, scope.size1, scope.start2, scope.size2);
        return scope;
    }

    void commit (const WriteScope& scope) noexcept { fifo.finishedWrite (scope.written); }

    /** Consumer side: copies up to maxFrames waiting frames into the two arrays and returns how
        many were taken. */
    int read (float* leftOut, float* rightOut, int maxFrames) noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (maxFrames, start1, size1, start2, size2);
        std::copy_n (left.begin() + start1, size1, leftOut);
        std::copy_n (right.begin() + start1, size1, rightOut);
        std::copy_n (left.begin() + start2, size2, leftOut + size1);
        std::copy_n (right.begin() + start2, size2, rightOut + size1);
        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    /** Frames waiting for the consumer. Any thread (a snapshot). */
    int numReady() const noexcept { return fifo.getNumReady(); }

    /** Frames the producer could still write. Any thread (a snapshot). */
    int freeSpace() const noexcept { return fifo.getFreeSpace(); }

private:
    juce::AbstractFifo fifo{Size};
    std::array<float, (size_t) Size> left{};
    std::array<float, (size_t) Size> right{};
};

} // namespace qb::image
