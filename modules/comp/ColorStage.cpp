/*
 * Converts decibel gains to linear factors, applies them to one channel in place and adds
 * saturation that deepens with the size of the gain. With no drive amount the conversion runs in
 * vector chunks and the filter memory stays untouched. Otherwise samples go one by one, because
 * the DC blocker feeds its previous output back. That memory belongs to the caller's stage, and
 * prepare must come before the first driven block: until then the coefficient is zero.
 */
#include "modules/comp/ColorStage.h"

// The 256-bit lanes are only ever inlined into the AVX2 entry point, so the ABI of a 256-bit
// argument without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "foundation/dsp/FastMath.h"
#include "foundation/dsp/FastMathLanes.h"
#include "foundation/dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qb::comp::dsp
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kLog2Of10Over20 = 0.16609640474436813; // log2(10) / 20: dB to a power of two

inline double dbToGain (double db) noexcept
{
    // Exactly 0 dB returns exactly 1, so unity gain leaves a sample unchanged; −100 dB and below,
    // or NaN, gives 0.
    if (db == 0.0)
        return 1.0;
    return db > -100.0 ? qb::dsp::fast::exp2 (db * kLog2Of10Over20) : 0.0;
}

/** dbToGain of `count` values (a multiple of 4), lane by lane with the same bits. */
template<typename V>
[[gnu::always_inline]] inline void gainLanes (const double* db, double* gains, int count) noexcept
{
    using Bits = qb::dsp::lanemath::BitsOf<V>;
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    for (int i = 0; i < count; i += width)
    {
        V d;
        std::memcpy (&d, db + i, sizeof d);
        const V e = qb::dsp::fast::lanes::exp2 (d * kLog2Of10Over20);
        const Bits audible = d > -100.0, unity = d == 0.0;
        // Comparisons yield all-ones or all-zero lanes: unity lanes take the bits of 1.0, other
        // audible lanes keep the exponential, and the rest become 0.0.
        const V g = (V) (((Bits) (V{} + 1.0) & unity) | ((Bits) e & audible & ~unity));
        std::memcpy (gains + i, &g, sizeof g);
    }
}

void gainsBaseline (const double* db, double* gains, int count) noexcept
{
    gainLanes<qb::dsp::lanemath::Lane> (db, gains, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx2"))) void gainsAvx2 (const double* db, double* gains, int count) noexcept
{
    gainLanes<qb::dsp::lanemath::Wide> (db, gains, count);
}
using Gains = void (*) (const double*, double*, int) noexcept;
const Gains dbToGains = qb::dsp::hasAvx2() ? gainsAvx2 : gainsBaseline;
#else
const auto dbToGains = gainsBaseline;
#endif

/** The gain in dB at oversampled sample k: the host sample's, or linearly interpolated between
    host samples when oversampled. */
inline double gainDbAt (const float* gainDb, int numHostSamples, int factor, double invFactor, int k) noexcept
{
    if (factor <= 1)
        return (double) gainDb[std::min (k, numHostSamples - 1)];
    // At factor 4, sample 6 gives q = 1.5, halfway between host gains 1 and 2. Past the last host
    // gain both indices coincide, so that gain is held.
    const double q = (double) k * invFactor;
    const int i0 = std::min ((int) q, numHostSamples - 1);
    const int i1 = i0 + 1 < numHostSamples ? i0 + 1 : i0;
    return (double) gainDb[i0] + ((double) gainDb[i1] - (double) gainDb[i0]) * (q - (double) i0);
}
} // namespace

void ColorStage::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    dcCoeff = std::exp (-10.0 * kPi / sampleRate); // one-pole high-pass at 5 Hz
    reset();
}

namespace color_detail
{
const float kCompGainTable[5][5] = {
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1.0010159f, 0.951888f, 0.90760756f, 0.86753154f, 0.83112526f},
    {1.0020955f, 0.84814215f, 0.73633033f, 0.6516811f, 0.5855583f},
    {1.0032718f, 0.72008514f, 0.56387186f, 0.46541083f, 0.39804748f},
    {1.0045785f, 0.59777224f, 0.42870805f, 0.33689654f, 0.27974585f},
};

