#include "modules/color/ColorEngine.h"

#include "modules/color/ColorEngine_Impl.h"
#include "modules/color/GainCalibration.h"

#include "foundation/dsp/Decibels.h"
#include "foundation/dsp/LaneMath.h"
#include "foundation/dsp/VectorMath.h"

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
/** The drive loudness lift in dB (its trim is 10^(dB / 20)) for a style whose full lift is
    `lift` dB. */
[[gnu::always_inline]] inline float liftDb (float lift, float d) noexcept
{
    const float h = std::clamp (std::isfinite (d) ? d : 0.25f, 0.0f, 1.0f);
    const float m = std::max (0.0f, (h - 0.25f) / 0.75f);
    const float o = std::clamp (4.0f * h, 0.0f, 1.0f);
    return lift * m * m + (3.0f - 2.0f * o) * o * o;
}

/** liftDb for four drives at once, lane by lane the same operations on the same operands: `d - d
    == 0` holds exactly for a finite d, and lanemath's max (a, b) and min (a, b) are std::max (b, a)
    and std::min (b, a), NaN and signed zeros included, so each clamp below is std::clamp's. */
[[gnu::always_inline]] inline qb::dsp::lanemath::Float4 liftDb4 (float lift,
                                                                 qb::dsp::lanemath::Float4 d) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using F = lm::Float4;
    const F zero = lm::splat<F> (0.0f), one = lm::splat<F> (1.0f);
    const F f = lm::select (d - d == 0.0f, d, lm::splat<F> (0.25f));
    const F h = lm::min (one, lm::max (zero, f));
    const F m = lm::max ((h - 0.25f) / 0.75f, zero);
    const F o = lm::min (one, lm::max (zero, 4.0f * h));
    return lift * m * m + (3.0f - 2.0f * o) * o * o;
}

float fullLiftDb (std::int32_t style) noexcept
{
    constexpr float lift[3] = {3.0f, 6.0f, 2.0f};
    return lift[style];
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

/** Whether each of the `count` values compares equal to the first (false with a NaN among them). */
bool allEqual (const float* v, int count) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using F = lm::Float4;
    if (!(v[count - 1] == v[0]))
        return false;
    const F first = lm::splat<F> (v[0]);
    lm::BitsOf<F> differs{};
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        F x;
        __builtin_memcpy (&x, v + i, sizeof (x));
        differs |= x != first;
        if (i % 64 == 60 && !lm::allSet (differs == 0))
            return false;
    }
    if (!lm::allSet (differs == 0))
        return false;
    for (; i < count; ++i)
        if (!(v[i] == v[0]))
            return false;
    return true;
}

bool allEqual (const double* v, int count) noexcept
{
    if (!(v[count - 1] == v[0]))
        return false;
    return std::all_of (v, v + count, [v] (double x) { return x == v[0]; });
}

/** What styleGainsRamped needs to know of a sub-block's drives: the smallest, the largest, and
    whether all lie in 0.25..1 (false with a NaN among them). */
struct DriveSpan
{
    float lowest, highest;
    bool upper;
};

[[gnu::always_inline]] inline DriveSpan spanOf (const float* drive, int count) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using F = lm::Float4;
    F low = lm::splat<F> (drive[0]), high = low;
    lm::BitsOf<F> inside = ~lm::BitsOf<F>{};
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        F d;
        __builtin_memcpy (&d, drive + i, sizeof (d));
        low = lm::min (low, d);
        high = lm::max (high, d);
        inside &= (d >= 0.25f) & (d <= 1.0f);
    }
    DriveSpan span{std::min (std::min (low[0], low[1]), std::min (low[2], low[3])),
                   std::max (std::max (high[0], high[1]), std::max (high[2], high[3])), lm::allSet (inside)};
    for (; i < count; ++i)
    {
        span.lowest = std::min (span.lowest, drive[i]);
        span.highest = std::max (span.highest, drive[i]);
        span.upper = span.upper && drive[i] >= 0.25f && drive[i] <= 1.0f;
    }
    return span;
}

/** (double) liftDb (lift, drive) * ln 10 / 20 for every drive, the exponent of the trim. Where
    every drive lies in 0.25..1, liftDb's clamps keep h = d and give o = 1, so its second term is
    (3 - 2) * 1 * 1 = 1 exactly and the result is lift * m * m + 1 with the same m. */
