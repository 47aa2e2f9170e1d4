// Attack processing cost at 48 kHz stereo in 512-sample blocks: default settings (no shaping,
// splits 150 / 800 / 5000 Hz), a shaping preset, and the default while a split glides.

#include "bench/support/BenchSupport.h"
#include "bench/support/LayoutSource.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"

#include <memory>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 94; // about one second of input, cycled

/** Drum-like input: decaying noise bursts over a low tone, different on each side. */
juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> in (2, kBlock * kBlocks);
    std::mt19937 rng (2468);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int i = 0; i < in.getNumSamples(); ++i)
    {
        const auto decay = (float) std::exp (-(i % 12000) / 1200.0);
        const auto tone = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * i / kRate);
        in.setSample (0, i, tone + 0.4f * decay * dist (rng));
        in.setSample (1, i, tone + 0.4f * decay * dist (rng));
    }
    return in;
}

void runAttack (benchmark::State& state, bool shaping, bool glideSplit)
{
    qb::bench::LayoutSource source (qb::attack::createParameterLayout());
    if (shaping) // "Drum Bus Punch"
        for (const auto* id : qb::attack::kAttackIds)
            source.set (id, 0.3f);
    if (shaping)
        for (const auto* id : qb::attack::kSustainIds)
            source.set (id, -0.15f);

    auto processor = std::make_unique<qb::attack::QuillbrookAttackAudioProcessor> (false, &source);
    processor->setRateAndBufferSizeDetails (kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);

    const auto input = makeInput();
    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    int index = 0;
    for (auto _ : state)
    {
        if (glideSplit && index % 8 == 0) // keeps the crossovers re-designing
            source.set ("split2", index % 16 == 0 ? 700.0f : 900.0f);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, index * kBlock, kBlock);
        processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        index = (index + 1) % kBlocks;
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}

void AttackDefaults (benchmark::State& state)
{
    runAttack (state, false, false);
}
void AttackDrumBusPunch (benchmark::State& state)
{
    runAttack (state, true, false);
}
void AttackGlidingSplit (benchmark::State& state)
{
    runAttack (state, false, true);
}
} // namespace

BENCHMARK (AttackDefaults);
BENCHMARK (AttackDrumBusPunch);
BENCHMARK (AttackGlidingSplit);
