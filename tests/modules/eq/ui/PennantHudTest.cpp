// The floating band panel on a real EQ processor: its size and layout per filter type, the gain
// tint, the dynamics strip (one-click switch, fold and unfold), colours, its outline and hit test.

#include "modules/eq/ui/PennantHud.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

using qb::ui::PennantHud;
using HudId = qb::ui::PennantHud::ButtonId;
namespace model = qb::ui::model;

namespace
{
class PennantHudTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        hud = std::make_unique<PennantHud> (*processor, theme);
        makeBand (4, qb::Bell, 1000.0f, 3.0f);
        gestures.clear();
    }

    /** Shows band `b` at its preferred size, the tip at mid-height on the chosen side. */
    void show (int b, bool onLeft = false)
    {
        hud->showForBand (b);
        place (onLeft);
    }

    void place (bool onLeft = false)
    {
        const auto size = hud->preferredSize();
        model::PennantPlacementResult p;
        p.bounds = {100.0f, 50.0f, (float) size.x, (float) size.y};
        p.anchor = {onLeft ? 100.0f + (float) size.x : 100.0f, 50.0f + (float) size.y / 2.0f};
        p.onLeft = onLeft;
        hud->setPlacement (p);
    }

    /** A press and release `xFromRight` px left of the strip's right end, with `button`. */
    void clickStrip (int xFromRight, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        const auto strip = hud->getStripArea();
        const juce::Point<float> at ((float) (strip.getRight() - xFromRight), (float) strip.getCentreY());
        hud->mouseDown (qb::test::mouseEventOn (*hud, button, 1, false, at));
        hud->mouseUp (qb::test::mouseEventOn (*hud, button, 1, false, at));
    }

    std::unique_ptr<PennantHud> hud;
};

TEST_F (PennantHudTest, ItsHeightFollowsTheRowsAndTheDynamicsSectionOfTheType)
{
    show (4);
    EXPECT_EQ (hud->preferredSize(), juce::Point<int> (176, 167)); // 56 + 4 rows + the strip
    EXPECT_FALSE (hud->isDynamicsOpen());

    clickStrip (5); // the chevron
    EXPECT_TRUE (hud->isDynamicsOpen());
    EXPECT_EQ (hud->preferredSize(), juce::Point<int> (176, 278)); // + switches and four dynamics rows
    place();
    EXPECT_TRUE (hud->getButton (HudId::dynamics).isVisible());
    EXPECT_TRUE (hud->getThresholdSlider().isVisible());

    setBand (4, "type", (float) qb::HighPass);
    hud->refresh();
    EXPECT_EQ (hud->preferredSize(), juce::Point<int> (176, 128)); // no strip at all
    EXPECT_TRUE (hud->getStripArea().isEmpty() || !hud->isDynamicsSupported());
    place();
    EXPECT_EQ (hud->getButton (HudId::bypass).getY(), 18); // 12 × 3 − 22 = 14, plus 4
    EXPECT_FALSE (hud->getThresholdSlider().isVisible());
}

TEST_F (PennantHudTest, TheTipSideGivesUpFourteenPixels)
{
    show (4, false);
    EXPECT_EQ (hud->getButton (HudId::bypass).getX(), 14 + 4);
    EXPECT_EQ (hud->getTypeField().getX(), 14 + 4 + 20 + 4);
    EXPECT_EQ (hud->getTypeField().getRight(), 176 - 4);
    show (4, true);
    EXPECT_EQ (hud->getButton (HudId::bypass).getX(), 4);
    EXPECT_EQ (hud->getTypeField().getRight(), 176 - 14 - 4);

    // The outline's tip is on the node's side.
    EXPECT_TRUE (hud->shapePath().contains (175.0f, (float) hud->getHeight() / 2.0f));
    EXPECT_FALSE (hud->shapePath().contains (170.0f, 2.0f));
    EXPECT_TRUE (hud->shapePath().contains (2.0f, 2.0f));
}

TEST_F (PennantHudTest, GainIsRedForCutsGreenForBoostsAndPlainAtZero)
{
    show (4);
    auto& gain = *hud->getRow (model::gainRow).row;
    const auto tintFor = [&] (float g)
    {
        setBand (4, "gain", g);
        hud->refresh();
        return gain.getValueTint();
    };
    EXPECT_EQ (tintFor (-3.0f), theme.danger);
    EXPECT_EQ (tintFor (3.0f), juce::Colour (74, 222, 104));
    EXPECT_EQ (tintFor (0.0f), std::nullopt);

    setBand (4, "gain", -3.0f);
    setBand (4, "type", (float) qb::Notch); // no gain row: never tinted
    hud->refresh();
    EXPECT_FALSE (hud->getRow (model::gainRow).visible);
    EXPECT_EQ (gain.getValueTint(), std::nullopt);
}

