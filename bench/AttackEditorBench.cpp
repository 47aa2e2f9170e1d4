// Attack editor benchmarks (part of bench_attack): the editor at 1176 x 686 with kick bursts
// through "Drum Bus Punch", painted at device scale 2 (the scopes' layers are cached at that
// scale) as JUCE's software renderer does on Linux: the first frame, the steady frame (what a tick
// asked to repaint: the four live scopes and whatever text changed) and an idle tick on silence
// once the scopes' 120-frame histories have gone silent.

#include "bench/support/EditorFrames.h"
#include "bench/support/LayoutSource.h"
#include "modules/attack/ParameterLayout.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "modules/attack/ui/AttackEditor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace
{
using qb::bench::EditorFrames;

/** An Attack editor at 1176 × 686 on a prepared processor, fed in 30 Hz slices and ticked by hand. */
struct EditorRig
{
    static constexpr int kWidth = 1176;
    static constexpr int kHeight = 686;

    qb::bench::LayoutSource source{qb::attack::createParameterLayout()};
    qb::attack::QuillbrookAttackAudioProcessor attack{false, &source};
    qb::bench::EditorFrames frames;
    std::unique_ptr<qb::attack::ui::AttackEditor> editor;
    std::uint32_t meterMs = 0;

    explicit EditorRig (float signalGain)
        : frames (attack, signalGain)
    {
        attack.setRateAndBufferSizeDetails (EditorFrames::kFs, EditorFrames::kBlock);
        attack.prepareToPlay (EditorFrames::kFs, EditorFrames::kBlock);

        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<qb::attack::ui::AttackEditor> (attack, context);
        // Each pull is a tick's worth (34 ms) later, so the processor has one new frame per tick.
        editor->meterClock = [this] { return meterMs += 34; };
        editor->loadPreset (3);
        frames.deviceScale = 2.0f;
        frames.start (*editor, editor->refreshClock(), kWidth, kHeight);
    }
};

void BM_AttackEditorFirstFrame (benchmark::State& state)
{
    qb::bench::timeFirstFrame<EditorRig> (state);
}

void BM_AttackEditorSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 1.0, [] (EditorRig& rig) { rig.frames.paintRequested(); });
}

void BM_AttackEditorIdleTick (benchmark::State& state)
{
    qb::bench::timeIdleTicks<EditorRig> (state, 5.0);
}
} // namespace

BENCHMARK (BM_AttackEditorFirstFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AttackEditorSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AttackEditorIdleTick)->Unit (benchmark::kMicrosecond);
