// Renders the Limit editor for people to look at: build/gallery/limit-<size>-<theme>.png at the three
// size presets in Aqua, Neutral and muted Amber, plus one with delta listening held, after a few
// hundred milliseconds of loud drum-like bursts (peaks near −9 dBFS, in +6 dB, threshold −8 dB linked
// to a −1 dB ceiling: 3 to 6 dB of reduction), ticked at 30 Hz as the rack would.

#include "modules/limit/ui/LimitEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/limit/ui/LimitUiFixture.h"
#include "tests/support/Signals.h"

using namespace qb::limit::ui;

namespace
{
struct GalleryFixture : qb::test::LimitUiFixture
{
    /** `signal` through the processor in 30 Hz slices of 400-sample blocks (the right channel 2 dB
        quieter), each slice followed by one tick of `editor`'s clock. */
    void play (LimitEditor& editor, const std::vector<float>& signal)
    {
        constexpr int kBlock = 400;
        constexpr int kBlocksPerTick = 4; // 1600 samples: 1/30 s
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        const auto right = (float) qb::test::dbToGain (-2.0);
        size_t position = 0;
        while (position + kBlock * kBlocksPerTick <= signal.size())
        {
            for (int b = 0; b < kBlocksPerTick; ++b, position += kBlock)
            {
                for (int i = 0; i < kBlock; ++i)
                {
                    buffer.setSample (0, i, signal[position + (size_t) i]);
                    buffer.setSample (1, i, right * signal[position + (size_t) i]);
                }
                proc->processBlock (buffer, midi);
            }
            tick (editor.refreshClock());
        }
    }
};
} // namespace

TEST_F (GalleryFixture, WritesTheLimitEditorAtEverySizeInThreeThemes)
{
    const juce::File folder (QB_GALLERY_DIR);
    set ("in_gain", 6.0f);
    set ("threshold", -8.0f);
    set ("out_ceiling", -1.0f);

    auto signal = qb::test::kickBursts (0.7, 48000.0, 0.3);
    for (auto& x : signal)
        x *= (float) qb::test::dbToGain (-7.0);
    const juce::Point<int> sizes[] = {{480, 400}, {560, 466}, {672, 559}};
    struct Sheet
    {
        juce::Point<int> size;
        qb::test::GalleryLook look;
        bool delta;
    };
    std::vector<Sheet> sheets;
    for (const auto& size : sizes)
        for (const auto& look : qb::test::kGalleryLooks)
            sheets.push_back ({size, look, false});
    sheets.push_back ({sizes[2], qb::test::kGalleryLooks[0], true});

    for (const auto& sheet : sheets)
    {
        const auto name = "limit-" + juce::String (sheet.size.x) + "x" + juce::String (sheet.size.y) + "-" +
                          sheet.look.name + (sheet.delta ? "-delta" : "") + ".png";
        SCOPED_TRACE (name);

        qb::ui::EmbedContext context;
        context.embedded = true;
        context.theme = sheet.look.theme;
        context.mutedColours = sheet.look.muted;
        LimitEditor editor (*proc, context);
        editor.setSize (sheet.size.x, sheet.size.y);
        editor.setVisible (true);
        play (editor, signal);
        if (sheet.delta)
        {
            const auto event =
                press (editor.thresholdColumn(), {36.0f, 200.0f}, juce::ModifierKeys::rightButtonModifier);
            editor.thresholdColumn().mouseDown (event);
            editor.mouseDown (event);
        }

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        EXPECT_FALSE (qb::test::isBlank (image));
        EXPECT_GT (editor.grMeter().peakHold (0).shown, 3.0f);
        EXPECT_LT (editor.grMeter().peakHold (0).shown, 7.0f);
        EXPECT_GT (editor.grMeter().peakHold (1).shown, 2.0f);
        // The bursts peak near −3 dBFS after the +6 dB trim; the meter's 20 ms attack holds less.
        EXPECT_GT (editor.inputColumn().peakHold().shown, -9.0f);
        EXPECT_LT (editor.inputColumn().peakHold().shown, -2.0f);
        EXPECT_TRUE (editor.controlCluster().releaseReadout().getText().startsWith ("AUTO"));

        ASSERT_TRUE (qb::test::writePng (image, folder, name));
    }
}
