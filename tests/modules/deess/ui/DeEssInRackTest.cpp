// The De-Ess editor as the rack shows it, on a real rack window put on the desktop (a virtual
// display), driven by a mouse whose events JUCE dispatches itself (PeerMouse) and keys pressed in
// the value boxes: the Listen pill shows what the processor plays, the value boxes show rounded
// texts while typed values reach the rack's host parameters unrounded, and the drawer shows no
// theme caption in the rack.

#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/ModuleInRackFixture.h"
#include "tests/support/TestSettings.h"

#include <cmath>
#include <functional>

using namespace deess::ui;

namespace
{
using qb::test::kLeft;
using qb::test::kRight;

// Tall enough for the open drawer.
class DeEssInRack : public qb::test::ModuleInRackTest<DeEssEditor, qb::rack::schema::ModuleType::DeEss, 900>
{
protected:
    void SetUp() override
    {
        ModuleInRackTest::SetUp();
        deess = moduleEditor;
    }

    deess::DeEssProcessor& deEssProcessor()
    {
        return dynamic_cast<deess::DeEssProcessor&> (deess->processor);
    }

    /** Opens the drawer with a click on "Advanced", as a user does. */
    void openDrawer (qb::test::PeerMouse& mouse)
    {
        mouse.click (deess->advancedButton(), kLeft);
        mouse.pause();
        tick();
        ASSERT_TRUE (deess->isDrawerOpen());
        ASSERT_TRUE (deess->advancedDrawer().isShowing());
    }

    DeEssEditor* deess = nullptr;
};
} // namespace

TEST_F (DeEssInRack, TheListenPillAlwaysShowsWhatTheProcessorPlays)
{
    auto& band = deess->bandStrip();
    const auto bandMiddle = [&]
    {
        const auto b = band.currentBand();
        return juce::Point<float> (band.axis().xOf (std::sqrt (b.lowHz * b.highHz)),
                                   (float) band.getHeight() / 2.0f);
    };
    struct Step
    {
        const char* label;
        std::function<void (qb::test::PeerMouse&)> act;
        int plays; // the processor's audition selector afterwards
    };
    const auto clickListen = [&] (qb::test::PeerMouse& mouse) { mouse.click (deess->listenButton(), kLeft); };
    const Step steps[] = {
        {"Listen latches the band", clickListen, 1},
        {"a right press on the band plays what is removed",
         [&] (auto& m) { m.press (band, kRight, bandMiddle()); }, 0},
        {"its release ends the latch too", [&] (auto& m) { m.release(); }, -1},
        {"the unlit pill latches again", clickListen, 1},
        {"the lit pill turns it off", clickListen, -1},
        {"Listen latches the band", clickListen, 1},
        {"a right press outside the band starts nothing",
         [&] (auto& m) { m.press (band, kRight, juce::Point<float> (2.0f, 10.0f)); }, 1},
        {"but its release ends the latch", [&] (auto& m) { m.release(); }, -1},
        {"the unlit pill latches", clickListen, 1},
    };

    qb::test::PeerMouse mouse (*editor);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        mouse.pause();
        step.act (mouse);
        EXPECT_EQ (deEssProcessor().auditionBand(), step.plays);
        EXPECT_EQ (deess->listenButton().getToggleState(), step.plays == audition::kDetectionBand);
    }
}

