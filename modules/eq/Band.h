#pragma once

#include "foundation/dsp/LaneMath.h"
#include "modules/eq/FilterDesign.h"

namespace qb
{
/** One sample of left and right in one register: the band graph works on chunks of these so that
    both channel recursions run in the same instructions. */
using StereoFrame = dsp::lanemath::Lane;

/** One band of the graph: two coefficient banks, so that a change of type, placement or slope can
    crossfade between the old and the new filter, plus fades against the dry signal for switching
    the band on and off. Audio thread only; chunks of at most kMaxChunk samples. */
class Band
{
public:
    /** Longest run processed at once: one design block, or several while nothing is redesigned. */
    static constexpr int kMaxChunk = 256;

    enum Mode : int
    {
        Steady = 0,
        Crossfade = 1,
        FadeIn = 2,
        FadeOut = 3,
    };

    /** A second-order section with its transposed-direct-form-II state. */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    /** One complete coefficient bank: the same coefficients in both channel chains, own states. */
    struct BankState
    {
        Section sections[2][BandCoeffs::kMaxSections];
        int count = 0;
        int placement = Placement::Stereo;
    };

    /** Zeroes every filter state, returns to bank 0 and steady; designs are kept. */
    void reset() noexcept;

    /** Designs `band` into `bank`. A design that is non-finite or has a pole radius of 0.9999 or
        more is refused and the bank keeps its previous design. */
    static void designInto (BankState& bank, const BandState& band, double sampleRate, double gainScale,
                            bool resetState) noexcept;

    /** Runs a chunk of frames through `bank` in place, routed by the bank's placement. With `mono`
        only the left lane carries signal and every placement acts as Stereo on it. */
    static void runBank (BankState& bank, StereoFrame* x, int n, bool mono) noexcept;

    /** Linear fade between the dry chunk and the active bank's output. */
    void processDryFade (StereoFrame* x, int n, bool mono, bool fadeIn) noexcept;

    /** Linear crossfade from the active bank to the other one; both keep running. */
    void processCrossfade (StereoFrame* x, int n, bool mono) noexcept;

    /** Runs `count` sections (channel-0 and channel-1 chain entries) one after another over the
        frames, several sections at once with a skew so their recursions overlap. */
    static void runCascade (Section* const* chain0, Section* const* chain1, int count, StereoFrame* x,
                            int n) noexcept;

    /** Zeroes both banks and returns to bank 0, steady, when any used state is not finite; true
        when it did. */
    bool recoverIfNotFinite() noexcept;

    BankState banks[2];
    int activeBank = 0;
    int targetBank = -1;
    int mode = Steady;
    int fadeRemaining = 0;
    int fadeLength = 1;

    /** What the active bank was last designed from, so that an unchanged band is not designed
        again every 32 samples (the design is a pure function of these). */
    struct DesignKey
    {
        BandState band{};
        double sampleRate = 0.0;
        double gainScale = 0.0;
        bool valid = false;
    } lastDesign;
};

} // namespace qb
