// Renders the Color editor for people to look at: build/gallery/color-<size>-<theme>.png at every
// size preset in Aqua, Neutral and muted Amber after half a second of a drum loop with drive 0.6,
// ticked at 60 Hz as the rack would; color-utilities-<size>-<theme>.png with the Utilities open and
// Auto Gain on; and one bypassed (veiled) sheet.

#include "modules/color/ui/ColorEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/color/ui/ColorUiFixture.h"

using namespace qb::color;

namespace
{
struct GalleryFixture : qb::test::ColorUiFixture
{
    /** An editor at `w` × `h` in `look` after half a second of drums, painted. */
    juce::Image sheet (int w, int h, const qb::test::GalleryLook& look, bool utilitiesOpen)
    {
        qb::ui::EmbedContext context;
        context.embedded = true;
        context.theme = look.theme;
        context.mutedColours = look.muted;
        ColorEditor editor (*proc, context);
        editor.setSize (w, h);
        editor.setVisible (true);
        editor.setUtilitiesOpen (utilitiesOpen);
        editor.refreshClock().setTimeSource ([this] { return now; });

        const auto signal = qb::test::kickBursts (0.55, rate);
        const auto chunk = (size_t) (rate / 60.0);
        for (size_t start = 0; start < signal.size(); start += chunk)
        {
            const auto end = std::min (start + chunk, signal.size());
            run (std::vector<float> (signal.begin() + (long) start, signal.begin() + (long) end));
            tick (editor.refreshClock());
        }
        EXPECT_GT (editor.ribbon().motion.glowIntensity, 0.01);
        EXPECT_GT (editor.ribbon().inputLevel, 0.0f);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        // The warm glow tints the ribbon beside the Drive knob, where nothing else is drawn (the
        // Utilities panel covers that place while open).
        const auto ribbon = editor.ribbon().getBounds();
        const auto beside = juce::Rectangle<int> (20, 20).withCentre (
            {ribbon.getX() + ribbon.getWidth() * 3 / 10, ribbon.getCentreY()});
        if (!utilitiesOpen)
        {
            EXPECT_GT (qb::test::countMarked (image, beside, editor.theme().backgroundRaised, 30), 300);
        }
        return image;
    }
};

struct Size
{
    const char* name;
    int w, h;
};
const Size kSizes[] = {{"small", 800, 480}, {"medium", 1100, 600}, {"large", 1300, 720}};
} // namespace

TEST_F (GalleryFixture, WritesTheColorEditorAtEverySizeInThreeThemes)
{
    const juce::File folder (QB_GALLERY_DIR);
    set ("drive", 0.6f);

    for (const auto& size : kSizes)
        for (const auto& look : qb::test::kGalleryLooks)
        {
            const auto name = juce::String ("color-") + size.name + "-" + look.name + ".png";
            SCOPED_TRACE (name);
            const auto image = sheet (size.w, size.h, look, false);
            EXPECT_FALSE (qb::test::isBlank (image));
            ASSERT_TRUE (qb::test::writePng (image, folder, name));
        }

    set ("autoGain", 1.0f);
    for (const auto& size : kSizes)
        for (const auto& look : qb::test::kGalleryLooks)
        {
            const auto name = juce::String ("color-utilities-") + size.name + "-" + look.name + ".png";
            SCOPED_TRACE (name);
            ASSERT_TRUE (qb::test::writePng (sheet (size.w, size.h, look, true), folder, name));
        }
    set ("autoGain", 0.0f);

    set ("bypass", 1.0f);
    qb::ui::EmbedContext context;
    context.embedded = true;
    ColorEditor editor (*proc, context);
    editor.setVisible (true);
    editor.refreshTick (now);
    EXPECT_TRUE (editor.isBypassShown());
    ASSERT_TRUE (qb::test::writePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f),
                                     folder, "color-bypassed-small-aqua.png"));
}
