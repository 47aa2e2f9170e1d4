/*
 * Generates repeatable test signals and measures processed ones: level, peak position, jumps
 * between samples and gain at one frequency. The generators return mono vectors, which fill copies
 * to every channel of a buffer and processInBlocks feeds to a processor. Random parts depend only
 * on the seed passed in. The vector overloads of the measurements forward to the pointer versions,
 * and gainToDb turns linear levels into decibels.
 */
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
    // Radians per sample: 1000 Hz at 48000 Hz is a cycle of 48 samples, starting at zero and
    // peaking at sample 12.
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
    // amplitude must not be negative, because the distribution needs its lower bound at or below
    // its upper one.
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
    // An empty range gives minus infinity instead of dividing by zero. Samples 0.6 and 0.8 give
    // sqrt (1.0 / 2), about 0.707, before conversion.
    return n > 0 ? gainToDb (std::sqrt (sum / n)) : -std::numeric_limits<double>::infinity();
}

double rmsDb (const std::vector<float>& data, int start)
{
    return rmsDb (data.data(), (int) data.size(), start);
}

int peakIndex (const float* data, int numSamples)
{
    // Stays -1 for an empty or silent signal. The strict comparison below keeps the first of equal
    // peaks: 0, -0.5, 0.5 gives index 1.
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

// peakDb, peakIndex and largestStep pass over NaN samples, because comparisons with NaN are false;
// this check reports them.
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
    // Using both sine and cosine makes the magnitude independent of phase, so a delayed output
    // measures the same. The sums are not divided by length, so both signals must be equally long.
    // Whole cycles after skip let an offset and harmonics cancel: 4800 samples of 1000 Hz at 48000
    // Hz hold 100.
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
    // At least one sample, so the modulo below cannot divide by zero; 0.5 s at 48000 Hz gives
    // 24000.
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

std::vector<float> sibilantSpeech (double seconds, double sampleRate, std::uint32_t seed)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    const auto n = (size_t) std::max (seconds * sampleRate, 0.0);
    std::vector<float> out (n, 0.0f);

    // Voiced: harmonics of a slowly gliding fundamental, weighted by two resonances (~500 Hz and
    // ~1.5 kHz), under a raised-cosine envelope of 0.18 s every 0.25 s.
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto f0 = 130.0 + 12.0 * std::sin (2.0 * pi * 0.7 * t);
        // Summing increments keeps the phase continuous while f0 moves between 118 and 142 Hz. It
        // comes before the gap test, so the phase also runs on through the silent 0.07 s.
        phase += 2.0 * pi * f0 / sampleRate;
        const auto inSyllable = std::fmod (t, 0.25);
        if (inSyllable >= 0.18)
            continue;
        double v = 0.0;
        for (int k = 1; k <= 24; ++k)
        {
            const auto f = f0 * k;
            const auto weight = std::exp (-std::pow ((f - 500.0) / 250.0, 2.0)) +
                                0.6 * std::exp (-std::pow ((f - 1500.0) / 400.0, 2.0)) + 0.04;
            v += weight * std::sin (phase * k) / k;
        }
        // The envelope is 0 at both ends of the syllable and 1 at 0.09 s, so syllables start and
        // stop without a click.
        out[i] = (float) (0.22 * v * 0.5 * (1.0 - std::cos (2.0 * pi * inSyllable / 0.18)));
    }

    // Sibilants: band-passed noise at 0.1 s and 0.6 s into each second.
    juce::Random random ((juce::int64) seed);
    juce::IIRFilter first, second;
    first.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, 7000.0, 2.0));
    second.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, 7000.0, 2.0));
    for (size_t i = 0; i < n; ++i)
    {
        const auto t = (double) i / sampleRate;
        // Time since the burst began, negative before it: at 0.65 s it is 0.05, near the top of
        // the 0.11 s half-sine below.
        const auto inSecond = std::fmod (t, 0.5) - 0.1;
        auto x = (float) (random.nextDouble() * 2.0 - 1.0);
        // The filters also run between bursts, so they have settled before one opens.
        x = second.processSingleSampleRaw (first.processSingleSampleRaw (x));
        if (inSecond >= 0.0 && inSecond < 0.11)
            out[i] += (float) (0.55 * x * std::sin (pi * inSecond / 0.11));
    }
    return out;
}

void processInBlocks (juce::AudioProcessor& processor, int channels, const std::vector<float>& signal,
                      int blockSize)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // blockSize must be positive, as it is the loop's step; 1300 samples at 512 run as 512, 512
    // and 276.
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min<size_t> ((size_t) blockSize, signal.size() - start);
        // Only the last block can be shorter. The final argument reuses the allocation, and old
        // contents may go because each channel is overwritten next.
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            std::copy_n (signal.data() + start, n, buffer.getWritePointer (c));
        processor.processBlock (buffer, midi);
    }
}

} // namespace qb::test
