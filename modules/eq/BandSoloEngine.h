#pragma once

#include "modules/eq/Snapshot.h"

namespace qb
{
/** The band-solo filter: the input heard through a band-pass (1/Q octaves wide, 12 dB/oct skirts,
    unity at the band frequency) placed like the band. Redesigned on a 32-sample grid only when the
    band, its frequency, Q or placement changed; the states run on across redesigns. Audio thread
    only, except `prepare`/`reset`. */
class BandSoloEngine
{
public:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;
    };

    void prepare (double sampleRate) noexcept;

    /** Zeroes the states and forgets the design (markers −1, −1, −1, Stereo; grid position 0). */
    void reset() noexcept;

    /** Designs the filter for `band` unless it is already designed for this slot, frequency, Q
        and placement. */
    void redesignIfNeeded (int slot, const BandState& band) noexcept;

    /** Replaces the sample at `index` by the solo signal; `ch1` null = mono (placement ignored). */
    void processOneSample (int placement, float* ch0, float* ch1, int index) noexcept;

    double sampleRate = 48000.0;
    Section chains[2][2];
    int blockPos = 0;
    int designedSlot = -1;
    double designedFreq = -1.0;
    double designedQ = -1.0;
    int designedPlacement = Placement::Stereo;
};

} // namespace qb