TEST_F (DeEssInRack, ValueBoxesShowRoundedTextsAndTypedValuesKeepFullPrecision)
{
    qb::test::PeerMouse mouse (*editor);
    openDrawer (mouse);
    auto& strip = deess->controlStrip();
    auto& drawer = deess->advancedDrawer();
    struct Case
    {
        const char* parameterId;
        juce::Slider& knob;
        const char* typed;
        float plain;
        const char* shown;
    };
    const Case cases[] = {
        {"release_ms", strip.knob (ControlStrip::release), "137.482", 137.482f, "137 ms"},
        {"release_ms", strip.knob (ControlStrip::release), "99.94", 99.94f, "99.9 ms"},
        {"lookahead_ms", strip.knob (ControlStrip::lookahead), "4.56", 4.56f, "4.6 ms"},
        {"mix", drawer.knob (AdvancedDrawer::mix), "73.4512", 0.734512f, "73 %"},
        {"mix", drawer.knob (AdvancedDrawer::mix), "50 %", 0.5f, "50 %"},
        {"attack_ms", drawer.knob (AdvancedDrawer::attack), "2.3456", 2.3456f, "2.35 ms"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterId) + " typed " + c.typed);
        ASSERT_TRUE (qb::test::typeIntoValueBox (mouse, c.knob, c.typed));
        EXPECT_NEAR (plain (c.parameterId), c.plain, 2e-5f * std::max (1.0f, c.plain));
        EXPECT_EQ (qb::test::valueBoxOf (c.knob)->getText(), juce::String (c.shown));
    }

    // A value the host sets reads rounded the same way once it reaches the editor.
    auto& mix = hostParameter (id, "mix");
    mix.setValueNotifyingHost (mix.convertTo0to1 (0.333333f));
    auto& mixBox = *qb::test::valueBoxOf (drawer.knob (AdvancedDrawer::mix));
    EXPECT_TRUE (qb::test::pumpUntil ([&] { return mixBox.getText() == "33 %"; }, 5000)) << mixBox.getText();
}

TEST_F (DeEssInRack, TheOpenDrawerShowsNoThemeCaptionWithoutItsBox)
{
    qb::test::PeerMouse mouse (*editor);
    openDrawer (mouse);
    auto& drawer = deess->advancedDrawer();
    EXPECT_FALSE (drawer.themeBox().isShowing());
    EXPECT_FALSE (drawer.themeCaptionLabel().isShowing());

    // Nothing is drawn where the theme column would be.
    const auto column = layoutDrawer (drawer.getWidth(), drawer.getHeight()).themeCaption;
    const auto image = qb::test::paintComponent (drawer);
    EXPECT_EQ (qb::test::countMarked (image, column, deess->theme().backgroundRaised, 40), 0);
    // The four knob captions still show.
    for (auto k :
         {AdvancedDrawer::attack, AdvancedDrawer::stereoLink, AdvancedDrawer::mix, AdvancedDrawer::output})
        EXPECT_TRUE (drawer.caption (k).isShowing());
}

TEST_F (DeEssInRack, StereoLinkShowsThatDetectionIsAlwaysLinkedAndCannotBeTurned)
{
    // Detection always runs on both channels together (the engine tests show the parameter
    // changes no sample), so the drawer shows that fact instead of offering a setting.
    qb::test::PeerMouse mouse (*editor);
    openDrawer (mouse);
    auto& link = deess->advancedDrawer().knob (AdvancedDrawer::stereoLink);
    auto& stored = hostParameter (id, "stereo_link");
    stored.setValueNotifyingHost (stored.convertTo0to1 (0.4f)); // as an old session may hold it
    qb::test::pumpMessages (20);

    EXPECT_FALSE (link.isEnabled());
    EXPECT_EQ (link.getTextFromValue (link.getValue()), "Linked");
    EXPECT_DOUBLE_EQ (link.getValue(), link.getMaximum()) << "drawn fully linked";
    EXPECT_FALSE (link.getTooltip().containsIgnoreCase ("how tightly"));
    EXPECT_TRUE (link.getTooltip().contains ("Always linked")) << link.getTooltip();

    const auto centre = link.getLocalBounds().toFloat().getCentre();
    mouse.press (link, kLeft, centre);
    mouse.dragTo (link, centre.translated (0.0f, 60.0f));
    mouse.release();
    EXPECT_FALSE (qb::test::typeIntoValueBox (mouse, link, "10")) << "no box opens to type into";
    qb::test::pumpMessages (20);
    EXPECT_FLOAT_EQ (plain ("stereo_link"), 0.4f) << "the user cannot change it";
}
