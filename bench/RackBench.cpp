// Rack engine benchmarks: 48 kHz stereo in 512-sample blocks; CPU seconds per second of audio.
// The module stage's blend in its steady and gliding states, and a block's worth of parameter
// reads through bank-source raw readers.

#include "bench/support/BenchSupport.h"
#include "rack/engine/ModuleStage.h"
#include "rack/engine/runtime/BankSource.h"
#include "rack/engine/runtime/Frame.h"
#include "rack/engine/runtime/ParameterAuthority.h"

#include <random>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

void fillNoise (juce::AudioBuffer<float>& b, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, dist (rng));
}

void runStage (benchmark::State& state, bool glide)
{
    qb::rack::ModuleStage stage;
    stage.prepare (kFs, kBlock, 2, 20.0f, true, 64);
    juce::AudioBuffer<float> input (2, kBlock), wet (2, kBlock);
    fillNoise (input, 1);
    fillNoise (wet, 2);
    int block = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            stage.dry.copyFrom (ch, 0, input, ch, 0, kBlock);
        stage.dryValidSamples = kBlock;
        if (glide)
            stage.target = (block++ % 2 == 0) ? 0.0f : 1.0f; // a glide through every block
        stage.blend (wet, 64);
        benchmark::DoNotOptimize (wet.getReadPointer (0));
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kFs);
}

void BM_ModuleStageSteadyWet (benchmark::State& state)
{
    runStage (state, false);
}
void BM_ModuleStageGliding (benchmark::State& state)
{
    runStage (state, true);
}

/** The authority with its publication open to the benchmark, as the processor sees it. */
struct BenchAuthority : qb::rack::runtime::ParameterAuthority
{
    using ParameterAuthority::domain;
};

/** A chain's worth of per-block parameter reads: every parameter of the factory chain's Comp,
    Limit and Color read once per block through raw readers, with the chunk's frame pinned. */
void BM_RawReadsPerBlock (benchmark::State& state)
{
    using Authority = qb::rack::runtime::ParameterAuthority;
    BenchAuthority authority;
    std::vector<qb::parameters::RawParameterRead> readers;
    std::vector<std::shared_ptr<Authority::BankSource>> sources;
    {
        Authority::Domain::ReadSection section (authority.domain);
        for (int bank : {1, 4, 5}) // Comp 1, Limit 1, Color 1
        {
            auto& source = section.frame()->sources[(size_t) bank];
            sources.push_back (source);
            for (const auto& node : source->copyState())
                readers.push_back (source->findRawParameter (node["id"].toString()));
        }
    }

    for (auto _ : state)
    {
        Authority::Domain::Pin pin;
        {
            Authority::Domain::ReadSection section (authority.domain);
            pin = section.pin();
        }
        Authority::readFrame = pin.frame();
        float sum = 0.0f;
        for (auto& r : readers)
            sum += r.read (r.context);
        Authority::readFrame = nullptr;
        benchmark::DoNotOptimize (sum);
    }
    state.counters["reads_per_block"] = (double) readers.size();
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kFs);
}

BENCHMARK (BM_ModuleStageSteadyWet);
BENCHMARK (BM_ModuleStageGliding);
BENCHMARK (BM_RawReadsPerBlock);
} // namespace
