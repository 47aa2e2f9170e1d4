#include "modules/image/ImageEngine.h"

#include "foundation/dsp/Finite.h"
#include "foundation/dsp/LaneMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qb::image
{
namespace
{
constexpr float kSampleLimit = 1.0e6f;
constexpr float kCorrelationLimit = 4.0f;
constexpr double kStateFloor = 1.0e-20;
constexpr float kSumFloor = 1.0e-20f;
constexpr double kMonoOffHz = 20.05;

double flushed (double x) noexcept
{
    return std::abs (x) < kStateFloor ? 0.0 : x;
}

} // namespace

ImageEngine::ImageEngine() noexcept
{
    const auto smoothing = std::exp (-1.0 / 960.0);
    width = {1.0, 1.0, smoothing};
    mono = {120.0, 120.0, smoothing};
    balance = {0.0, 0.0, smoothing};
    correlationCoefficient = std::exp (-1.0f / 14400.0f);
    design (120.0f);
}

void ImageEngine::prepare (double rate) noexcept
{
    sampleRate = std::max (static_cast<float> (rate), 8000.0f);
    const auto smoothing = std::exp (-1.0 / (0.02 * (double) sampleRate));
    width.coefficient = mono.coefficient = balance.coefficient = smoothing;
    rampStep = 1.0f / std::max (0.01f * sampleRate, 1.0f);
    correlationCoefficient = std::exp (-1.0f / (0.3f * sampleRate));

    design (designedHz);
    stage1Ic1 = stage1Ic2 = stage2Ic1 = stage2Ic2 = 0.0;
    monoOffRamp = monoOff ? 1.0f : 0.0f;

    sumLL = sumRR = kSumFloor;
    sumLR = 0.0f;
    correlationValue.store (0.0f, std::memory_order_relaxed);
}

void ImageEngine::design (float frequencyHz) noexcept
{
    const auto fs = (double) sampleRate;
    const auto f = frequencyHz < 1.0f ? 1.0 : std::min ((double) frequencyHz, 0.45 * fs);
    const auto g = std::tan (juce::MathConstants<double>::pi * f / fs);
    a1 = 1.0 / (1.0 + g * (g + juce::MathConstants<double>::sqrt2));
    a2 = g * a1;
    a3 = g * a2;
    designedHz = frequencyHz;

    // t = x - ic2, p = a1 ic1 + a2 t, q = ic2 + a2 ic1 + a3 t, ic1' = 2p - ic1, ic2' = 2q - ic2 and
    // hp = x - sqrt2 p - q, multiplied out.
    u11 = 2.0 * a1 - 1.0;
    u12 = -2.0 * a2;
    v1 = 2.0 * a2;
    u21 = 2.0 * a2;
    u22 = 1.0 - 2.0 * a3;
    v2 = 2.0 * a3;
    h1 = juce::MathConstants<double>::sqrt2 * a1 + a2;
}

bool ImageEngine::acceptWidth (float value, double& out) const noexcept
{
    const auto w = value < 0.0f ? 0.0f : std::min (value, 2.0f);
    if (!std::isfinite (w))
        return false;
    out = w;
    return true;
}

bool ImageEngine::acceptMono (float value, double& out) const noexcept
{
    if (!std::isfinite (value))
        return false;
    out = value < 20.0f ? 20.0f : std::min (value, 500.0f);
    return true;
}

bool ImageEngine::acceptBalance (float value, double& out) const noexcept
{
    const auto b = std::max (value, -1.0f);
    if (!std::isfinite (b))
        return false;
    out = b;
    return true;
}

void ImageEngine::setTargets (float w, float m, float b) noexcept
{
    acceptWidth (w, width.target);
    acceptMono (m, mono.target);
    acceptBalance (b, balance.target);
    monoOff = mono.target <= kMonoOffHz;
}

void ImageEngine::snapTo (float w, float m, float b) noexcept
{
    if (acceptWidth (w, width.target))
        width.current = width.target;
    if (acceptMono (m, mono.target))
        mono.current = mono.target;
    if (acceptBalance (b, balance.target))
        balance.current = balance.target;

    design (static_cast<float> (mono.current));
    monoOff = mono.target <= kMonoOffHz;
    monoOffRamp = monoOff ? 1.0f : 0.0f;
}

namespace
{
/** Everything the per-sample path reads and writes, held in locals for the length of a call so
    the compiler keeps it in registers (the output buffers could otherwise alias the members). */
struct SideFilter
{
    double a1, h1, u11, u12, u21, u22, v1, v2;
    double s1Ic1, s1Ic2, s2Ic1, s2Ic2;

    /** Both high-pass stages on one side sample; returns the second stage's output. */
    forcedinline double run (double x) noexcept
    {
        const auto hp1 = a1 * (x - s1Ic2) - h1 * s1Ic1;
        const auto next11 = u11 * s1Ic1 + u12 * s1Ic2 + v1 * x;
        s1Ic2 = u21 * s1Ic1 + u22 * s1Ic2 + v2 * x;
        s1Ic1 = next11;

        const auto hp2 = a1 * (hp1 - s2Ic2) - h1 * s2Ic1;
        const auto next21 = u11 * s2Ic1 + u12 * s2Ic2 + v1 * hp1;
        s2Ic2 = u21 * s2Ic1 + u22 * s2Ic2 + v2 * hp1;
        s2Ic1 = next21;
        return hp2;
    }
};

/** The three running averages (left^2, right^2, left * right) in the lanes of one register. */
struct CorrelationSums
{
    dsp::lanemath::Float4 sums;
    float c;

    forcedinline void add (float l, float r) noexcept
    {
        const dsp::lanemath::Float4 first{l, r, l, 0.0f};
        const dsp::lanemath::Float4 second{l, r, r, 0.0f};
        sums = c * sums + (1.0f - c) * first * second;
    }
};

/** Replaces non-finite samples by 0 and clamps the rest, in place (a loop the compiler can
    vectorise, kept apart from the recursive per-sample work). */
void sanitiseInPlace (float* data, int n, float limit) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto x = data[i];
        const auto finite = std::abs (x) <= std::numeric_limits<float>::max();
        data[i] = finite ? std::min (std::max (x, -limit), limit) : 0.0f;
    }
}

