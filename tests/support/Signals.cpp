#include "tests/support/Signals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace qb::test
{
std::vector<float> sine (double frequencyHz, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out ((size_t) std::max (0, numSamples));
    const double w = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) (amplitude * std::sin (w * (double) i));
    return out;
}

std::vector<float> impulse (int numSamples, int position, float height)
{
    std::vector<float> out ((size_t) std::max (0, numSamples), 0.0f);
    if (position >= 0 && position < numSamples)
        out[(size_t) position] = height;
    return out;
}

std::vector<float> noise (int numSamples, std::uint32_t seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out ((size_t) std::max (0, numSamples));
    for (auto& s : out)
        s = dist (rng);
    return out;
}

void fill (juce::AudioBuffer<float>& buffer, const std::vector<float>& signal)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            d[i] = i < (int) signal.size() ? signal[(size_t) i] : 0.0f;
    }
}

double peakDb (const float* data, int numSamples, int start)
{
    double peak = 0.0;
    for (int i = std::max (0, start); i < numSamples; ++i)
        peak = std::max (peak, (double) std::abs (data[i]));
    return gainToDb (peak);
}

double peakDb (const std::vector<float>& data, int start)
{
    return peakDb (data.data(), (int) data.size(), start);
}

double rmsDb (const float* data, int numSamples, int start)
{
    double sum = 0.0;
    int n = 0;
    for (int i = std::max (0, start); i < numSamples; ++i, ++n)
        sum += (double) data[i] * (double) data[i];
    return n > 0 ? gainToDb (std::sqrt (sum / n)) : -std::numeric_limits<double>::infinity();
}

double rmsDb (const std::vector<float>& data, int start)
{
    return rmsDb (data.data(), (int) data.size(), start);
}

int peakIndex (const float* data, int numSamples)
{
    int best = -1;
    float bestMag = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (data[i]) > bestMag)
        {
            bestMag = std::abs (data[i]);
            best = i;
        }
    return best;
}

int peakIndex (const std::vector<float>& data)
{
    return peakIndex (data.data(), (int) data.size());
}

double largestStep (const float* data, int numSamples)
{
    double step = 0.0;
    for (int i = 1; i < numSamples; ++i)
        step = std::max (step, (double) std::abs (data[i] - data[i - 1]));
    return step;
}

bool allFinite (const float* data, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (!std::isfinite (data[i]))
            return false;
    return true;
}

double sineGainDb (const std::vector<float>& in, const std::vector<float>& out, double frequencyHz,
                   double sampleRate, int skip)
{
    // Project both signals on sin/cos at the test frequency; ratio of magnitudes.
    const double w = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;
    auto magnitude = [&] (const std::vector<float>& x)
    {
        double s = 0.0, c = 0.0;
        for (size_t i = (size_t) std::max (0, skip); i < x.size(); ++i)
        {
            s += x[i] * std::sin (w * (double) i);
            c += x[i] * std::cos (w * (double) i);
        }
        return std::sqrt (s * s + c * c);
    };
    return gainToDb (magnitude (out) / magnitude (in));
}
std::vector<float> kickBursts (double seconds, double sampleRate, double periodSeconds, std::uint32_t seed)
{
    std::vector<float> out ((size_t) std::max (seconds * sampleRate, 0.0));
    juce::Random random ((juce::int64) seed);
    const auto period = std::max ((size_t) (periodSeconds * sampleRate), (size_t) 1);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double) (i % period) / sampleRate;
        const auto body = std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t) * std::exp (-t / 0.09);
        const auto click = (random.nextDouble() * 2.0 - 1.0) * std::exp (-t / 0.012);
        out[i] = (float) (0.75 * body + 0.3 * click);
    }
    return out;
}

} // namespace qb::test
