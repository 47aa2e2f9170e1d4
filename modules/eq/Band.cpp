/*
 * Filters chunks of stereo frames in place through cascades of second-order sections, held in two
 * banks so that one design can fade into another. designInto() fills a bank, runBank() routes the
 * chunk to the channels or mid/side signal its placement names, and the two fade routines mix a
 * bank's output with the dry signal or with the other bank. Filter memory lives in the sections
 * and carries over from chunk to chunk. A chunk may hold at most kMaxChunk frames, the size of the
 * stack buffers used here.
 */
#include "modules/eq/Band.h"

#include <algorithm>
#include <cmath>

namespace qb
{
namespace
{
using Section = Band::Section;

/** Runs K sections over the frames in place with a skew: at step t section k works on frame t − k,
    which section k − 1 finished at step t − 1. The K recursions are independent within a step, so
    they overlap instead of waiting on each other; each section and frame computes exactly what a
    plain transposed-direct-form-II pass computes (y = b0·x + s1, s1 = b1·x + s2 − a1·y,
    s2 = b2·x − a2·y), in the same order of operations as runSingle. */
template<int K>
void runGroup (Section* const* c0, Section* const* c1, StereoFrame* x, int n) noexcept
{
    constexpr auto N = (std::size_t) K;
    StereoFrame b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
    // Coefficients come from the first chain alone, so both chains must hold the same ones, as
    // designInto() writes them; only the states differ per channel.
    for (int k = 0; k < K; ++k)
    {
        b0[k] = StereoFrame{c0[k]->b0, c0[k]->b0};
        b1[k] = StereoFrame{c0[k]->b1, c0[k]->b1};
        b2[k] = StereoFrame{c0[k]->b2, c0[k]->b2};
        a1[k] = StereoFrame{c0[k]->a1, c0[k]->a1};
        a2[k] = StereoFrame{c0[k]->a2, c0[k]->a2};
        s1[k] = StereoFrame{c0[k]->s1, c1[k]->s1};
        s2[k] = StereoFrame{c0[k]->s2, c1[k]->s2};
    }

    const auto step = [&] (int k, int j)
    {
        const StereoFrame in = x[j];
        const StereoFrame y = b0[k] * in + s1[k];
        s1[k] = (b1[k] * in + s2[k]) - a1[k] * y;
        s2[k] = b2[k] * in - a2[k] * y;
        x[j] = y;
    };

    // The last section trails the first by K − 1 frames, hence the extra steps: K = 4 and n = 64
    // take 67. The first and last loops check the frame index because some sections have no frame
    // yet or none left; the middle loop needs no check. With n below K the middle loop does not
    // run at all.
    const int last = n + K - 1; // steps
    int t = 0;
    for (; t < std::min (K - 1, last); ++t)
        for (int k = 0; k < K; ++k)
            if (t - k >= 0 && t - k < n)
                step (k, t - k);
    for (; t < n; ++t)
        for (int k = 0; k < K; ++k)
            step (k, t - k);
    for (; t < last; ++t)
        for (int k = 0; k < K; ++k)
            if (t - k >= 0 && t - k < n)
                step (k, t - k);

    for (int k = 0; k < K; ++k)
    {
        c0[k]->s1 = s1[k][0];
        c1[k]->s1 = s1[k][1];
        c0[k]->s2 = s2[k][0];
        c1[k]->s2 = s2[k][1];
    }
}

/** One chain over one channel's samples (for the placements that filter a single signal). */
void runSingle (Section* chain, int count, double* x, int n) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        auto& s = chain[k];
        const double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
        double s1 = s.s1, s2 = s.s2;
        for (int i = 0; i < n; ++i)
        {
            const double in = x[i];
            const double y = b0 * in + s1;
            s1 = (b1 * in + s2) - a1 * y;
            s2 = b2 * in - a2 * y;
            x[i] = y;
        }
        // Storing the states back lets the next chunk continue where this one ended.
        s.s1 = s1;
        s.s2 = s2;
    }
}

