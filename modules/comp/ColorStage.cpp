#include "modules/comp/ColorStage.h"

#include "foundation/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace qb::comp::dsp
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kLog2Of10Over20 = 0.16609640474436813; // log2(10) / 20: dB to a power of two

inline double dbToGain (double db) noexcept
{
    if (db == 0.0)
        return 1.0;
    return db > -100.0 ? qb::dsp::fast::exp2 (db * kLog2Of10Over20) : 0.0;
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

    for (int k = 0; k < numSamples; ++k)
    {
        double g;
        if (factor <= 1)
        {
            g = (double) gainDb[std::min (k, numHostSamples - 1)];
        }
        else
        {
            // Linear interpolation of the dB gain between host-rate samples.
            const double q = (double) k * invFactor;
            const int i0 = std::min ((int) q, numHostSamples - 1);
            const int i1 = i0 + 1 < numHostSamples ? i0 + 1 : i0;
            g = (double) gainDb[i0] + ((double) gainDb[i1] - (double) gainDb[i0]) * (q - (double) i0);
        }

        const double y0 = dbToGain (g) * (double) data[k];
        const double a = anyDrive ? std::min (std::abs (g) / 6.0, 1.0) * (double) amount : 0.0;

        if (a <= 0.0)
        {
            data[k] = (float) y0;
            continue;
        }

        const double d = 1.0 + 3.0 * a;
        const double u = cm * std::tanh (d * y0) / std::tanh (d) + (1.0 - cm) * (y0 + 0.5 * d * y0 * y0);
        const double sat = std::tanh (u);
        const double comp = (double) color_detail::compensation ((float) a, character);
        const double v = (a * sat + (1.0 - a) * y0) * comp;

        const double out = (v - stage.lastInput) + stage.dcCoeff * stage.lastOutput;
        stage.lastInput = v;
        stage.lastOutput = out;

        data[k] = (float) out;
        const double added = out - y0;
        sumSquares += added * added;
    }
    return sumSquares;
}

} // namespace qb::comp::dsp
