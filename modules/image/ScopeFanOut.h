#pragma once

#include "modules/image/StereoTap.h"

#include <array>
#include <cstdint>

namespace qb::image
{
/** The ring of recent output frames the stereo-field views read, filled from the processor's
    stereo tap. Frame n (counted since construction) lives at index n % Size.

    Threads: message thread only; the tap is its only link to the audio thread. */
template<int Size>
class ScopeFanOut
{
public:
    static_assert (Size > 0 && (Size & (Size - 1)) == 0, "the ring size must be a power of two");

    static constexpr int kChunk = 1024;

    /** Moves every frame waiting in the tap into the ring, 1024 at a time. */
    template<int TapSize>
    void pump (StereoTap<TapSize>& tap) noexcept
    {
        for (;;)
        {
            const auto n = tap.read (scratchLeft.data(), scratchRight.data(), kChunk);
            if (n == 0)
                return;

            for (int i = 0; i < n; ++i)
            {
                const auto index =
                    (size_t) ((writePosition + (std::uint64_t) i) & (std::uint64_t) (Size - 1));
                left[index] = scratchLeft[(size_t) i];
                right[index] = scratchRight[(size_t) i];
            }
            writePosition += (std::uint64_t) n;

            if (n < kChunk)
                return;
        }
    }

    std::array<float, (size_t) Size> left{};
    std::array<float, (size_t) Size> right{};
    /** Frames written since construction. */
    std::uint64_t writePosition = 0;

private:
    std::array<float, kChunk> scratchLeft{};
    std::array<float, kChunk> scratchRight{};
};

} // namespace qb::image
