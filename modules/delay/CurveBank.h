#pragma once

#include "foundation/dsp/LaneMath.h"

#include <array>
#include <cstddef>

namespace qbdelay_m2::aa
{
namespace packed
{
/** One rotation section of a lattice network: sine and cosine, each already scaled by
    K = (2^40 - 1) / 2^40 so every section is slightly contractive. */
struct Pair
{
    double s, c;
};

extern const std::array<Pair, 7> outerUp;
extern const std::array<Pair, 7> innerUp;
extern const std::array<Pair, 6> outerDown;
extern const std::array<Pair, 8> innerDown;
extern const std::array<Pair, 8> guardA;
extern const std::array<Pair, 6> guardB;
} // namespace packed

/** The Tape and Analog voices' saturation: a soft tanh curve on the feedback and the wet
    signal, run at four times the rate (twice from 88.2 kHz) between lattice half-band
    resamplers, with an allpass-pair correction before the last down-sampling.

    Every section is a rotation scaled just below 1, so the bank never adds energy to the
    loop. Four signals per call (feedback left and right, wet left and right); audio thread,
    no allocation. */
class CurveBank
{
public:
    using Values = std::array<double, 4>;

    /** Four times the rate: replaces the four values in place. amount is the curve amount
        (tanh(m x) / m), mix the share of the processed path (the character amount). */
    void process (Values& values, double amount, double mix) noexcept;

    /** The same at twice the rate, used when the host rate is already 88.2 kHz or more. */
    void process2x (Values& values, double amount, double mix) noexcept;

    /** Two consecutive frames with the same amount and mix (at four times the rate, or twice
        with at2x): the same results as two calls of process or process2x, with the work of
        the two interleaved. */
    void processTwo (Values& first, Values& second, double amount, double mix, bool at2x) noexcept;

    /** The inner stage: up-sampler, curve, down-sampler, correction. */
    Values inner (const Values& input, double amount) noexcept;

    /** Zeroes every memory. */
    void reset() noexcept;

    /** Two signals side by side (feedback left and right, or wet left and right): every
        operation of the networks runs on a pair at once. */
    using Lane = qb::dsp::lanemath::Lane;
    struct Quad
    {
        Lane feedback, wet;
    };

private:
    friend struct CurveKernel;

    // One memory per section and signal.
    struct Memories
    {
        Quad outerUp[7]{};
        Quad outerDown[6]{};
        Quad innerUp[7]{};
        Quad innerDown[8]{};
        Quad guardA[8]{};
        Quad guardB[6]{};
        Quad outerDownPrevious{}; // the outer down-sampler's second chain, one call back
        Quad innerDownPrevious{}; // the inner down-sampler's second chain, one call back
    };
    Memories memories;
};

} // namespace qbdelay_m2::aa
