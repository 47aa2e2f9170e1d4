/*
 * Computes the squared gain, at frequency f and sample rate fs, of the two K-weighting stages: a
 * high shelf and a high-pass. Each method rebuilds its biquad for the given rate on every call and
 * evaluates it through biquadMagSq.
 */
#include "modules/eq/KWeighting.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>

namespace qb::analysis
{
namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;

double biquadMagSq (double b0, double b1, double b2, double a0, double a1, double a2, double f, double fs)
{
    const double w = 2.0 * kPi * f / fs;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    // std::norm is the squared magnitude, so decibels are 10 * log10 of the result.
    return std::norm ((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
}
} // namespace

double KWeighting::shelfMagSq (double f, double fs) noexcept
{
    constexpr double f0 = 1681.974450955533, Q = 0.7071752369554196, A = 1.2589140960090346;
    const double w0 = 2.0 * kPi * f0 / fs;
    const double alpha = std::sin (w0) / (2.0 * Q);
    const double c = std::cos (w0), k = 2.0 * std::sqrt (A) * alpha;
    // A squared is the shelf's linear gain at the top, so the result rises from 1 at DC to about
    // 2.51 (4 dB) at Nyquist.
    return biquadMagSq (A * ((A + 1) + (A - 1) * c + k), -2.0 * A * ((A - 1) + (A + 1) * c),
                        A * ((A + 1) + (A - 1) * c - k), (A + 1) - (A - 1) * c + k,
                        2.0 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - k, f, fs);
}

double KWeighting::hpMagSq (double f, double fs) noexcept
{
    constexpr double f0 = 38.13547087602444, Q = 0.5003270373238773;
    const double w0 = 2.0 * kPi * f0 / fs;
    const double alpha = std::sin (w0) / (2.0 * Q);
    const double c = std::cos (w0);
    // The numerator sums to 0 at f = 0, so a logarithm of the result needs a floor.
    return biquadMagSq ((1 + c) / 2.0, -(1 + c), (1 + c) / 2.0, 1 + alpha, -2.0 * c, 1 - alpha, f, fs);
}

} // namespace qb::analysis
