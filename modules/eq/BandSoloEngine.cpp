/*
 * Filters one sample at a time through two second-order sections per channel and writes the result
 * back in place, laid out according to the placement. Both chains hold the same coefficients but
 * run on their own states. The caller advances blockPos and calls redesignIfNeeded at the start of
 * a grid block; after a reset that call designs again, because no real slot equals the marker.
 */
#include "modules/eq/BandSoloEngine.h"

#include "modules/eq/FilterDesign.h"

namespace qb
{
namespace
{
inline double run (BandSoloEngine::Section* chain, double x) noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        auto& s = chain[k];
        const double y = s.b0 * x + s.s1;
        // s1 takes the old s2, so s2 has to be updated after it.
        s.s1 = s.b1 * x - s.a1 * y + s.s2;
        s.s2 = s.b2 * x - s.a2 * y;
        x = y;
    }
    return x;
}
} // namespace

void BandSoloEngine::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The rate is not among the values redesignIfNeeded compares, so the design is forgotten here
    // to force a new one at the new rate.
    reset();
}

void BandSoloEngine::reset() noexcept
{
    for (auto& chain : chains)
        for (auto& s : chain)
            s.s1 = s.s2 = 0.0;
    designedSlot = -1;
    designedFreq = -1.0;
    designedQ = -1.0;
    designedPlacement = Placement::Stereo;
    blockPos = 0;
}

void BandSoloEngine::redesignIfNeeded (int slot, const BandState& band) noexcept
{
    if (slot == designedSlot && band.freq == designedFreq && band.q == designedQ &&
        band.placement == designedPlacement)
        return;

    designedSlot = slot;
    designedFreq = band.freq;
    designedQ = band.q;
    designedPlacement = band.placement;

    BandCoeffs bp;
    designBandPassComposed (band.freq, band.q, 12.0, sampleRate, bp);
    for (int k = 0; k < 2; ++k)
    {
        // An entry beyond bp.count gets default coefficients; otherwise a section of an earlier
        // design would stay in the chain.
        const SectionCoeffs c = k < bp.count ? bp.sections[(size_t) k] : SectionCoeffs{};
        for (auto& chain : chains)
        {
            chain[k].b0 = c.b0;
            chain[k].b1 = c.b1;
            chain[k].b2 = c.b2;
            chain[k].a1 = c.a1;
            chain[k].a2 = c.a2;
        }
    }
}

void BandSoloEngine::processOneSample (int placement, float* ch0, float* ch1, int i) noexcept
{
    if (ch1 == nullptr)
    {
        ch0[i] = (float) run (chains[0], ch0[i]);
        return;
    }

    const double l = ch0[i], r = ch1[i];
    switch (placement)
    {
        case Placement::Left:
            ch0[i] = (float) run (chains[0], l);
            ch1[i] = 0.0f;
            break;
        case Placement::Right:
            ch0[i] = 0.0f;
            ch1[i] = (float) run (chains[1], r);
            break;
        case Placement::Mid:
        {
            const auto y = (float) run (chains[0], (l + r) / 2.0);
            ch0[i] = ch1[i] = y;
            break;
        }
        case Placement::Side:
        {
            // With l = 0.6 and r = 0.2 the filter input is 0.2. The output leaves as y and -y, so
            // the two channels cancel in a mono sum.
            const double y = run (chains[1], (l - r) / 2.0);
            ch0[i] = (float) y;
            ch1[i] = (float) -y;
            break;
        }
        case Placement::Stereo:
        default:
            ch0[i] = (float) run (chains[0], l);
            ch1[i] = (float) run (chains[1], r);
            break;
    }
}

} // namespace qb