float compensation (float a, float character) noexcept
{
    // Maps −1..1 onto columns 0..4. Capping the index at 3 keeps j0 + 1 inside the table, and
    // character 1 still reaches the last column with fc = 1. For a = 0.5 and character 0 the
    // result is row 2, column 2: 0.736.
    const float p = 2.0f * (character + 1.0f);
    const int j0 = std::clamp ((int) std::floor (p), 0, 3);
    const float fc = p - (float) j0;
    const float r = 4.0f * a;
    const int r0 = std::clamp ((int) std::floor (r), 0, 3);
    const float fr = r - (float) r0;

    const auto row = [&] (int ri)
    { return kCompGainTable[ri][j0] + (kCompGainTable[ri][j0 + 1] - kCompGainTable[ri][j0]) * fc; };
    const float lo = row (r0);
    const float hi = row (r0 + 1);
    return lo + (hi - lo) * fr;
}
} // namespace color_detail

double applyGainAndColor (float* data, int numSamples, const float* gainDb, int numHostSamples, int factor,
                          float amount, float character, ColorStage& stage) noexcept
{
    if (numSamples < 1 || numHostSamples < 1)
        return 0.0;

    const double cm = 0.5 * ((double) character + 1.0);
    const bool anyDrive = amount > 0.0f;
    const double invFactor = factor > 1 ? 1.0 / (double) factor : 1.0;
    double sumSquares = 0.0;

    if (!anyDrive)
    {
        // Gain only (no saturation, nothing added): the conversions to gains in vector passes.
        constexpr int kChunk = 256;
        double db[kChunk], gains[kChunk];
        for (int start = 0; start < numSamples; start += kChunk)
        {
            const int n = std::min (kChunk, numSamples - start);
            // Rounds up to whole groups of four, so 5 becomes 8; a chunk of 256 is already a
            // multiple, so the buffers never overflow.
            const int padded = (n + 3) & ~3;
            for (int k = 0; k < n; ++k)
                db[k] = gainDbAt (gainDb, numHostSamples, factor, invFactor, start + k);
            std::fill (db + n, db + padded, 0.0);
            dbToGains (db, gains, padded);
            for (int k = 0; k < n; ++k)
                data[start + k] = (float) (gains[k] * (double) data[start + k]);
        }
        return 0.0;
    }

    for (int k = 0; k < numSamples; ++k)
    {
        const double g = gainDbAt (gainDb, numHostSamples, factor, invFactor, k);

        const double y0 = dbToGain (g) * (double) data[k];
        // Drive reaches its full amount at 6 dB of gain in either direction: −3 dB with amount 0.8
        // gives 0.4.
        const double a = anyDrive ? std::min (std::abs (g) / 6.0, 1.0) * (double) amount : 0.0;

        if (a <= 0.0)
        {
            data[k] = (float) y0;
            continue;
        }

        const double d = 1.0 + 3.0 * a;
        // Dividing by tanh (d) keeps an input of 1 at 1 in the symmetric part. The squared term
        // bends both polarities the same way, which creates the offset the DC blocker removes.
        const double u = cm * std::tanh (d * y0) / std::tanh (d) + (1.0 - cm) * (y0 + 0.5 * d * y0 * y0);
        const double sat = std::tanh (u);
        const double comp = (double) color_detail::compensation ((float) a, character);
        const double v = (a * sat + (1.0 - a) * y0) * comp;

        // A constant v makes the difference zero, leaving the old output to decay by dcCoeff each
        // sample.
        const double out = (v - stage.lastInput) + stage.dcCoeff * stage.lastOutput;
        stage.lastInput = v;
        stage.lastOutput = out;

        data[k] = (float) out;
        // Measured against the clean gained sample after compensation and DC blocking, so their
        // changes count too.
        const double added = out - y0;
        sumSquares += added * added;
    }
    return sumSquares;
}

} // namespace qb::comp::dsp
