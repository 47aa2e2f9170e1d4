// Renders the Gate editor for people to look at: build/gallery/gate-<size>-<theme>.png at every
// size preset in Aqua, Neutral and muted Amber, after about four seconds of drum hits over a noise
// floor, ticked as the rack would.

#include "foundation/ui/InterfaceIds.h"
#include "modules/gate/ui/GateEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/gate/ui/GateUiFixture.h"

using namespace gate::ui;

namespace
{
struct GalleryFixture : qb::test::GateUiFixture
{
};
} // namespace

TEST_F (GalleryFixture, WritesTheGateEditorAtEverySizeInThreeThemes)
{
    const juce::File folder (QB_GALLERY_DIR);
    struct Sheet
    {
        int w, h;
    } sizes[] = {{760, 480}, {900, 588}, {1100, 680}};

    // Ends as the gate closes after a hit: the dot, the arc, the reduction and the meters are lit.
    const auto signal = drums (4.25);

    for (const auto& size : sizes)
        for (const auto& look : qb::test::kGalleryLooks)
        {
            const auto name =
                "gate-" + juce::String (size.w) + "x" + juce::String (size.h) + "-" + look.name + ".png";
            SCOPED_TRACE (name);

            qb::ui::EmbedContext context;
            context.embedded = true;
            context.theme = look.theme;
            context.mutedColours = look.muted;
            GateEditor editor (*proc, context);
            editor.setSize (size.w, size.h);
            editor.setVisible (true);
            play (signal, editor.refreshClock());

            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            EXPECT_FALSE (qb::test::isBlank (image));
            EXPECT_FALSE (editor.activityLane().columns().isBlank());
            EXPECT_TRUE (editor.curveView().showsDot());
            EXPECT_GT (editor.meterPanel().levels().inDb[0], -60.0f);
            EXPECT_GT (editor.meterPanel().levels().reductionDb, 1.0f);

            ASSERT_TRUE (qb::test::writePng (image, folder, name));
        }
}
