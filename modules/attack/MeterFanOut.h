#pragma once

#include <array>
#include <cstdint>

namespace qb::attack
{
/** One meter frame, taken at most every 30 ms: per band the level peak (0..1), the gain range
    (1 and 1 when the band reported nothing, valid 0), and the output's peak magnitude. */
struct MeterFrame
{
    float level[4]{};
    float gainMin[4]{};
    float gainMax[4]{};
    std::uint8_t valid[4]{};
    float outputPeak = 0.0f;
};

static_assert (sizeof (MeterFrame) == 56, "meter frames are 56 bytes");

/** The ring of the last Size meter frames. Message thread only (written by the processor's
    meter pump, read by the editor's pulls). */
template<int Size>
struct MeterFanOut
{
    static_assert (Size > 0, "the ring needs at least one frame");

    /** A reader's position in the frame sequence. */
    struct Cursor
    {
        std::uint64_t position = 0;
    };

    std::array<MeterFrame, (size_t) Size> frames{};
    /** Frames written since construction; frame k lives at slot k % Size. */
    std::uint64_t written = 0;
};

} // namespace qb::attack
