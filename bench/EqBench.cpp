// EQ benchmarks: 48 kHz stereo in 512-sample blocks, CPU seconds per second of audio.
// The whole processor (parameter snapshot, dynamics, both band graphs as needed, bypass and auto-gain
// mixing, meters) on a parameter source over the EQ's own layout, plus the DSP core alone.

#include "bench/support/BenchSupport.h"
#include "bench/support/LayoutSource.h"
#include "modules/eq/DeltaEngine.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

// Selects the load for both runners: Off clears every band's active flag, StaticBells activates
// all 24, and DynamicBells also switches on their dynamics.
enum class Bands
{
    Off,
    StaticBells,
    DynamicBells
};

double bandFreq (int b)
{
    // Bands sit 0.4 octave apart: band 0 at 40 Hz, band 5 at 160 Hz, band 23 at about 23.5 kHz,
    // still below the 24 kHz Nyquist limit at 48 kHz.
    return 40.0 * std::pow (2.0, b * 0.4);
}

std::vector<float> makeNoise()
{
    // The fixed seed gives each benchmark the same samples, so their timings compare on equal
    // input.
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    // Two blocks back to back: the first 512 samples feed the left channel, the next 512 the
    // right.
    std::vector<float> noise (kBlock * 2);
    for (auto& x : noise)
        x = dist (rng);
    return noise;
}

void runProcessor (benchmark::State& state, Bands bands)
{
    qb::bench::LayoutSource source (qb::plugin::createParameterLayout());
    for (int b = 0; b < 24; ++b)
    {
        source.set (qb::plugin::bandParamId (b, "active"), bands == Bands::Off ? 0.0f : 1.0f);
        source.set (qb::plugin::bandParamId (b, "freq"), (float) bandFreq (b));
        // Even bands boost and odd bands cut by 3 dB, the same pattern in all three setups.
        source.set (qb::plugin::bandParamId (b, "gain"), b % 2 == 0 ? 3.0f : -3.0f);
        source.set (qb::plugin::bandParamId (b, "q"), 1.0f);
        source.set (qb::plugin::bandParamId (b, "dyn_active"), bands == Bands::DynamicBells ? 1.0f : 0.0f);
        source.set (qb::plugin::bandParamId (b, "dyn_range"), -6.0f);
    }

    // Holds a pointer to source, so source is declared first and is destroyed after it.
    qb::plugin::QuillbrookEqAudioProcessor eq (false, &source);
    // JUCE's prepareToPlay does not store the rate and block size in the base class, so they are
    // set separately beforehand.
    eq.setRateAndBufferSizeDetails (kFs, kBlock);
    eq.prepareToPlay (kFs, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const auto noise = makeNoise();

    for (auto _ : state)
    {
        // Processing is in place, so the input is restored for each block; otherwise the EQ would
        // filter its own output again and the level would drift. The copy is part of the timed
        // work.
        buffer.copyFrom (0, 0, noise.data(), kBlock);
        buffer.copyFrom (1, 0, noise.data() + kBlock, kBlock);
        eq.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    eq.releaseResources();
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kFs);
}

void runCore (benchmark::State& state, Bands bands)
{
    // Same bands as runProcessor, written straight into the snapshot so that no parameter reads
    // are involved.
    qb::Snapshot s;
    for (int b = 0; b < 24; ++b)
    {
        auto& band = s.bands[(size_t) b];
        band.active = bands != Bands::Off;
        band.freq = bandFreq (b);
        band.gain = b % 2 == 0 ? 3.0 : -3.0;
        band.q = 1.0;
        auto& d = s.dynamics[(size_t) b];
        d.dynActive = bands == Bands::DynamicBells;
        d.dynRange = -6.0;
        // The dynamics get their own frequency and Q, set here to match the band they act on.
        d.freq = band.freq;
        d.q = band.q;
    }

    qb::DeltaEngine engine;
    engine.prepare (kFs, kBlock, 2);
    juce::AudioBuffer<float> buffer (2, kBlock);
    const auto noise = makeNoise();
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, noise.data(), kBlock);
        buffer.copyFrom (1, 0, noise.data() + kBlock, kBlock);
        // Handed over per block although it never changes, so the timing includes passing a
        // snapshot to the engine.
        engine.setSnapshot (s);
        engine.process (buffer.getArrayOfWritePointers(), 2, kBlock);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kFs);
}

/** JUCE's own biquads for the same 24 static bells (float, cookbook peaks, one filter per channel),
    for comparison with the band graph's double-precision cascade. */
void BM_JuceIir24Bells (benchmark::State& state)
{
    using Filter = juce::dsp::IIR::Filter<float>;
    // Each filter keeps the history of a single channel, so 24 bands in stereo need 48. Band b on
    // channel c is at 2 * b + c: band 3 on the right is filter 7.
    std::vector<Filter> filters (48);
    for (int b = 0; b < 24; ++b)
    {
        // The peak gain is a linear factor, hence the conversion: 3 dB becomes about 1.41 and -3
        // dB about 0.71.
        auto coeffs = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
            kFs, (float) bandFreq (b), 1.0f, juce::Decibels::decibelsToGain (b % 2 == 0 ? 3.0f : -3.0f));
        // Both channels share one reference-counted coefficient set, while their filter states
        // stay separate.
        filters[(size_t) (2 * b)].coefficients = coeffs;
        filters[(size_t) (2 * b + 1)].coefficients = coeffs;
    }
    // Prepared after the coefficients are assigned, because the filter sizes its state from their
    // order; this keeps that allocation out of the timed loop.
    juce::dsp::ProcessSpec spec{kFs, (juce::uint32) kBlock, 1};
    for (auto& f : filters)
        f.prepare (spec);

    juce::AudioBuffer<float> buffer (2, kBlock);
    const auto noise = makeNoise();
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, noise.data(), kBlock);
        buffer.copyFrom (1, 0, noise.data() + kBlock, kBlock);
        juce::dsp::AudioBlock<float> block (buffer);
        for (int c = 0; c < 2; ++c)
        {
            // A one-channel view into buffer, so the 24 filters run in series in place, each
            // taking the previous one's output.
            auto channel = block.getSingleChannelBlock ((size_t) c);
            juce::dsp::ProcessContextReplacing<float> context (channel);
            for (int b = 0; b < 24; ++b)
                filters[(size_t) (2 * b + c)].process (context);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kFs);
}

void BM_Eq24StaticBells (benchmark::State& state)
{
    runProcessor (state, Bands::StaticBells);
}
void BM_Eq24DynamicBells (benchmark::State& state)
{
    runProcessor (state, Bands::DynamicBells);
}
void BM_EqAllBandsOff (benchmark::State& state)
{
    runProcessor (state, Bands::Off);
}
void BM_EqCore24StaticBells (benchmark::State& state)
{
    runCore (state, Bands::StaticBells);
}
void BM_EqCore24DynamicBells (benchmark::State& state)
{
    runCore (state, Bands::DynamicBells);
}
void BM_EqCoreAllBandsOff (benchmark::State& state)
{
    runCore (state, Bands::Off);
}
} // namespace

BENCHMARK (BM_Eq24StaticBells);
BENCHMARK (BM_Eq24DynamicBells);
BENCHMARK (BM_EqAllBandsOff);
BENCHMARK (BM_EqCore24StaticBells);
BENCHMARK (BM_EqCore24DynamicBells);
BENCHMARK (BM_EqCoreAllBandsOff);
BENCHMARK (BM_JuceIir24Bells);
