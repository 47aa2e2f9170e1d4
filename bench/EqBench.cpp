// EQ benchmarks: 48 kHz stereo in 512-sample blocks; CPU seconds per second of audio.

#include "bench/support/BenchSupport.h"
#include "modules/eq/DeltaEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

qb::Snapshot bandsSnapshot (bool active, bool dynamics)
{
    qb::Snapshot s;
    for (int b = 0; b < 24; ++b)
    {
        auto& band = s.bands[(size_t) b];
        band.active = active;
        band.type = qb::Bell;
        band.freq = 40.0 * std::pow (2.0, b * 0.4);
        band.gain = (b % 2 == 0 ? 3.0 : -3.0);
        band.q = 1.0;
        auto& d = s.dynamics[(size_t) b];
        d.dynActive = dynamics;
        d.dynRange = -6.0;
        d.freq = band.freq;
        d.q = band.q;
    }
    return s;
}

void runCore (benchmark::State& state, const qb::Snapshot& snapshot)
{
    qb::DeltaEngine engine;
    engine.prepare (kFs, kBlock, 2);
    juce::AudioBuffer<float> buffer (2, kBlock);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> noise (kBlock * 2);
    for (auto& x : noise)
        x = dist (rng);

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, noise.data(), kBlock);
        buffer.copyFrom (1, 0, noise.data() + kBlock, kBlock);
        engine.setSnapshot (snapshot);
        engine.process (buffer.getArrayOfWritePointers(), 2, kBlock);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kFs);
}

void BM_EqCore24StaticBells (benchmark::State& state) { runCore (state, bandsSnapshot (true, false)); }
void BM_EqCore24DynamicBells (benchmark::State& state) { runCore (state, bandsSnapshot (true, true)); }
void BM_EqCoreAllBandsOff (benchmark::State& state) { runCore (state, bandsSnapshot (false, false)); }
} // namespace

BENCHMARK (BM_EqCore24StaticBells);
BENCHMARK (BM_EqCore24DynamicBells);
BENCHMARK (BM_EqCoreAllBandsOff);
