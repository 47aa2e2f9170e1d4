// De-Ess processing cost at 48 kHz stereo in 512-sample blocks, default settings (Voice
// detection, Split band, 12 ms lookahead), on a signal with voiced and sibilant content.
// The editor at its largest size (1100 × 776, drawer open), painted into an image by JUCE's
// software renderer while speech with sibilant bursts runs through the processor: the first
// frame; a steady frame after one 30 Hz tick of live data (what a window repaints for it, the
// waveform view alone, and the whole editor for comparison); and an idle tick on silence, which
// must request no repaint.

#include "bench/support/BenchSupport.h"
#include "bench/support/EditorFrame.h"
#include "bench/support/LayoutSource.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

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
/** A De-Ess editor on a prepared processor, fed in 30 Hz slices and ticked by hand. */
struct EditorRig
{
    static constexpr int kWidth = 1100;
    static constexpr int kHeight = 776;

    qb::test::TemporaryHome home; // the editor reads its preference file from here
    qb::bench::LayoutSource source{deess::createParameterLayout()};
    deess::DeEssProcessor processor{&source};
    std::vector<float> signal = qb::test::sibilantSpeech (8.0, kRate);
    float gain = 1.0f;
    size_t position = 0;
    double nowMs = 0.0;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    std::unique_ptr<deess::ui::DeEssEditor> editor;
    qb::bench::EditorFrame frame{kWidth, kHeight};

    explicit EditorRig (float signalGain)
        : gain (signalGain)
    {
        source.set ("threshold_db", -59.0f); // the bursts take 8–12 dB
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);

        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<deess::ui::DeEssEditor> (processor, context);
        editor->setDrawerOpen (true);
        editor->setSize (kWidth, kHeight);
        editor->setVisible (true);
        editor->refreshClock().setTimeSource ([this] { return nowMs; });
    }

    /** One 30 Hz slice of audio (1600 samples) through the processor. */
    void feed()
    {
        for (int done = 0; done < (int) kRate / 30;)
        {
            const auto n = std::min (kBlock, (int) kRate / 30 - done);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const auto x = gain * signal[position];
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                position = (position + 1) % signal.size();
            }
            processor.processBlock (buffer, midi);
            done += n;
        }
    }

    void feedUntimed (benchmark::State& state)
    {
        state.PauseTiming();
        feed();
        state.ResumeTiming();
    }

    /** One 30 Hz frame's worth of clock ticks (the clock runs at 60 Hz for the strip's 20 Hz). */
    void tick()
    {
        auto& clock = editor->refreshClock();
        const auto ticks = std::max (clock.baseRateHz() / 30, 1);
        for (int i = 0; i < ticks; ++i)
        {
            clock.tick();
            nowMs += 1000.0 / std::max (clock.baseRateHz(), 1);
        }
    }

    void run (double seconds)
    {
        for (int i = 0; i < (int) (seconds * 30.0); ++i)
        {
            feed();
            tick();
        }
    }
};

void DeEssEditorFirstFrame (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto rig = std::make_unique<EditorRig> (1.0f);
        rig->run (1.0);
        state.ResumeTiming();
        rig->frame.paint (*rig->editor);
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
}

/** Steady frames: a tick of live data, then what a window repaints for it (the areas the views
    asked for), or the waveform view alone, or the whole editor. */
void DeEssEditorSteadyFrame (benchmark::State& state)
{
    EditorRig rig (1.0f);
    qb::bench::steadyFrames (state, rig, [] (auto&) -> juce::Component* { return nullptr; });
}

void DeEssWaveformViewSteadyFrame (benchmark::State& state)
{
    EditorRig rig (1.0f);
    qb::bench::steadyFrames (state, rig,
                             [] (auto& editor) -> juce::Component* { return &editor.waveformView(); });
}

void DeEssEditorWholeFrame (benchmark::State& state)
{
    EditorRig rig (1.0f);
    qb::bench::steadyFrames (state, rig, [] (auto& editor) -> juce::Component* { return &editor; });
}

void DeEssEditorIdleTick (benchmark::State& state)
{
    EditorRig rig (0.0f); // the rack processing silence
    qb::bench::idleTicks (state, rig);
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
