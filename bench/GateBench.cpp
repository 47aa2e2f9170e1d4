// Gate processing cost at 48 kHz stereo in 512-sample blocks, default settings (3 ms
// lookahead, exponential release, internal key), on a signal that opens and closes the gate; and
// the Gate editor at 1100 x 680 with live data (first frame, steady frame, the activity lane and
// the curve view alone, whole editor, idle tick).

#include "bench/support/BenchSupport.h"
#include "bench/support/EditorFrames.h"
#include "bench/support/LayoutSource.h"
#include "modules/gate/GateProcessor.h"
#include "modules/gate/ParameterLayout.h"
#include "modules/gate/ui/GateEditor.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <memory>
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

//==============================================================================
/** Drum hits near −12 dBFS every 0.75 s over a −55 dBFS noise floor: the gate opens on each hit
    and closes between them. */
std::vector<float> drumMaterial()
{
    auto signal = qb::test::kickBursts (8.0, kRate, 0.75);
    const auto floor = qb::test::noise ((int) signal.size(), 7, (float) qb::test::dbToGain (-55.0));
    const auto hits = (float) qb::test::dbToGain (-10.0);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = signal[i] * hits + floor[i];
    return signal;
}

/** A Gate editor at its largest size on a prepared processor, fed drum hits in 30 Hz slices and
    ticked by hand. */
struct EditorRig
{
    static constexpr int kWidth = 1100;
    static constexpr int kHeight = 680;

    qb::bench::LayoutSource source{gate::createParameterLayout()};
    gate::GateProcessor processor{&source};
    qb::bench::EditorFrames frames;
    std::unique_ptr<gate::ui::GateEditor> editor;

    explicit EditorRig (float signalGain)
        : frames (processor, signalGain, drumMaterial())
    {
        processor.setRateAndBufferSizeDetails (kRate, qb::bench::EditorFrames::kBlock);
        processor.prepareToPlay (kRate, qb::bench::EditorFrames::kBlock);

        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<gate::ui::GateEditor> (processor, context);
        frames.start (*editor, editor->refreshClock(), kWidth, kHeight);
    }
};

void GateEditorFirstFrame (benchmark::State& state)
{
    qb::bench::timeFirstFrame<EditorRig> (state);
}

/** What a window repaints after one tick of live data (the areas the views asked for). */
void GateEditorSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 4.0, [] (EditorRig& rig) { rig.frames.paintRequested(); });
}

/** The activity lane alone after one tick: its share of the steady frame. */
void GateActivityLaneSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (
        state, 4.0, [] (EditorRig& rig) { rig.frames.paint (rig.editor->activityLane()); });
}

/** The curve view alone after one tick. */
void GateCurveViewSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (
        state, 4.0, [] (EditorRig& rig) { rig.frames.paint (rig.editor->curveView()); });
}

/** The whole editor after one tick, for comparison. */
void GateEditorWholeFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 4.0,
                                            [] (EditorRig& rig) { rig.frames.paint (*rig.editor); });
}

void GateEditorIdleTick (benchmark::State& state)
{
    qb::bench::timeIdleTicks<EditorRig> (state, 10.0);
}
} // namespace

BENCHMARK (GateDefaults);
BENCHMARK (GateExternalKey);
BENCHMARK (GateEditorFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (GateEditorSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (GateActivityLaneSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (GateCurveViewSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (GateEditorWholeFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (GateEditorIdleTick)->Unit (benchmark::kMicrosecond);