// Accepts a section only if its coefficients are finite and its poles, the roots of z² + a1·z +
// a2, lie within radius 0.9999. With a1 = −1.8 and a2 = 0.9 the discriminant is −0.36, a complex
// pair of radius √0.9 ≈ 0.949, which passes; a1 = −1.5 and a2 = 0.5 give real poles at 1.0 and
// 0.5, which fails.
bool sectionIsUsable (const SectionCoeffs& c) noexcept
{
    if (!(std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1) &&
          std::isfinite (c.a2)))
        return false;

    const double disc = c.a1 * c.a1 - 4.0 * c.a2;
    double radius;
    if (disc < 0.0)
    {
        radius = std::sqrt (c.a2);
    }
    else
    {
        const double root = std::sqrt (disc);
        radius = std::max (std::abs ((root - c.a1) / 2.0), std::abs ((-c.a1 - root) / 2.0));
    }
    return std::isfinite (radius) && radius < 0.9999;
}

void zeroStates (Band::BankState& bank) noexcept
{
    for (auto& chain : bank.sections)
        for (auto& s : chain)
            s.s1 = s.s2 = 0.0;
}
} // namespace

// Clears the filter memory and abandons a running fade; the coefficients and section counts of
// both banks stay.
void Band::reset() noexcept
{
    zeroStates (banks[0]);
    zeroStates (banks[1]);
    activeBank = 0;
    mode = Steady;
    lastDesign.valid = false;
}

void Band::designInto (BankState& bank, const BandState& band, double sampleRate, double gainScale,
                       bool resetState) noexcept
{
    BandCoeffs scratch;
    designBand (band, sampleRate, gainScale, scratch);

    // A design without sections empties the bank, and runBank() then passes the audio through
    // unchanged.
    if (scratch.count < 1)
    {
        bank.count = scratch.count < 0 ? 0 : scratch.count;
        bank.placement = band.placement;
        return;
    }

    const int count = std::min (scratch.count, BandCoeffs::kMaxSections);
    // Every section is checked before one is written, so a rejected design leaves the bank's old
    // coefficients, count and placement working together.
    for (int k = 0; k < count; ++k)
        if (!sectionIsUsable (scratch.sections[(size_t) k]))
            return;

    bank.count = count;
    for (int k = 0; k < count; ++k)
    {
        const auto& c = scratch.sections[(size_t) k];
        for (auto& chain : bank.sections)
        {
            auto& s = chain[k];
            s.b0 = c.b0;
            s.b1 = c.b1;
            s.b2 = c.b2;
            s.a1 = c.a1;
            s.a2 = c.a2;
            // Without a reset the states survive the new coefficients, so the filter carries on
            // from its present memory rather than from silence.
            if (resetState)
                s.s1 = s.s2 = 0.0;
        }
    }
    bank.placement = band.placement;
}

void Band::runCascade (Section* const* chain0, Section* const* chain1, int count, StereoFrame* x,
                       int n) noexcept
{
    if (n < 1)
        return;
    // Groups run one after another over the whole chunk, each reading what the previous one left
    // in `x`. Seven sections run as a group of four and then one of three.
    int k = 0;
    for (; k + 4 <= count; k += 4)
        runGroup<4> (chain0 + k, chain1 + k, x, n);
    switch (count - k)
    {
        case 3:
            runGroup<3> (chain0 + k, chain1 + k, x, n);
            break;
        case 2:
            runGroup<2> (chain0 + k, chain1 + k, x, n);
            break;
        case 1:
            runGroup<1> (chain0 + k, chain1 + k, x, n);
            break;
        default:
            break;
    }
}

