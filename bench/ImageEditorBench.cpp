// Image editor benchmarks (part of bench_image): the editor at 912 x 566 with the gallery's
// programme (mono 60 Hz bass, decorrelated noise above 2 kHz, a panned 500 Hz tone) through
// Width 1.4 and Mono Range 150 Hz, painted at device scale 2 (the static layer and the dots are
// cached at that scale) as JUCE's software renderer does on Linux: the whole editor per frame
// (the first frame reported apart), the steady frame (only what a tick invalidated), an idle
// tick (the audio stopped long ago: nothing to repaint) and the field's update with three
// analysis frames waiting.

#include "bench/support/LayoutSource.h"
#include "modules/image/ParameterLayout.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"
#include "modules/image/ui/ImageEditor.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/image/ui/GalleryMix.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSlice = 1600; // 1/30 s at 48 kHz: what arrives between two ticks
constexpr float kDeviceScale = 2.0f;

/** A stereo Image processor with its editor at 912 x 566, visible and ticked through 1 s of the
    programme. */
struct PlayingEditor
{
    PlayingEditor()
    {
        source.set ("width", 1.4f);
        source.set ("monoHz", 150.0f);
        processor = std::make_unique<qb::image::QuillbrookImageAudioProcessor> (false, &source);
        processor->setRateAndBufferSizeDetails (kRate, kSlice);
        processor->prepareToPlay (kRate, kSlice);
        qb::ui::EmbedContext context;
        context.embedded = true;
        editor = std::make_unique<qb::image::ui::ImageEditor> (*processor, context);
        editor->setSize (912, 566);
        editor->setVisible (true);
        for (int i = 0; i < 30; ++i)
            playTick();
    }

    ~PlayingEditor() { editor.reset(); }

    /** One slice of the programme through the processor, then one editor tick. */
    void playTick()
    {
        processSlice();
        editor->timerCallback();
    }

    void processSlice()
    {
        juce::AudioBuffer<float> block (2, kSlice);
        block.copyFrom (0, 0, mix.left.data() + position, kSlice);
        block.copyFrom (1, 0, mix.right.data() + position, kSlice);
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        position = (position + kSlice) % (mix.size() - kSlice);
    }

    /** The editor's area `area` painted at device scale 2 into `image`, as a window repaints it. */
    void paint (juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (kDeviceScale));
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, false);
    }

    juce::Image frameImage() const
    {
        return {juce::Image::ARGB, (int) (editor->getWidth() * kDeviceScale),
                (int) (editor->getHeight() * kDeviceScale), true};
    }

    qb::bench::LayoutSource source{qb::image::createParameterLayout()};
    std::unique_ptr<qb::image::QuillbrookImageAudioProcessor> processor;
    std::unique_ptr<qb::image::ui::ImageEditor> editor;
    const qb::image::test::Stereo mix = qb::image::test::galleryMix (kRate, 4.0);
    int position = 0;
};

void BM_ImageEditorFullFrame (benchmark::State& state)
{
    PlayingEditor playing;
    auto image = playing.frameImage();
    const auto all = playing.editor->getLocalBounds();

    const auto firstStart = juce::Time::getMillisecondCounterHiRes();
    playing.paint (image, all);
    const auto firstMs = juce::Time::getMillisecondCounterHiRes() - firstStart;

    for (auto _ : state)
    {
        state.PauseTiming();
        playing.playTick();
        state.ResumeTiming();
        playing.paint (image, all);
    }
    state.counters["first_frame_ms"] = firstMs;
}

/** The region a tick invalidated (the dots' plot and the headers' texts), painted as the window
    would repaint it. */
void BM_ImageEditorSteadyFrame (benchmark::State& state)
{
    PlayingEditor playing;
    auto image = playing.frameImage();
    playing.paint (image, playing.editor->getLocalBounds());
    auto& dirty = qb::test::recordRepaints (*playing.editor);
    int painted = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        dirty.clear();
        playing.playTick();
        const auto area = dirty.area();
        state.ResumeTiming();
        if (!area.isEmpty())
        {
            playing.paint (image, area);
            ++painted;
        }
    }
    state.counters["frames_with_repaint"] = (double) painted / (double) state.iterations();
}

/** One tick with the audio stopped long ago: the field has reported no signal, the bar has
    settled; nothing is repainted. */
void BM_ImageEditorIdleTick (benchmark::State& state)
{
    PlayingEditor playing;
    auto& dirty = qb::test::recordRepaints (*playing.editor);
    for (int i = 0; i < 200; ++i)
        playing.editor->timerCallback();
    dirty.clear();
    for (auto _ : state)
        playing.editor->timerCallback();
    state.counters["repaints"] = dirty.count();
}

/** The field's analysis step with 4096 new frames waiting (three analysis frames run). */
void BM_StereoFieldUpdateThreeFrames (benchmark::State& state)
{
    PlayingEditor playing;
    auto& field = playing.editor->stereoField();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 3; ++i)
            playing.processSlice(); // 4800 frames: four hops due, three analysed
        state.ResumeTiming();
        field.update();
    }
}
} // namespace

BENCHMARK (BM_ImageEditorFullFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImageEditorSteadyFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImageEditorIdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StereoFieldUpdateThreeFrames)->Unit (benchmark::kMicrosecond);