/** Where the mono-off crossfade stands: known for a whole call when nothing glides. */
enum class SideMode
{
    anyRamp,
    filtered,
    full
};

/** One sanitised sample through width, mono range and balance; `ramp` is the mono-off
    crossfade position. */
template<bool followCorrelation, SideMode mode = SideMode::anyRamp>
forcedinline void processSample (float& left, float& right, float gain, float bal, float ramp,
                                 SideFilter& filter, CorrelationSums& sums) noexcept
{
    if constexpr (mode == SideMode::filtered)
        ramp = 0.0f;
    else if constexpr (mode == SideMode::full)
        ramp = 1.0f;

    const auto l = left;
    const auto r = right;
    const auto side = ((double) l - (double) r) * 0.5;
    const auto mid = ((double) l + (double) r) * 0.5;

    // Both stages run every sample so switching the mono range never starts a cold filter. The
    // filter input is the side rounded to single precision: the float difference is that rounding
    // of the exact difference, and halving is exact.
    const auto hp2 = filter.run ((double) ((l - r) * 0.5f));

    double usedSide = side;
    if (ramp < 1.0f)
    {
        const auto filtered = (double) static_cast<float> (hp2);
        usedSide = ramp <= 0.0f ? filtered : filtered + (double) ramp * (side - filtered);
    }

    double outL = l, outR = r;
    if (!(ramp >= 1.0f && gain == 1.0f))
    {
        outL = mid + (double) gain * usedSide;
        outR = mid - (double) gain * usedSide;
    }

    if (bal > 0.0f)
        outL *= (double) (1.0f - bal);
    else
        outR *= (double) (1.0f + bal);

    // Sanitised inputs keep every result finite, so only the clamps are left to apply.
    const auto yl = std::min (std::max (static_cast<float> (outL), -kSampleLimit), kSampleLimit);
    const auto yr = std::min (std::max (static_cast<float> (outR), -kSampleLimit), kSampleLimit);
    left = yl;
    right = yr;

    if constexpr (followCorrelation)
        sums.add (std::min (std::max (yl, -kCorrelationLimit), kCorrelationLimit),
                  std::min (std::max (yr, -kCorrelationLimit), kCorrelationLimit));
}
} // namespace