[[gnu::always_inline]] inline void trimExponents (float lift, const float* drive, const DriveSpan& span,
                                                  double* out, int count) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using F = lm::Float4;
    constexpr double ln10Over20 = 0.11512925464970228420;
    int i = 0;
    if (span.upper)
    {
        for (; i + 4 <= count; i += 4)
        {
            F d;
            __builtin_memcpy (&d, drive + i, sizeof (d));
            const F m = (d - 0.25f) / 0.75f;
            const lm::Wide e = __builtin_convertvector(lift * m * m + 1.0f, lm::Wide) * ln10Over20;
            __builtin_memcpy (out + i, &e, sizeof (e));
        }
    }
    else
    {
        for (; i + 4 <= count; i += 4)
        {
            F d;
            __builtin_memcpy (&d, drive + i, sizeof (d));
            const lm::Wide e = __builtin_convertvector(liftDb4 (lift, d), lm::Wide) * ln10Over20;
            __builtin_memcpy (out + i, &e, sizeof (e));
        }
    }
    for (; i < count; ++i)
        out[i] = (double) liftDb (lift, drive[i]) * ln10Over20;
}

/** tableGain at each drive for the character whose interpolated column (one value per drive row)
    is `column`. The row is a non-decreasing function of the drive, so when the smallest and the
    largest drive share a row every sample does, and four samples go at once with that row's two
    values (the drives are finite: sanitised values and the ramps between them). */
[[gnu::always_inline]] inline void tableGainsAlongDrive (const float* column, const float* drive,
                                                         const DriveSpan& span, float* gains,
                                                         int count) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using F = lm::Float4;
    const auto rowOf = [] (float d) { return std::min ((int) (32.0f * d), 31); };
    int first = 0;
    if (const int row = rowOf (span.lowest); row == rowOf (span.highest))
    {
        const float lower = column[row], upper = column[row + 1], base = (float) row;
        for (; first + 4 <= count; first += 4)
        {
            F d;
            __builtin_memcpy (&d, drive + first, sizeof (d));
            const F fa = 32.0f * d - base;
            const F g = upper * fa + (1.0f - fa) * lower;
            __builtin_memcpy (gains + first, &g, sizeof (g));
        }
    }
    for (int i = first; i < count; ++i)
    {
        const float a = 32.0f * drive[i];
        const int row = std::min ((int) a, 31);
        const float fa = a - (float) row;
        gains[i] = column[row + 1] * fa + (1.0f - fa) * column[row];
    }
}

/** gains[i] = (float) ((double) gains[i] * (1 + (trim - 1) (1 - compensate[i]))) with the trim
    expm1[i] + 1 (modelmath::vectorExp's sum) rounded to float, four samples at once (the same
    double operations lane by lane). */
[[gnu::always_inline]] inline void applyTrims (const double* expm1, const double* compensate, float* gains,
                                               int count) noexcept
{
    namespace lm = qb::dsp::lanemath;
    using F = lm::Float4;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        F g;
        lm::Wide t, c;
        __builtin_memcpy (&g, gains + i, sizeof (g));
        __builtin_memcpy (&t, expm1 + i, sizeof (t));
        __builtin_memcpy (&c, compensate + i, sizeof (c));
        const lm::Wide trim = __builtin_convertvector(__builtin_convertvector(t + 1.0, F), lm::Wide);
        const F out = __builtin_convertvector(
            __builtin_convertvector(g, lm::Wide) * (1.0 + (trim - 1.0) * (1.0 - c)), F);
        __builtin_memcpy (gains + i, &out, sizeof (out));
    }
    for (; i < count; ++i)
    {
        const double trim = (double) (float) (expm1[i] + 1.0);
        gains[i] = (float) ((double) gains[i] * (1.0 + (trim - 1.0) * (1.0 - compensate[i])));
    }
}

/** The vector passes of styleGainsRamped around the trims' powers of ten: the drives' span, the
    table gains along the drive (when `column` is set) and the trims' exponents (when `trims` is
    set); then the trims applied. Built for the baseline processor and for AVX2 (chosen at load
    time) with the same arithmetic, no fused multiply-add, so both give the same bits. */
struct RampedGains
{
    const float* column;
    const float* drive;
    const double* compensate;
    float* gains;
    double* trims;
    float lift;
    int count;
};

[[gnu::always_inline]] inline void beforePowers (const RampedGains& job) noexcept
{
    const DriveSpan span = spanOf (job.drive, job.count);
    if (job.column != nullptr)
        tableGainsAlongDrive (job.column, job.drive, span, job.gains, job.count);
    if (job.trims != nullptr)
        trimExponents (job.lift, job.drive, span, job.trims, job.count);
}

