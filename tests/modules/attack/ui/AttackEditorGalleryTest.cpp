// Renders the Attack editor for people to look at: build/gallery/attack-<size>-<theme>.png at the
// three content sizes in Aqua, Neutral and muted Amber, plus attack-980x572-aqua-solo (High Mid
// soloed, Low off). The programme: a drum loop through "Drum Bus Punch", then a hot passage so the
// ceiling chip lights, ticked at 30 Hz as the rack would.

#include "modules/attack/ui/AttackEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/attack/ui/AttackUiFixture.h"

using namespace qb::attack::ui;

namespace
{
struct GalleryFixture : qb::attack::test::AttackUiFixture
{
    const juce::File folder{QB_GALLERY_DIR};

    std::unique_ptr<AttackEditor> makeEditor (qb::ui::ThemeId themeId, bool muted)
    {
        qb::ui::EmbedContext context;
        context.embedded = true;
        context.theme = themeId;
        context.mutedColours = muted;
        auto e = std::make_unique<AttackEditor> (*processor, context);
        e->meterClock = [this] { return nowMs; };
        return e;
    }

    void play (AttackEditor& editor)
    {
        editor.loadPreset (3);
        feed (drums (2.0), [&] { editor.refreshClock().tick(); });
        feed (drums (0.4, 2.2f), [&] { editor.refreshClock().tick(); });
    }

    void write (AttackEditor& editor, const juce::String& name)
    {
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        EXPECT_FALSE (qb::test::isBlank (image));
        ASSERT_TRUE (qb::test::writePng (image, folder, name));
    }
};
} // namespace

TEST_F (GalleryFixture, WritesTheAttackEditorAtEverySizeInThreeThemes)
{
    for (const auto& size : {juce::Point<int> (764, 446), {980, 572}, {1176, 686}})
        for (const auto& look : qb::test::kGalleryLooks)
        {
            const auto name =
                "attack-" + juce::String (size.x) + "x" + juce::String (size.y) + "-" + look.name + ".png";
            SCOPED_TRACE (name);
            auto editor = makeEditor (look.theme, look.muted);
            editor->setSize (size.x, size.y);
            editor->setVisible (true);
            play (*editor);
            EXPECT_TRUE (editor->ceilingChip().isLit());
            EXPECT_GT (editor->card (0).scope.activeFrames(), 0);
            EXPECT_EQ (editor->footerLine().lineText(), "ALL BANDS  punchier, tighter");
            write (*editor, name);
        }
}

TEST_F (GalleryFixture, WritesTheSoloSheet)
{
    auto editor = makeEditor (qb::ui::ThemeId::aqua, false);
    editor->setSize (980, 572);
    editor->setVisible (true);
    editor->loadPreset (3);
    set ("b0On", 0.0f);
    processor->setSolo (2, true);
    feed (drums (2.0), [&] { editor->refreshClock().tick(); });
    EXPECT_FALSE (editor->card (1).showsAudible());
    EXPECT_EQ (editor->footerLine().lineText(), "SOLO:  HIGH MID  punchier, tighter");
    write (*editor, "attack-980x572-aqua-solo.png");
}
