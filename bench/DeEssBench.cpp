// De-Ess processing cost at 48 kHz stereo in 512-sample blocks, default settings (Voice
// detection, Split band, 12 ms lookahead), on a signal with voiced and sibilant content.
// The editor at its largest size (1100 × 776, drawer open), painted into an image by JUCE's
// software renderer while speech with sibilant bursts runs through the processor: the first
// frame; a steady frame after one 30 Hz tick of live data (what a window repaints for it, the
// waveform view alone, and the whole editor for comparison); and an idle tick on silence, which
// must request no repaint.

#include "bench/support/BenchSupport.h"
#include "bench/support/EditorFrames.h"
#include "bench/support/LayoutSource.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 94; // about one second of input, cycled

juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> in (2, kBlock * kBlocks);
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int i = 0; i < in.getNumSamples(); ++i)
    {
        const auto t = i / kRate;
        const auto voice = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
        const auto hiss = (i / 4800) % 2 == 0 ? 0.2f * dist (rng) : 0.0f; // bursts of noise
        in.setSample (0, i, voice + hiss);
        in.setSample (1, i, voice - hiss * 0.5f);
    }
    return in;
}

void configure (qb::bench::LayoutSource& source, int detectMode, int bandMode, int channelMode)
{
    source.set ("detect_mode", (float) detectMode);
    source.set ("band_mode", (float) bandMode);
    source.set ("channel_mode", (float) channelMode);
}

void runProcessor (benchmark::State& state, int detectMode, int bandMode, int channelMode)
{
    qb::bench::LayoutSource source (deess::createParameterLayout());
    configure (source, detectMode, bandMode, channelMode);
    deess::DeEssProcessor processor (&source);
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    const auto input = makeInput();
    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    float drain[kBlock * 2];
    int index = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, index * kBlock, kBlock);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        index = (index + 1) % kBlocks;
        if (index == 0) // keep the view's FIFO from filling up, as a drained view would
            while (processor.waveformFifo.pull (drain, drain + kBlock, kBlock) > 0)
                ;
    }
    qb::bench::reportCpuPerAudioSecond (state, kBlock, kRate);
}

void DeEssDefaults (benchmark::State& state)
{
    runProcessor (state, 0, 0, 0);
}
void DeEssFullBandWide (benchmark::State& state)
{
    runProcessor (state, 1, 1, 0);
}
void DeEssVoiceMidSide (benchmark::State& state)
{
    runProcessor (state, 0, 0, 1);
}

//==============================================================================
/** A De-Ess editor on a prepared processor, fed speech with sibilant bursts in 30 Hz slices and
    ticked by hand. */
struct EditorRig
{
    static constexpr int kWidth = 1100;
    static constexpr int kHeight = 776;

    qb::bench::LayoutSource source{deess::createParameterLayout()};
    deess::DeEssProcessor processor{&source};
    qb::bench::EditorFrames frames;
    std::unique_ptr<deess::ui::DeEssEditor> editor;

    explicit EditorRig (float signalGain)
        : frames (processor, signalGain, qb::test::sibilantSpeech (8.0, kRate))
    {
        source.set ("threshold_db", -59.0f); // the bursts take 8–12 dB
        processor.setRateAndBufferSizeDetails (kRate, qb::bench::EditorFrames::kBlock);
        processor.prepareToPlay (kRate, qb::bench::EditorFrames::kBlock);

        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<deess::ui::DeEssEditor> (processor, context);
        editor->setDrawerOpen (true);
        frames.start (*editor, editor->refreshClock(), kWidth, kHeight);
    }
};

void DeEssEditorFirstFrame (benchmark::State& state)
{
    qb::bench::timeFirstFrame<EditorRig> (state);
}

/** What a window repaints after one tick of live data (the areas the views asked for). */
void DeEssEditorSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 4.0, [] (EditorRig& rig) { rig.frames.paintRequested(); });
}

/** The waveform view alone after one tick. */
void DeEssWaveformViewSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (
        state, 4.0, [] (EditorRig& rig) { rig.frames.paint (rig.editor->waveformView()); });
}

/** The whole editor after one tick, for comparison. */
void DeEssEditorWholeFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 4.0,
                                            [] (EditorRig& rig) { rig.frames.paint (*rig.editor); });
}

void DeEssEditorIdleTick (benchmark::State& state)
{
    qb::bench::timeIdleTicks<EditorRig> (state, 10.0);
}
} // namespace

BENCHMARK (DeEssDefaults);
BENCHMARK (DeEssFullBandWide);
BENCHMARK (DeEssVoiceMidSide);
BENCHMARK (DeEssEditorFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (DeEssEditorSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (DeEssWaveformViewSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (DeEssEditorWholeFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (DeEssEditorIdleTick)->Unit (benchmark::kMicrosecond);
