#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace qb::test
{
/** Sine of the given frequency (Hz) and linear amplitude, starting at phase 0. */
std::vector<float> sine (double frequencyHz, double sampleRate, int numSamples, float amplitude = 1.0f);

/** Unit impulse at `position`, zeros elsewhere. */
std::vector<float> impulse (int numSamples, int position = 0, float height = 1.0f);

/** Uniform white noise in [-amplitude, amplitude] from a fixed seed (repeatable). */
std::vector<float> noise (int numSamples, std::uint32_t seed, float amplitude = 1.0f);

/** Drum-like bursts for editor galleries and benchmarks: every `periodSeconds` a kick, a 70 Hz thump
    decaying with 90 ms and a noisy 12 ms click, peaking near −2 dBFS; seeded noise (repeatable). */
std::vector<float> kickBursts (double seconds, double sampleRate, double periodSeconds = 0.375,
                               std::uint32_t seed = 29);

/** Speech-like material for the De-Ess editor's gallery and benchmark: voiced syllables (a buzz
    near 130 Hz shaped by two vowel-like resonances, four syllables a second, peaks near −8 dBFS)
    and sibilants (noise band-passed around 7 kHz, 6–8 kHz, 110 ms, two each second, peaks near
    −10 dBFS; the De-Ess's Voice detection, which weighs them against the voiced band, reduces
    them from a threshold of about −50 dB down); seeded noise (repeatable). */
std::vector<float> sibilantSpeech (double seconds, double sampleRate, std::uint32_t seed = 31);

/** Fills every channel of a buffer with the same signal (signal shorter than the buffer: zeros after). */
void fill (juce::AudioBuffer<float>& buffer, const std::vector<float>& signal);

/** Runs `signal` through `processor` on `channels` channels (the same samples on each) in blocks
    of at most `blockSize` samples, the last one shorter. */
void processInBlocks (juce::AudioProcessor& processor, int channels, const std::vector<float>& signal,
                      int blockSize = 512);

/** Largest |sample| in dBFS (−inf for silence); optionally from `start` onward. */
double peakDb (const float* data, int numSamples, int start = 0);
double peakDb (const std::vector<float>& data, int start = 0);

/** RMS level in dBFS from `start` onward (−inf for silence). */
double rmsDb (const float* data, int numSamples, int start = 0);
double rmsDb (const std::vector<float>& data, int start = 0);

/** Index of the sample with the largest magnitude (the delay of an impulse); −1 for silence. */
int peakIndex (const float* data, int numSamples);
int peakIndex (const std::vector<float>& data);

/** Largest sample-to-sample step |x[n] - x[n-1]| (a click detector). */
double largestStep (const float* data, int numSamples);

/** True when every sample is finite. */
bool allFinite (const float* data, int numSamples);

/** Gain in dB of a sine at `frequencyHz` between input and output, measured by correlation
    after `skip` samples (robust to phase shifts). */
double sineGainDb (const std::vector<float>& in, const std::vector<float>& out, double frequencyHz,
                   double sampleRate, int skip);

inline double dbToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}
inline double gainToDb (double g)
{
    return g > 0.0 ? 20.0 * std::log10 (g) : -std::numeric_limits<double>::infinity();
}

} // namespace qb::test