TEST_F (PennantHudTest, TheStripSwitchesDynamicsOnInOneClick)
{
    show (4);
    EXPECT_EQ (hud->chevronHintText(), "Dyn");
    int edits = 0;
    hud->onBandEdited = [&] { ++edits; };

    clickStrip (60); // the text, not the chevron
    EXPECT_EQ (band (4, "dyn_active"), 1.0f);
    EXPECT_EQ (band (4, "dyn_range"), -1.5f);
    EXPECT_EQ (band (4, "dyn_auto"), 1.0f);
    EXPECT_EQ (hud->chevronHintText(), juce::String (juce::CharPointer_UTF8 ("Dyn On \xc2\xb7 Auto")));
    EXPECT_FALSE (hud->isDynamicsOpen());
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (gestures.allClosed());

    setBand (4, "dyn_auto", 0.0f);
    EXPECT_EQ (hud->chevronHintText(), "Dyn On");
    setBand (4, "type", (float) qb::Notch);
    hud->refresh();
    clickStrip (60); // no dynamics for a notch: nothing happens
    EXPECT_EQ (band (4, "dyn_active"), 1.0f);
    EXPECT_EQ (edits, 1);
}

TEST_F (PennantHudTest, TheRightButtonNeitherSwitchesNorFoldsTheStrip)
{
    // The strip's two click areas are buttons: the right button is left to the curve view (its
    // audition), so a right click on either, once or twice, changes no value and folds nothing.
    show (4);
    int edits = 0;
    hud->onBandEdited = [&] { ++edits; };
    const std::pair<const char*, int> spots[] = {{"the switch", 60}, {"the chevron", 4}};
    for (const auto& [name, xFromRight] : spots)
    {
        SCOPED_TRACE (name);
        for (int click = 0; click < 2; ++click)
        {
            clickStrip (xFromRight, juce::ModifierKeys::rightButtonModifier);
            EXPECT_EQ (band (4, "dyn_active"), 0.0f);
            EXPECT_FALSE (hud->isDynamicsOpen());
            EXPECT_EQ (edits, 0);
            EXPECT_EQ (gestures.begins + gestures.writesOutside, 0);
        }
    }
}

TEST_F (PennantHudTest, ThePlacementFieldWearsThePlacementsColour)
{
    show (4);
    EXPECT_EQ (hud->getPlacementField().textColour, qb::ui::kCurveRestNeutral);
    setBand (4, "placement", (float) qb::Side);
    hud->refresh();
    EXPECT_EQ (hud->getPlacementField().textColour, qb::ui::kPlacementColours[3]);
    EXPECT_EQ (hud->getTypeField().textColour, theme.text);
}

TEST_F (PennantHudTest, ItLetsClicksThroughWhereTheCurveViewSaysSoAndOutsideItsOutline)
{
    show (4);
    EXPECT_TRUE (hud->hitTest (100, 20));
    EXPECT_FALSE (hud->hitTest (1, 2)); // beside the tip, outside the pennant
    hud->hitPassesThrough = [] (juce::Point<int> p) { return p.x > 90 && p.x < 110; };
    EXPECT_FALSE (hud->hitTest (100, 20));
    EXPECT_TRUE (hud->hitTest (140, 20));

    hud->showForBand (-1);
    EXPECT_FALSE (hud->isVisible());
    EXPECT_FALSE (hud->hitTest (140, 20));
}

TEST_F (PennantHudTest, AnIdleRefreshRepaintsNothingAndABandChangeRebindsEverything)
{
    show (4);
    hud->setVisible (true);
    auto& repaints = qb::test::recordRepaints (*hud);
    hud->refresh();
    repaints.clear();
    for (int i = 0; i < 3; ++i)
        hud->refresh();
    EXPECT_EQ (repaints.count(), 0);

    hud->setLatched (true);
    EXPECT_GT (repaints.count(), 0);
    EXPECT_EQ (hud->getButton (HudId::solo).getToggleState(), true);

    makeBand (6, qb::LowShelf, 100.0f, -2.0f);
    hud->showForBand (6);
    EXPECT_EQ (hud->getRow (model::freqRow).row->getSlot(), 6);
    EXPECT_TRUE (hud->getRow (model::shapeRow).visible);
    EXPECT_FALSE (hud->getRow (model::slopeRow).visible);
    EXPECT_EQ (hud->getButton (HudId::remove).getTitle(), "Remove Band 7");

    // Painting completes and stays inside the panel in both grounds.
    for (auto ground : {model::Dark, model::Lighter})
    {
        hud->setGround (ground);
        place();
        const auto image = qb::test::paintComponent (*hud);
        EXPECT_GT (qb::test::countInked (image, image.getBounds()), 1000);
    }
}

} // namespace
