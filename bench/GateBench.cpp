// Gate processing cost at 48 kHz stereo in 512-sample blocks, default settings (3 ms
// lookahead, exponential release, internal key), on a signal that opens and closes the gate.

#include "bench/support/BenchSupport.h"
#include "bench/support/LayoutSource.h"
#include "modules/gate/GateProcessor.h"
#include "modules/gate/ParameterLayout.h"

#include <cmath>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 94; // about one second of input, cycled

juce::AudioBuffer<float> makeInput (int channels)
{
    juce::AudioBuffer<float> in (channels, kBlock * kBlocks);
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int i = 0; i < in.getNumSamples(); ++i)
    {
        // Hits every 250 ms decaying into a low noise floor below the threshold.
        const auto sinceHit = (i % 12000) / kRate;
        const auto envelope = (float) (0.5 * std::exp (-sinceHit / 0.04)) + 0.001f;
        for (int c = 0; c < channels; ++c)
            in.setSample (c, i, envelope * dist (rng));
    }
    return in;
}

void runProcessor (benchmark::State& state, bool externalKey)
{
    qb::bench::LayoutSource source (gate::createParameterLayout());
    gate::GateProcessor processor (&source);
    if (externalKey)
    {
        source.set ("sc_source", 1.0f);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
    }
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    const auto channels = externalKey ? 4 : 2;
    const auto input = makeInput (channels);
    juce::AudioBuffer<float> block (channels, kBlock);
    juce::MidiBuffer midi;
    float drain[kBlock * 2];
    int index = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, index * kBlock, kBlock);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        index = (index + 1) % kBlocks;
        if (index == 0) // keep the view's FIFO from filling up, as a drained view would
            while (processor.levelFifo.pull (drain, drain + kBlock, kBlock) > 0)
                ;
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}

void GateDefaults (benchmark::State& state)
{
    runProcessor (state, false);
}
void GateExternalKey (benchmark::State& state)
{
    runProcessor (state, true);
}
} // namespace

BENCHMARK (GateDefaults);
BENCHMARK (GateExternalKey);
