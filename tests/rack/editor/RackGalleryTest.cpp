// Paints the rack window at every size preset in Aqua, Neutral and Amber muted, and once with
// the rack bypassed, on the factory session after a few hundred milliseconds of signal at
// 48 kHz; checks each paint and writes <build>/gallery/rack-<size>-<theme>[-bypassed].png for a
// person to look at.

#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/SizePresets.h"
#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackLayout.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::ui::RackV3Editor;
using qb::ui::ThemeId;

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr int kPlayedMs = 300;

struct Look
{
    const char* name;
    ThemeId theme;
    bool muted;
};
const Look kLooks[] = {
    {"aqua", ThemeId::aqua, false},
    {"neutral", ThemeId::neutral, false},
    {"amber-muted", ThemeId::amber, true},
};

/** Plays a sine with a little noise through the rack, as a host would. */
void play (RackV3Processor& rack)
{
    rack.prepareToPlay (kFs, kBlock);
    const int total = (int) (kFs * kPlayedMs / 1000);
    const auto tone = qb::test::sine (220.0, kFs, total, 0.25f);
    const auto hiss = qb::test::noise (total, 7, 0.05f);
    juce::AudioBuffer<float> buffer (rack.getTotalNumInputChannels(), kBlock);
    juce::MidiBuffer midi;
    for (int pos = 0; pos + kBlock <= total; pos += kBlock)
    {
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (ch, i, tone[(size_t) (pos + i)] + hiss[(size_t) (pos + i)]);
        rack.processBlock (buffer, midi);
    }
}

void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (qb::test::writePng (image, juce::File (QB_GALLERY_DIR), name));
}

/** Inked pixels of `area` that differ clearly from the background. */
int marked (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += qb::test::colourDistance (image.getPixelAt (x, y), background) > 60 ? 1 : 0;
    return n;
}

juce::Image paintWindow (int presetIndex, const Look& look, bool bypassed)
{
    qb::test::TemporaryHome home;
    EXPECT_TRUE (home.ok());
    {
        qb::rack::ui::RackPrefs prefs (qb::ui::brandFolder());
        prefs.setThemeId (look.theme);
        prefs.setMutedColours (look.muted);
        prefs.setSizePreset (presetIndex);
    }

    RackV3Processor rack;
    if (bypassed)
        rack.parameter ("rack.bypass")->setValueNotifyingHost (1.0f);
    play (rack);

    juce::Image image;
    {
        RackV3Editor editor (rack);
        if (bypassed)
            editor.body().bypassButton.setToggleState (true, juce::dontSendNotification);
        editor.timerCallback();

        const auto expected = qb::rack::ui::layout::presetWindowSize (presetIndex);
        EXPECT_EQ (editor.getWidth(), expected.x);
        EXPECT_EQ (editor.getHeight(), expected.y);

        image = qb::test::paintComponent (editor);
        const auto& theme = editor.body().currentTheme();
        const auto& body = editor.body();
        EXPECT_EQ (image.getPixelAt (editor.getWidth() / 2, 30), theme.background) << "opaque background";
        EXPECT_GT (marked (image, body.lockup.getBounds(), theme.background), 100) << "lockup";
        EXPECT_GT (marked (image, body.abStrip.getBounds(), theme.background), 50) << "A/B strip";
        EXPECT_GT (marked (image, body.footerLabel.getBounds(), theme.background), 50) << "footer line";
        EXPECT_GT (marked (image, body.addSlot.getBounds(), theme.background), 50) << "add slot";
        EXPECT_GT (marked (image, body.chainName.getBounds(), theme.background), 50) << "chain row";
        EXPECT_EQ (marked (image, body.focusArea().reduced (4), theme.background), 0)
            << "an empty focus area while no module editor exists";
    }
    rack.releaseResources();
    return image;
}
} // namespace

TEST (RackGallery, PaintsTheWindowAtEverySizeInThreeThemes)
{
    const auto& presets = qb::ui::model::kSizePresets;
    for (int i = 0; i < (int) presets.size(); ++i)
        for (const auto& look : kLooks)
        {
            const auto size = qb::rack::ui::layout::presetWindowSize (i);
            const auto name =
                "rack-" + juce::String (size.x) + "x" + juce::String (size.y) + "-" + look.name + ".png";
            SCOPED_TRACE (name);
            writePng (paintWindow (i, look, false), name);
        }
}

TEST (RackGallery, PaintsTheBypassedRack)
{
    writePng (paintWindow (1, kLooks[0], true), "rack-1120x868-aqua-bypassed.png");
}
