/*
 * Turns the bound parameter readers into the plain values the audio code works with. buildSnapshot
 * reads the gain scale first, because each band's effective Q depends on it, then fills the static
 * and dynamic half of each band.
 */
#include "modules/eq/RawParams.h"

#include "foundation/dsp/Decibels.h"

#include <algorithm>
#include <cmath>

namespace qb::plugin
{
double effectiveQ (int type, double q, bool propQ, double gainDb, double gainScale) noexcept
{
    if (type != FilterType::Bell || !propQ)
        return q;
    // A Bell at ±6 dB scaled gain keeps its Q. With q = 1, 0 dB gives 1.41 and 12 dB gives 0.71; a
    // scale of 0.5 turns 12 dB into 6 and leaves q at 1.
    return std::clamp (q * qb::dsp::dbToGain (0.5 * (6.0 - std::abs (gainDb * gainScale))), 0.025, 40.0);
}

Snapshot buildSnapshot (const RawParams& raw) noexcept
{
    Snapshot s;
    const double scale = (double) raw.gainScale() / 100.0;

    for (size_t b = 0; b < (size_t) kNumBands; ++b)
    {
        const auto& r = raw.bands[b];
        auto& band = s.bands[b];
        band.active = r.active() >= 0.5f;
        band.bypass = r.bypass() >= 0.5f;
        band.type = (int) r.type();
        band.placement = (int) r.placement();
        band.freq = (double) r.freq();
        // Stored unscaled; the scale travels separately in s.gainScale.
        band.gain = (double) r.gain();
        const double q = (double) r.q();
        const bool propQ = r.propQ() >= 0.5f;
        band.q = effectiveQ (band.type, q, propQ, band.gain, scale);
        band.shape = (double) r.shape();
        band.slope = (double) r.slope();

        auto& d = s.dynamics[b];
        d.dynActive = r.dynActive() >= 0.5f;
        d.dynRange = (double) r.dynRange();
        d.dynAuto = r.dynAuto() >= 0.5f;
        d.dynThreshold = (double) r.dynThreshold();
        d.dynAttack = (double) r.dynAttack();
        d.dynRelease = (double) r.dynRelease();
        // The dynamics take the band's frequency and effective Q, so these follow the lines above.
        d.freq = band.freq;
        d.q = band.q;
    }

    s.outGainDb = (double) raw.outGain();
    s.gainScale = (double) raw.gainScale() / 100.0;
    return s;
}

bool globalBypassOn (const RawParams& raw) noexcept
{
    return raw.globalBypass() >= 0.5f;
}

} // namespace qb::plugin