void Band::runBank (BankState& bank, StereoFrame* x, int n, bool mono) noexcept
{
    if (bank.count < 1 || n < 1)
        return;

    // Mono overrides the placement, so both lanes get the same filtering. Otherwise left and mid
    // use chain 0, right and side chain 1.
    const int placement = mono ? Placement::Stereo : bank.placement;
    double lane[kMaxChunk];

    switch (placement)
    {
        case Placement::Left:
        case Placement::Right:
        {
            const int c = placement == Placement::Left ? 0 : 1;
            for (int i = 0; i < n; ++i)
                lane[i] = x[i][c];
            runSingle (bank.sections[c], bank.count, lane, n);
            for (int i = 0; i < n; ++i)
                x[i][c] = lane[i];
            break;
        }
        case Placement::Mid:
        case Placement::Side:
        {
            const bool mid = placement == Placement::Mid;
            double other[kMaxChunk];
            for (int i = 0; i < n; ++i)
            {
                // Halving here makes the decoding a plain sum and difference: 1.0 and 0.5 become
                // mid 0.75 and side 0.25, which add up to 1.0 and subtract to 0.5.
                const double m = (x[i][0] + x[i][1]) / 2.0, s = (x[i][0] - x[i][1]) / 2.0;
                lane[i] = mid ? m : s;
                other[i] = mid ? s : m;
            }
            runSingle (bank.sections[mid ? 0 : 1], bank.count, lane, n);
            for (int i = 0; i < n; ++i)
            {
                const double m = mid ? lane[i] : other[i], s = mid ? other[i] : lane[i];
                x[i] = StereoFrame{m + s, m - s};
            }
            break;
        }
        case Placement::Stereo:
        default:
        {
            Section* c0[BandCoeffs::kMaxSections];
            Section* c1[BandCoeffs::kMaxSections];
            for (int k = 0; k < bank.count; ++k)
            {
                c0[k] = &bank.sections[0][k];
                c1[k] = &bank.sections[1][k];
            }
            runCascade (c0, c1, bank.count, x, n);
            break;
        }
    }
}

// Fades linearly between the dry input and the active bank. The input has to be copied first
// because runBank() overwrites it, and fadeLength must be above zero for the division.
void Band::processDryFade (StereoFrame* x, int n, bool mono, bool fadeIn) noexcept
{
    StereoFrame dry[kMaxChunk];
    std::copy (x, x + n, dry);
    runBank (banks[activeBank], x, n, mono); // x now holds the wet chunk

    for (int i = 0; i < n; ++i)
    {
        // With a length of 100, p runs from 0 through 0.99 and reaches 1 once nothing remains. A
        // fade that ends inside the chunk holds its end value for the remaining frames.
        const double p = 1.0 - (double) fadeRemaining / (double) fadeLength;
        const double wetGain = fadeIn ? p : 1.0 - p;
        const double dryGain = fadeIn ? 1.0 - p : p;
        x[i] = dry[i] * dryGain + x[i] * wetGain;
        if (fadeRemaining > 0)
            --fadeRemaining;
    }
    if (fadeRemaining == 0)
    {
        mode = Steady;
        lastDesign.valid = false;
    }
}

void Band::processCrossfade (StereoFrame* x, int n, bool mono) noexcept
{
    StereoFrame next[kMaxChunk];
    // Both banks must filter the same input, so it is copied before the active bank replaces it.
    std::copy (x, x + n, next);
    runBank (banks[activeBank], x, n, mono);
    runBank (banks[1 - activeBank], next, n, mono);

    for (int i = 0; i < n; ++i)
    {
        const double p = 1.0 - (double) fadeRemaining / (double) fadeLength;
        x[i] = x[i] * (1.0 - p) + next[i] * p;
        if (fadeRemaining > 0)
            --fadeRemaining;
    }
    if (fadeRemaining == 0)
    {
        // The roles change only when the fade is complete; a target other than 0 or 1 keeps the
        // present bank.
        activeBank = targetBank == 0 || targetBank == 1 ? targetBank : activeBank;
        mode = Steady;
        lastDesign.valid = false;
    }
}

// Returns true when it had to clear the filter memory. It does not touch the audio, so a caller
// must deal with a chunk already filtered through the bad state.
bool Band::recoverIfNotFinite() noexcept
{
    // Multiplying by zero turns any infinite or NaN state into NaN and every finite one into 0,
    // so one test covers the whole bank. A bank that did not run in this chunk cannot have changed.
    const auto bankIsFinite = [] (const BankState& bank)
    {
        double probe = 0.0;
        for (const auto& chain : bank.sections)
            for (int k = 0; k < bank.count; ++k)
                probe += chain[k].s1 * 0.0 + chain[k].s2 * 0.0;
        return probe == 0.0;
    };

    // The other bank runs only during a crossfade, so only then is it tested.
    const bool finite =
        bankIsFinite (banks[activeBank]) && (mode != Crossfade || bankIsFinite (banks[1 - activeBank]));
    if (finite)
        return false;

    // One bad state clears both banks and ends the fade, as a NaN would otherwise feed back
    // through the recursion for good.
    zeroStates (banks[0]);
    zeroStates (banks[1]);
    activeBank = 0;
    mode = Steady;
    lastDesign.valid = false;
    return true;
}

} // namespace qb
