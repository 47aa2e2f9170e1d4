// Image editor benchmarks (part of bench_image): the editor at 912 x 566 with the gallery's
// programme (a mono 60 Hz bass, decorrelated noise above 2 kHz, a 500 Hz tone panned left)
// through Width 1.4 and Mono Range 150 Hz, painted at device scale 2 (the field's static layer
// and dots are cached at that scale) as JUCE's software renderer does on Linux: the first frame,
// the steady frame (what a tick asked to repaint), an idle tick on silence, and the field's
// analysis step with three analysis frames due.

#include "bench/support/EditorFrames.h"
#include "bench/support/LayoutSource.h"
#include "modules/image/ParameterLayout.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"
#include "modules/image/ui/ImageEditor.h"
#include "tests/modules/image/ui/GalleryMix.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using qb::bench::EditorFrames;

/** An Image editor at 912 × 566 on a prepared processor, fed in 30 Hz slices and ticked by hand. */
struct EditorRig
{
    static constexpr int kWidth = 912;
    static constexpr int kHeight = 566;

    qb::bench::LayoutSource source{qb::image::createParameterLayout()};
    qb::image::QuillbrookImageAudioProcessor image{false, &source};
    qb::bench::EditorFrames frames;
    std::unique_ptr<qb::image::ui::ImageEditor> editor;

    explicit EditorRig (float signalGain)
        : frames (image, signalGain, programme().left, programme().right)
    {
        source.set ("width", 1.4f);
        source.set ("monoHz", 150.0f);
        image.setRateAndBufferSizeDetails (EditorFrames::kFs, EditorFrames::kBlock);
        image.prepareToPlay (EditorFrames::kFs, EditorFrames::kBlock);

        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<qb::image::ui::ImageEditor> (image, context);
        frames.deviceScale = 2.0f;
        frames.start (*editor, editor->refreshClock(), kWidth, kHeight);
    }

    static const qb::image::test::Stereo& programme()
    {
        static const auto mix = qb::image::test::galleryMix (EditorFrames::kFs, 4.0);
        return mix;
    }
};

void BM_ImageEditorFirstFrame (benchmark::State& state)
{
    qb::bench::timeFirstFrame<EditorRig> (state);
}

void BM_ImageEditorSteadyFrame (benchmark::State& state)
{
    qb::bench::timeSteadyFrames<EditorRig> (state, 1.0, [] (EditorRig& rig) { rig.frames.paintRequested(); });
}

void BM_ImageEditorIdleTick (benchmark::State& state)
{
    qb::bench::timeIdleTicks<EditorRig> (state, 2.0);
}

/** The field's analysis step with 4800 new frames waiting: four hops due, three analysed. */
void BM_StereoFieldUpdateThreeFrames (benchmark::State& state)
{
    EditorRig rig (1.0f);
    rig.frames.run (1.0);
    auto& field = rig.editor->stereoField();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 3; ++i)
            rig.frames.feed();
        state.ResumeTiming();
        field.update();
    }
}
} // namespace

BENCHMARK (BM_ImageEditorFirstFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImageEditorSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImageEditorIdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StereoFieldUpdateThreeFrames)->Unit (benchmark::kMicrosecond);
