#include "modules/color/ColorEngine.h"

#include "modules/color/ColorEngine_Impl.h"
#include "modules/color/GainCalibration.h"

#include "foundation/dsp/Decibels.h"

#include <algorithm>
#include <cmath>

namespace qb::color
{
namespace
{
float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

float limited (float v, float fallback, float lo, float hi) noexcept
{
    return std::clamp (finiteOr (v, fallback), lo, hi);
}

Parameters sanitise (const Parameters& p) noexcept
{
    Parameters s = p;
    s.style = (p.style >= 0 && p.style <= 2) ? p.style : 0;
    s.drive = limited (p.drive, 0.25f, 0.0f, 1.0f);
    s.character = limited (p.character, 0.0f, -1.0f, 1.0f);
    s.tone = limited (p.tone, 0.0f, -1.0f, 1.0f);
    s.dynamics = limited (p.dynamics, 0.0f, -1.0f, 1.0f);
    s.mix = limited (p.mix, 1.0f, 0.0f, 1.0f);
    s.inputDb = limited (p.inputDb, 0.0f, -18.0f, 18.0f);
    s.outputDb = limited (p.outputDb, 0.0f, -18.0f, 18.0f);
    s.lowCutHz = limited (p.lowCutHz, 20.0f, 20.0f, 350.0f);
    s.highCutHz = limited (p.highCutHz, 20000.0f, 3000.0f, 20000.0f);
    return s;
}

// Whether moving from `o` to `n` changes what the saturation hears (and so restarts the auto
// gain's fast adaptation). Output trim, bypass and the auto gain switch alone do not.
bool audibleChange (const Parameters& n, const Parameters& o) noexcept
{
    if (n.style != o.style || n.drive != o.drive || n.character != o.character || n.tone != o.tone ||
        n.mix != o.mix || n.inputDb != o.inputDb || n.lowCutOn != o.lowCutOn || n.highCutOn != o.highCutOn)
        return true;
    if (n.dynamicsOn != o.dynamicsOn)
        return true;
    if (n.dynamics != o.dynamics && (n.dynamicsOn || o.dynamicsOn))
        return true;
    if (n.lowCutHz != o.lowCutHz && (n.lowCutOn || o.lowCutOn))
        return true;
    if (n.highCutHz != o.highCutHz && (n.highCutOn || o.highCutOn))
        return true;
    return n.compensate != o.compensate;
}
} // namespace

void ColorEngine::setParameters (const Parameters& raw) noexcept
{
    auto& s = *impl;
    const Parameters p = sanitise (raw);

    if (audibleChange (p, s.params))
        s.autoGain.rearm();

    s.params = p;

    // A changed value starts a full-length ramp from wherever its ramp stands.
    s.forEachRamp (p, [&s] (qb::dsp::LinearRamp& r, double v, bool oversampled)
                   { r.set (v, oversampled ? s.oversampledRampLength : s.hostRampLength, false); });

    s.dynamics.setAmount (p.dynamics < -1.0f ? -1.0 : std::min ((double) p.dynamics, 1.0));
    s.dynamics.setEnable (p.dynamicsOn ? 1.0 : 0.0);

    const double wanted = (p.autoGain && p.mix > 0.0f && !p.bypass) ? 1.0 : 0.0;
    if (wanted != s.autoGain.amountTarget)
    {
        s.autoGain.switchOn (wanted == 1.0);
        if (wanted == 1.0)
            s.autoGain.rearm();
    }
}

namespace
{
/** The drive loudness lift of a style in dB (its trim is 10^(dB / 20)). */
[[gnu::always_inline]] inline float driveLiftDb (std::int32_t style, float d) noexcept
{
    constexpr float lift[3] = {3.0f, 6.0f, 2.0f};
    const float h = std::clamp (std::isfinite (d) ? d : 0.25f, 0.0f, 1.0f);
    const float m = std::max (0.0f, (h - 0.25f) / 0.75f);
    const float o = std::clamp (4.0f * h, 0.0f, 1.0f);
    return (float) (lift[style] * m * m + (3.0f - 2.0f * o) * o * o);
}

/** The calibration table's gain for a style at drive d and character c (bilinear). */
[[gnu::always_inline]] inline float tableGain (std::int32_t style, float d, float c) noexcept
{
    const auto& t = gainCalibration[style];
    const float a = 32.0f * d;
    const int row = std::min ((int) a, 31);
    const float fa = a - (float) row;
    const float b = 2.0f * (c + 1.0f);
    const int col = std::min ((int) b, 3);
    const float fb = b - (float) col;
    const float lower = t[row][col] + (t[row][col + 1] - t[row][col]) * fb;
    const float upper = t[row + 1][col] + (t[row + 1][col + 1] - t[row + 1][col]) * fb;
    return upper * fa + (1.0f - fa) * lower;
}
} // namespace

float ColorEngine::Impl::calibration (std::int32_t style, float d, float c) noexcept
{
    if (d == calibrationDrive[style] && c == calibrationCharacter[style])
        return calibrationGain[style];

    if (d != calibrationDrive[style])
        driveTrim[style] = (float) qb::dsp::dbToGain ((double) driveLiftDb (style, d));

    calibrationDrive[style] = d;
    calibrationCharacter[style] = c;
    calibrationGain[style] = tableGain (style, d, c);
    return calibrationGain[style];
}

void ColorEngine::Impl::styleGainsRamped (std::int32_t style, const float* drive, const float* character,
                                          const double* compensate, float* gains, int count) noexcept
{
    // The per-sample path's styleGain for every sample: the table gain times the drive trim
    // (blended out by compensate), the trims' powers of ten in one batch.
    double* trims = rampCoefficients[0];
    constexpr double ln10Over20 = 0.11512925464970228420;
    const auto held = [count] (const auto* v)
    { return std::all_of (v, v + count, [v] (auto x) { return x == v[0]; }); };
    if (held (drive) && held (character) && held (compensate))
    {
        const float g = (float) ((double) calibration (style, drive[0], character[0]) *
                                 (1.0 + ((double) driveTrim[style] - 1.0) * (1.0 - compensate[0])));
        std::fill (gains, gains + count, g);
        return;
    }
    for (int i = 0; i < count; ++i)
        trims[i] = (double) driveLiftDb (style, drive[i]) * ln10Over20;
    modelmath::vectorExp (trims, trims, count);
    for (int i = 0; i < count; ++i)
    {
        const double trim = (double) (float) trims[i];
        gains[i] = (float) ((double) tableGain (style, drive[i], character[i]) *
                            (1.0 + (trim - 1.0) * (1.0 - compensate[i])));
    }
    calibration (style, drive[count - 1], character[count - 1]); // the cache holds the last sample
}

} // namespace qb::color
