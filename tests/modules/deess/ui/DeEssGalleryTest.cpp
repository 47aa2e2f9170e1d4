// Renders the De-Ess editor for people to look at: build/gallery/deess-<size>-<theme>.png at every
// size preset (and with the drawer open) in Aqua, Neutral and muted Amber, after about four seconds
// of speech-like material with sibilant 6–8 kHz noise bursts above the threshold, ticked as the
// rack would.

#include "foundation/ui/InterfaceIds.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/deess/ui/DeEssUiFixture.h"
#include "tests/support/Signals.h"

using namespace deess::ui;

namespace
{
struct GalleryFixture : qb::test::DeEssUiFixture
{
};
} // namespace

TEST_F (GalleryFixture, WritesTheDeEssEditorAtEverySizeInThreeThemes)
{
    const juce::File folder (QB_GALLERY_DIR);
    // Voice detection weighs the sibilance against the voiced band: at −59 dB the bursts take 8–12 dB.
    set ("threshold_db", -59.0f);

    struct Sheet
    {
        int w, h;
    } sizes[] = {{760, 480}, {900, 588}, {1100, 680}, {1100, 776}};

    const auto signal = qb::test::sibilantSpeech (4.15, rate); // ends inside a burst: arc and reduction lit

    for (const auto& size : sizes)
        for (const auto& look : qb::test::kGalleryLooks)
        {
            const auto name =
                "deess-" + juce::String (size.w) + "x" + juce::String (size.h) + "-" + look.name + ".png";
            SCOPED_TRACE (name);

            qb::ui::EmbedContext context;
            context.embedded = true;
            context.theme = look.theme;
            context.mutedColours = look.muted;
            DeEssEditor editor (*proc, context);
            editor.setDrawerOpen (size.h == 776);
            editor.setSize (size.w, size.h);
            editor.setVisible (true);
            play (signal, editor.refreshClock());

            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            EXPECT_FALSE (qb::test::isBlank (image));
            EXPECT_FALSE (editor.waveformView().columns().isBlank());
            EXPECT_GT (editor.meterPanel().levels().reductionHold.shown, 1.0f);
            EXPECT_GT ((double) editor.controlStrip()
                           .knob (ControlStrip::threshold)
                           .getProperties()[qb::ui::kDetectionLevelProperty],
                       0.0);

            ASSERT_TRUE (qb::test::writePng (image, folder, name));
        }
}