template<bool followCorrelation>
void ImageEngine::run (float* left, float* right, int n) noexcept
{
    const auto ramp = monoOff ? 1.0f : 0.0f;
    const auto settled = width.current == width.target && mono.current == mono.target &&
                         balance.current == balance.target && monoOffRamp == ramp;

    if (settled && std::abs (static_cast<float> (mono.current) - designedHz) > 0.1f)
        design (static_cast<float> (mono.current));

    sanitiseInPlace (left, n, kSampleLimit);
    sanitiseInPlace (right, n, kSampleLimit);

    SideFilter filter{a1, h1, u11, u12, u21, u22, v1, v2, stage1Ic1, stage1Ic2, stage2Ic1, stage2Ic2};
    CorrelationSums sums{{sumLL, sumRR, sumLR, 0.0f}, correlationCoefficient};

    if (settled)
    {
        // Nothing glides: the per-sample steps reduce to constants, checked once above.
        const auto gain = static_cast<float> (width.current);
        const auto bal = static_cast<float> (balance.current);
        if (monoOffRamp <= 0.0f)
            for (int i = 0; i < n; ++i)
                processSample<followCorrelation, SideMode::filtered> (left[i], right[i], gain, bal, 0.0f,
                                                                      filter, sums);
        else if (monoOffRamp >= 1.0f)
            for (int i = 0; i < n; ++i)
                processSample<followCorrelation, SideMode::full> (left[i], right[i], gain, bal, 1.0f, filter,
                                                                  sums);
        else
            for (int i = 0; i < n; ++i)
                processSample<followCorrelation> (left[i], right[i], gain, bal, monoOffRamp, filter, sums);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const auto w = width.next();
            const auto m = static_cast<float> (mono.next());
            const auto bal = static_cast<float> (balance.next());

            if (std::abs (m - designedHz) > 0.1f)
            {
                design (m);
                filter.a1 = a1;
                filter.h1 = h1;
                filter.u11 = u11;
                filter.u12 = u12;
                filter.u21 = u21;
                filter.u22 = u22;
                filter.v1 = v1;
                filter.v2 = v2;
            }

            if (monoOffRamp < ramp)
                monoOffRamp = std::min (monoOffRamp + rampStep, ramp);
            else if (monoOffRamp > ramp)
                monoOffRamp = std::max (monoOffRamp - rampStep, ramp);

            processSample<followCorrelation> (left[i], right[i], static_cast<float> (w), bal, monoOffRamp,
                                              filter, sums);
        }
    }

    // Decayed filter states are cleared once a block (tiny values only cost time, never sound).
    stage1Ic1 = flushed (filter.s1Ic1);
    stage1Ic2 = flushed (filter.s1Ic2);
    stage2Ic1 = flushed (filter.s2Ic1);
    stage2Ic2 = flushed (filter.s2Ic2);

    if constexpr (followCorrelation)
    {
        sumLL = sums.sums[0];
        sumRR = sums.sums[1];
        sumLR = sums.sums[2];
        updateCorrelation();
    }
}

template void ImageEngine::run<true> (float*, float*, int) noexcept;
template void ImageEngine::run<false> (float*, float*, int) noexcept;

void ImageEngine::measure (const float* left, const float* right, int n) noexcept
{
    if (left == nullptr || right == nullptr || n < 1)
        return;

    for (int i = 0; i < n; ++i)
        accumulate (qb::dsp::clampedFiniteOrZero (left[i], kCorrelationLimit),
                    qb::dsp::clampedFiniteOrZero (right[i], kCorrelationLimit));

    updateCorrelation();
}

void ImageEngine::accumulate (float l, float r) noexcept
{
    const auto c = correlationCoefficient;
    sumLL = c * sumLL + (1.0f - c) * l * l;
    sumRR = c * sumRR + (1.0f - c) * r * r;
    sumLR = c * sumLR + (1.0f - c) * l * r;
}

void ImageEngine::updateCorrelation() noexcept
{
    if (!(std::isfinite (sumLL) && std::isfinite (sumRR) && std::isfinite (sumLR)))
    {
        sumLL = sumRR = kSumFloor;
        sumLR = 0.0f;
        correlationValue.store (0.0f, std::memory_order_relaxed);
        return;
    }

    const auto value =
        sumLR / (std::sqrt (std::max (sumLL, kSumFloor)) * std::sqrt (std::max (sumRR, kSumFloor)));
    correlationValue.store (std::clamp (value, -1.0f, 1.0f), std::memory_order_relaxed);
}

} // namespace qb::image
