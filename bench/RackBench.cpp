// Rack engine benchmarks: 48 kHz stereo; CPU seconds per second of audio.
// The module stage's blend in its steady and gliding states, a block's worth of parameter
// reads through bank-source raw readers, and the whole processor: the factory session, the
// factory chain all powered, and a full rack of eight powered modules (with and without Color)
// at 512- and 64-sample blocks.

#include "bench/support/BenchSupport.h"
#include "rack/engine/ModuleStage.h"
#include "rack/engine/RackV3Processor.h"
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

using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;

enum class Rack
{
    factory,
    factoryPowered,
    full,
    fullWithoutColor
};

void setParameter (qb::rack::RackV3Processor& p, const juce::String& id, float value)
{
    for (auto* candidate : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate);
            ranged != nullptr && ranged->getParameterID() == id)
            ranged->setValueNotifyingHost (value);
}

/** Builds the rack; false when a kind is not in this build. */
bool buildRack (qb::rack::RackV3Processor& p, Rack rack)
{
    if (rack == Rack::factory)
        return true;

    if (rack == Rack::full || rack == Rack::fullWithoutColor)
    {
        for (auto type : {ModuleType::DeEss, ModuleType::Gate, ModuleType::Image, ModuleType::Attack})
            if (!p.addModule (type))
                return false;
        if (!p.reorderModules ({{ModuleType::Eq, 1},
                                {ModuleType::Comp, 1},
                                {ModuleType::DeEss, 1},
                                {ModuleType::Gate, 1},
                                {ModuleType::Limit, 1},
                                {ModuleType::Image, 1},
                                {ModuleType::Attack, 1},
                                {ModuleType::Color, 1}},
                               p.revision()))
            return false;
        // Out of the chain: a module in the chain processes every block even when unpowered.
        if (rack == Rack::fullWithoutColor && !p.removeModule ({ModuleType::Color, 1}))
            return false;
    }
    for (const auto& identity : p.liveOrder())
        setParameter (p, qb::rack::schema::hostPowerId (identity), 1.0f);
    return true;
}

void runRack (benchmark::State& state, Rack rack)
{
    const int block = (int) state.range (0);
    qb::rack::RackV3Processor p;
    if (!buildRack (p, rack))
    {
        state.SkipWithError ("a module kind of this rack is not in the build");
        return;
    }
    p.prepareToPlay (kFs, block);
    juce::AudioBuffer<float> input (p.getTotalNumInputChannels(), block),
        buffer (p.getTotalNumInputChannels(), block);
    fillNoise (input, 3);
    input.applyGain (0.5f);
    juce::MidiBuffer midi;
    for (int i = 0; i < 200; ++i) // past the power glides and the first chain switch
    {
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    qb::bench::reportCpuPerAudioSecond (state, block, kFs);
}

void BM_RackFactorySession (benchmark::State& state)
{
    runRack (state, Rack::factory);
}
void BM_RackFactoryChainAllPowered (benchmark::State& state)
{
    runRack (state, Rack::factoryPowered);
}
void BM_RackFullEightPowered (benchmark::State& state)
{
    runRack (state, Rack::full);
}
void BM_RackFullEightPoweredWithoutColor (benchmark::State& state)
{
    runRack (state, Rack::fullWithoutColor);
}

BENCHMARK (BM_RackFactorySession)->Arg (512)->Arg (64);
BENCHMARK (BM_RackFactoryChainAllPowered)->Arg (512)->Arg (64);
BENCHMARK (BM_RackFullEightPowered)->Arg (512)->Arg (64);
BENCHMARK (BM_RackFullEightPoweredWithoutColor)->Arg (512)->Arg (64);
BENCHMARK (BM_ModuleStageSteadyWet);
BENCHMARK (BM_ModuleStageGliding);
BENCHMARK (BM_RawReadsPerBlock);
} // namespace
