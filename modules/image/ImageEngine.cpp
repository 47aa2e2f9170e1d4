#include "modules/image/ImageEngine.h"

#include <algorithm>
#include <cmath>

namespace qb::image
{
namespace
{
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kPi = 3.141592653589793;
constexpr float kSampleLimit = 1.0e6f;
constexpr float kCorrelationLimit = 4.0f;
constexpr double kStateFloor = 1.0e-20;
constexpr float kSumFloor = 1.0e-20f;
constexpr double kMonoOffHz = 20.05;

float sanitise (float x, float limit) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -limit, limit) : 0.0f;
}

double flushed (double x) noexcept
{
    return std::abs (x) < kStateFloor ? 0.0 : x;
}

/** One trapezoidal state-variable high-pass stage (k = sqrt 2); returns the high-pass output. */
double highPass (double x, double a1, double a2, double a3, double& ic1, double& ic2) noexcept
{
    const auto t = x - ic2;
    const auto p = a1 * ic1 + a2 * t;
    const auto q = ic2 + a2 * ic1 + a3 * t;
    ic1 = flushed (2.0 * p - ic1);
    ic2 = flushed (2.0 * q - ic2);
    return x - kSqrt2 * p - q;
}
} // namespace

double ImageEngine::Smoother::next() noexcept
{
    current = target + (current - target) * coefficient;
    if (std::abs (current - target) <= std::max (std::abs (target), 1.0) * 1.0e-6)
        current = target;
    return current;
}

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
    const auto g = std::tan (kPi * f / fs);
    a1 = 1.0 / (1.0 + g * (g + kSqrt2));
    a2 = g * a1;
    a3 = g * a2;
    designedHz = frequencyHz;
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

template<bool followCorrelation>
void ImageEngine::run (float* left, float* right, int n) noexcept
{
    const auto ramp = monoOff ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto w = width.next();
        const auto m = static_cast<float> (mono.next());
        const auto bal = static_cast<float> (balance.next());

        if (std::abs (m - designedHz) > 0.1f)
            design (m);

        if (monoOffRamp < ramp)
            monoOffRamp = std::min (monoOffRamp + rampStep, ramp);
        else if (monoOffRamp > ramp)
            monoOffRamp = std::max (monoOffRamp - rampStep, ramp);

        const auto l = sanitise (left[i], kSampleLimit);
        const auto r = sanitise (right[i], kSampleLimit);
        const auto side = ((double) l - (double) r) * 0.5;
        const auto mid = ((double) l + (double) r) * 0.5;

        // Both stages run every sample so switching the mono range never starts a cold filter.
        const auto stage1 = highPass ((double) static_cast<float> (side), a1, a2, a3, stage1Ic1, stage1Ic2);
        const auto stage2 = highPass (stage1, a1, a2, a3, stage2Ic1, stage2Ic2);

        double usedSide = side;
        if (monoOffRamp < 1.0f)
        {
            const auto filtered = (double) static_cast<float> (stage2);
            usedSide = monoOffRamp <= 0.0f ? filtered : filtered + (double) monoOffRamp * (side - filtered);
        }

        const auto gain = static_cast<float> (w);
        double outL = l, outR = r;
        if (!(monoOffRamp >= 1.0f && gain == 1.0f))
        {
            outL = mid + (double) gain * usedSide;
            outR = mid - (double) gain * usedSide;
        }

        if (bal > 0.0f)
            outL *= (double) (1.0f - bal);
        else
            outR *= (double) (1.0f + bal);

        const auto yl = sanitise (static_cast<float> (outL), kSampleLimit);
        const auto yr = sanitise (static_cast<float> (outR), kSampleLimit);
        left[i] = yl;
        right[i] = yr;

        if constexpr (followCorrelation)
            accumulate (std::clamp (yl, -kCorrelationLimit, kCorrelationLimit),
                        std::clamp (yr, -kCorrelationLimit, kCorrelationLimit));
    }

    if constexpr (followCorrelation)
        updateCorrelation();
}

template void ImageEngine::run<true> (float*, float*, int) noexcept;
template void ImageEngine::run<false> (float*, float*, int) noexcept;

void ImageEngine::measure (const float* left, const float* right, int n) noexcept
{
    if (left == nullptr || right == nullptr || n < 1)
        return;

    for (int i = 0; i < n; ++i)
        accumulate (sanitise (left[i], kCorrelationLimit), sanitise (right[i], kCorrelationLimit));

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