using RampedPass = void (*) (const RampedGains&) noexcept;

void beforePowersBaseline (const RampedGains& job) noexcept
{
    beforePowers (job);
}

void afterPowersBaseline (const RampedGains& job) noexcept
{
    applyTrims (job.trims, job.compensate, job.gains, job.count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void beforePowersAvx2 (const RampedGains& job) noexcept
{
    beforePowers (job);
}

__attribute__ ((target ("avx2"))) void afterPowersAvx2 (const RampedGains& job) noexcept
{
    applyTrims (job.trims, job.compensate, job.gains, job.count);
}

const RampedPass beforePowersPass = qb::dsp::hasAvx2() ? beforePowersAvx2 : beforePowersBaseline;
const RampedPass afterPowersPass = qb::dsp::hasAvx2() ? afterPowersAvx2 : afterPowersBaseline;
#else
const RampedPass beforePowersPass = beforePowersBaseline;
const RampedPass afterPowersPass = afterPowersBaseline;
#endif
} // namespace

float ColorEngine::Impl::calibration (std::int32_t style, float d, float c) noexcept
{
    if (d == calibrationDrive[style] && c == calibrationCharacter[style])
        return calibrationGain[style];

    if (d != calibrationDrive[style])
        driveTrim[style] = (float) qb::dsp::dbToGain ((double) liftDb (fullLiftDb (style), d));

    calibrationDrive[style] = d;
    calibrationCharacter[style] = c;
    calibrationGain[style] = tableGain (style, d, c);
    return calibrationGain[style];
}

const float* ColorEngine::Impl::calibrationColumn (std::int32_t style, float c) noexcept
{
    // tableGain's interpolation across the character columns, done once for every drive row: the
    // same float operations on the same operands, so a row's value here is bit for bit the
    // `lower` (or `upper`) tableGain forms for that row.
    auto& column = columnGain[style];
    if (c != columnCharacter[style])
    {
        const auto& t = gainCalibration[style];
        const float b = 2.0f * (c + 1.0f);
        const int col = std::min ((int) b, 3);
        const float fb = b - (float) col;
        for (int row = 0; row < 33; ++row)
            column[row] = t[row][col] + (t[row][col + 1] - t[row][col]) * fb;
        columnCharacter[style] = c;
    }
    return column;
}

void ColorEngine::Impl::styleGainsRamped (std::int32_t style, const float* drive, const float* character,
                                          const double* compensate, float* gains, int count,
                                          bool characterConstant, bool compensateConstant) noexcept
{
    // The per-sample path's styleGain for every sample: the table gain times the drive trim
    // (blended out by compensate), the trims' powers of ten in one batch. An array the caller
    // knows to hold one value is equal throughout unless that value is NaN.
    const bool driveHeld = allEqual (drive, count);
    const bool characterHeld = characterConstant ? character[0] == character[0] : allEqual (character, count);
    const bool compensateHeld =
        compensateConstant ? compensate[0] == compensate[0] : allEqual (compensate, count);
    if (driveHeld && characterHeld && compensateHeld)
    {
        const float g = (float) ((double) calibration (style, drive[0], character[0]) *
                                 (1.0 + ((double) driveTrim[style] - 1.0) * (1.0 - compensate[0])));
        std::fill (gains, gains + count, g);
        return;
    }

    // With compensate fully on, 1 + (trim - 1) * (1 - 1) is exactly 1 for every (finite) trim, so
    // the gain is the table gain itself and the trims are not needed.
    const bool trimsWanted = !(compensateHeld && compensate[0] == 1.0);
    const RampedGains job{characterHeld ? calibrationColumn (style, character[0]) : nullptr,
                          drive,
                          compensate,
                          gains,
                          trimsWanted ? rampCoefficients[0] : nullptr,
                          fullLiftDb (style),
                          count};
    beforePowersPass (job);
    if (!characterHeld)
        for (int i = 0; i < count; ++i)
            gains[i] = tableGain (style, drive[i], character[i]);
    if (trimsWanted)
    {
        qb::dsp::vectorExpm1 (job.trims, job.trims, count); // the trims' e^x - 1; the + 1 in the pass after
        afterPowersPass (job);
    }
    calibration (style, drive[count - 1], character[count - 1]); // the cache holds the last sample
}

} // namespace qb::color
