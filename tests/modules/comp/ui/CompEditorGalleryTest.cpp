// Renders the Comp editor for people to look at: build/gallery/comp-<size>-<theme>.png at every size
// preset (and with the drawer open) in Aqua, Neutral and muted Amber, after about four seconds of
// drum-like bursts above the threshold with 40 % saturation, ticked at 30 Hz as the rack would.

#include "modules/comp/ui/CompEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/comp/ui/CompUiFixture.h"
#include "tests/support/Signals.h"

using namespace qb::comp::ui;

namespace
{
struct GalleryFixture : qb::test::CompUiFixture
{
};
} // namespace

TEST_F (GalleryFixture, WritesTheCompEditorAtEverySizeInThreeThemes)
{
    const juce::File folder (QB_GALLERY_DIR);

    set ("threshold_db", -26.0f);
    set ("ratio", 4.0f);
    set ("attack_ms", 4.0f);
    set ("color_amount", 40.0f);
    set ("color_character", -35.0f);
    set ("lookahead_ms", 2.5f);
    set ("hq", 1.0f);

    struct Sheet
    {
        int w, h;
    } sizes[] = {{800, 480}, {1100, 600}, {1300, 720}, {1300, 832}};

    const auto signal = qb::test::kickBursts (4.05, rate);
    const auto chunk = (size_t) (rate / 30.0);

    for (const auto& size : sizes)
        for (const auto& look : qb::test::kGalleryLooks)
        {
            const auto name =
                "comp-" + juce::String (size.w) + "x" + juce::String (size.h) + "-" + look.name + ".png";
            SCOPED_TRACE (name);

            qb::ui::EmbedContext context;
            context.embedded = true;
            context.theme = look.theme;
            context.mutedColours = look.muted;
            CompEditor editor (*proc, context);
            editor.setDrawerOpen (size.h > 720);
            editor.setSize (size.w, size.h);
            editor.setVisible (true);

            for (size_t start = 0; start < signal.size(); start += chunk)
            {
                const auto end = std::min (start + chunk, signal.size());
                run (std::vector<float> (signal.begin() + (long) start, signal.begin() + (long) end));
                tick (editor.refreshClock());
            }

            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            EXPECT_FALSE (qb::test::isBlank (image));
            EXPECT_FALSE (editor.historyView().columns().isBlank());
            EXPECT_GT (editor.meterPanel().levels().reductionHold.shown, 1.0f);
            EXPECT_GT (editor.colorCluster().glowLevel(), 0.05f);

            ASSERT_TRUE (qb::test::writePng (image, folder, name));
        }
}
