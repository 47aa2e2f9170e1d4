// Paints the echo display alone, as the panel shows it, after about three seconds of a click
// train at 120 BPM through the processor, with the live frame an open editor would hand it: both
// views at the three editor scales (Small 0.727, Medium 0.95, Large 1.15) in Aqua, Neutral and
// Amber muted, plus Dual, Stereo-offset and bypassed sheets. Writes
// <build>/gallery/delay-display-<view>-<size>-<theme>[-<case>].png for a person to look at.

#include "modules/delay/ParameterIds.h"
#include "modules/delay/ui/DelayPanel.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/delay/ui/DelayRig.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace qbdelay_m3;

struct Size
{
    const char* name;
    float scale;
};
constexpr Size kSizes[] = {{"small", 0.727f}, {"medium", 0.95f}, {"large", 1.15f}};

/** Plays the click train into a panel showing `space` or the Timeline and hands its display the
    live frame; the panel is painted right after a click, while its echoes flash. */
void playInto (qb::test::DelayRig& rig, DelayPanel& panel, bool space)
{
    rig.processor->setSpaceView (space);
    panel.applyView();
    rig.playClicks (3030);
    panel.timerCallback();
    // While bypassed the panel hands the display nothing live.
    panel.display.setLive (panel.shownRawValues().bypass
                               ? ui::LiveFrame{}
                               : rig.liveFrame (panel.currentPreview(), panel.currentMarks(), space));
}

/** The display painted at `scale` over the panel's background, as the scaled editor shows it. */
juce::Image paintDisplay (DelayPanel& panel, float scale)
{
    auto& d = panel.display;
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) d.getWidth() * scale),
                       juce::roundToInt ((float) d.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (panel.palette().background);
    g.addTransform (juce::AffineTransform::scale (scale));
    d.paintEntireComponent (g, false);
    return image;
}

qb::ui::EmbedContext embedded (qb::ui::ThemeId theme, bool muted)
{
    qb::ui::EmbedContext c;
    c.embedded = true;
    c.theme = theme;
    c.mutedColours = muted;
    return c;
}

void write (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (qb::test::writePng (image, juce::File (QB_GALLERY_DIR), name));
}
} // namespace

TEST (DelayDisplayGallery, PaintsBothViewsAtEverySizeInThreeThemesWithClicksPlaying)
{
    qb::test::TemporaryHome home;
    for (const auto space : {false, true})
        for (const auto& size : kSizes)
            for (const auto& look : qb::test::kGalleryLooks)
            {
                qb::test::DelayRig rig;
                rig.set (kFeedbackPctId, 60.0f);
                DelayPanel panel (*rig.processor, embedded (look.theme, look.muted));
                playInto (rig, panel, space);

                const auto name = juce::String ("delay-display-") + (space ? "space-" : "timeline-") +
                                  size.name + "-" + look.name + ".png";
                SCOPED_TRACE (name);
                const auto& live = panel.display.liveFrame();
                EXPECT_GT (live.inputLevel, 0.5f) << "painted right after a click";
                EXPECT_GT (live.onsetEchoCount + live.levelEchoCount, 0) << "echoes glow";

                const auto image = paintDisplay (panel, size.scale);
                const auto s = size.scale;
                const auto bg = panel.palette().background;
                const auto area = [s] (int x, int y, int w, int h)
                {
                    return juce::Rectangle<int> (x, y, w, h)
                        .toFloat()
                        .transformedBy (juce::AffineTransform::scale (s))
                        .toNearestInt();
                };
                EXPECT_GT (qb::test::countMarked (image, area (16, 332, 500, 14), bg, 120), 40) << "readout";
                EXPECT_GT (qb::test::countMarked (image, area (40, 60, 680, 240), bg, 150), 200) << "marks";
                write (image, name);
            }
}

TEST (DelayDisplayGallery, PaintsDualStereoOffsetAndBypassed)
{
    qb::test::TemporaryHome home;
    struct Case
    {
        const char* name;
        std::function<void (qb::test::DelayRig&)> set;
    };
    const Case cases[] = {
        {"dual",
         [] (qb::test::DelayRig& rig)
         {
             rig.set (kDualId, 1.0f);
             rig.set (kTimeNoteRId, 7.0f); // 1/8D against 1/4
             rig.set (kFeedbackPctId, 55.0f);
         }},
        {"stereo-offset",
         [] (qb::test::DelayRig& rig)
         {
             rig.set (kStereoModeId, 1.0f);
             rig.set (kLrOffsetPctId, 30.0f);
             rig.set (kFeedbackPctId, 55.0f);
             rig.set (kWidthPctId, 150.0f);
         }},
        {"bypassed", [] (qb::test::DelayRig& rig) { rig.set (kBypassId, 1.0f); }},
    };
    for (const auto& c : cases)
        for (const auto space : {false, true})
        {
            qb::test::DelayRig rig;
            c.set (rig);
            DelayPanel panel (*rig.processor, embedded (qb::ui::ThemeId::aqua, false));
            playInto (rig, panel, space);
            const auto name = juce::String ("delay-display-") + (space ? "space" : "timeline") +
                              "-medium-aqua-" + c.name + ".png";
            SCOPED_TRACE (name);
            write (paintDisplay (panel, 0.95f), name);
        }
}
