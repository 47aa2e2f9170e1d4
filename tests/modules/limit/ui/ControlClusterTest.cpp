// The Limit control cluster: the release readout and its AUTO prefix, the Auto pill and the Style
// box following the host silently and writing single gestures, the stereo-link readout, the mono
// row and the colours after a theme change.

#include "modules/limit/ui/ControlCluster.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/limit/ui/LimitUiFixture.h"

using namespace qb::limit::ui;

namespace
{
// Owns the cluster below the base fixture's processor, theme and clock, which it is built on; a
// derived class's members are destroyed first, so the cluster never outlives them.
struct ClusterFixture : qb::test::LimitUiFixture
{
    std::unique_ptr<ControlCluster> cluster;

    // Builds a new cluster at its fixed size of 166 by 420, which the position checks depend on.
    // Call it after setting any parameter the cluster should start from.
    ControlCluster& make()
    {
        cluster = std::make_unique<ControlCluster> (*proc, theme, clock);
        cluster->setBounds (0, 0, 166, 420);
        return *cluster;
    }

    static juce::String autoText (const juce::String& time) { return ControlCluster::autoPrefix() + time; }
};
} // namespace

// Two paths reach the display at different speeds. The Auto button follows its parameter at once,
// while the readout is rewritten by the 30 Hz refresh, so each change is checked before and after
// a tick.
TEST_F (ClusterFixture, TheReleaseReadoutFollowsTheKnobAtTheTickRateWithTheAutoPrefix)
{
    auto& c = make();
    EXPECT_TRUE (c.isRefreshRunning());
    EXPECT_EQ (c.refreshRateHz(), 30);
    EXPECT_EQ (ControlCluster::autoPrefix(), juce::String (juce::CharPointer_UTF8 ("AUTO \xc2\xb7 ")));
    EXPECT_EQ (c.releaseReadout().getText(), autoText ("100 ms"));

    set ("auto_release", 0.0f);
    EXPECT_FALSE (c.autoButton().getToggleState());                // flipped without a click
    EXPECT_EQ (c.releaseReadout().getText(), autoText ("100 ms")); // not before the tick
    tick (clock);
    EXPECT_EQ (c.releaseReadout().getText(), "100 ms");

    // A knob change shows at the next tick, not at once.
    c.releaseKnob().setValue (250.0, juce::sendNotificationSync);
    // The parameter change is already made, but the old text stays until the refresh runs.
    EXPECT_EQ (c.releaseReadout().getText(), "100 ms");
    tick (clock);
    EXPECT_EQ (c.releaseReadout().getText(), "250 ms");
    EXPECT_FLOAT_EQ (value ("release"), 250.0f);

    set ("auto_release", 1.0f);
    EXPECT_TRUE (c.autoButton().getToggleState());
    tick (clock);
    EXPECT_EQ (c.releaseReadout().getText(), autoText ("250 ms"));

    // An unchanged tick repaints nothing.
    c.setVisible (true);
    auto& repaints = qb::test::recordRepaints (c);
    // Drops whatever becoming visible has queued, so the count below belongs to the five idle
    // ticks alone.
    repaints.clear();
    tick (clock, 5);
    EXPECT_EQ (repaints.count(), 0);
}

// A change by the user must reach the host as one gesture with one begin and one end. A change by
// the host must only update the controls: if it ran their handlers, the value would be written
// back as though the user had touched it.
TEST_F (ClusterFixture, AutoAndStyleWriteOneGestureAndFollowTheHostWithoutTheirHandlers)
{
    auto& c = make();
    EXPECT_EQ (c.styleBox().getSelectedId(), 1);
    EXPECT_EQ (c.styleBox().getText(), "Transparent");

    qb::test::GestureCounter styleGestures (&parameter ("style"));
    c.styleBox().setSelectedId (3, juce::sendNotificationSync); // the user picks "Smooth"
    // Combo box ids start at 1, because JUCE reserves 0 for no selection, while the parameter's
    // choices start at 0. Id 3 is therefore value 2.
    EXPECT_EQ (value ("style"), 2.0f);
    EXPECT_EQ (styleGestures.begins, 1);
    EXPECT_EQ (styleGestures.ends, 1);

    int handlerCalls = 0;
    // Keeps the real handler and wraps it in a counter, so the box still behaves as before while
    // the test sees whether a host change calls it.
    const auto handler = c.styleBox().onChange;
    c.styleBox().onChange = [&]
    {
        ++handlerCalls;
        handler();
    };
    parameter ("style").setValueNotifyingHost (parameter ("style").convertTo0to1 (1.0f)); // the host
    EXPECT_EQ (c.styleBox().getText(), "Punch");
    EXPECT_EQ (handlerCalls, 0);
    // Still the one gesture from the user's pick; the host's change has opened none.
    EXPECT_EQ (styleGestures.begins, 1);

    qb::test::GestureCounter autoGestures (&parameter ("auto_release"));
    c.autoButton().setToggleState (false, juce::dontSendNotification); // a click toggles, then…
    // Calls the handler directly after the silent toggle. The handler reads the button's new
    // state, off, and writes 0 to the parameter.
    c.autoButton().onClick();
    EXPECT_EQ (value ("auto_release"), 0.0f);
    EXPECT_EQ (autoGestures.begins, 1);
    EXPECT_EQ (autoGestures.ends, 1);
}

// The stereo-link readout follows its parameter without a tick, unlike the release readout. Hiding
// the row for a mono bus must leave the other controls visible and in place, so nothing jumps when
// the channel count changes.
TEST_F (ClusterFixture, TheStereoLinkReadoutRoundsHalvesAwayAndTheMonoRowHidesAlone)
{
    auto& c = make();
    struct Row
    {
        float percent;
        const char* text;
    } rows[] = {{49.5f, "50 %"}, {0.0f, "0 %"}, {100.0f, "100 %"}, {12.4f, "12 %"}};
    for (const auto& r : rows)
    {
        set ("stereo_link", r.percent);
        EXPECT_EQ (c.stereoLinkReadout().getText(), r.text) << r.percent;
    }

    // Taken before the row is hidden and compared by child index afterwards, which also requires
    // the children to keep their order.
    std::vector<juce::Rectangle<int>> before;
    for (auto* child : c.getChildren())
        before.push_back (child->getBounds());
    c.setStereoLinkRowVisible (false);
    for (auto* row : std::initializer_list<juce::Component*>{&c.stereoLinkSlider(), &c.stereoLinkReadout(),
                                                             &c.stereoLinkCaptionLabel()})
        EXPECT_FALSE (row->isVisible());
    for (auto* other : std::initializer_list<juce::Component*>{&c.releaseKnob(), &c.releaseReadout(),
                                                               &c.autoButton(), &c.styleBox()})
        EXPECT_TRUE (other->isVisible());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (c.getChildren()[(int) i]->getBounds(), before[i]);
}

TEST_F (ClusterFixture, PlacesItsControlsOnTheirColumnAndFollowsATheme)
{
    auto& c = make();
    // Knob, Style box and slider share the centre line x = 90: 64 + 52/2, 20 + 140/2 and 30 +
    // 120/2. The readout spans the full width instead.
    EXPECT_EQ (c.releaseKnob().getBounds(), juce::Rectangle<int> (64, 144, 52, 52));
    EXPECT_EQ (c.styleBox().getBounds(), juce::Rectangle<int> (20, 286, 140, 20));
    EXPECT_EQ (c.stereoLinkSlider().getBounds(), juce::Rectangle<int> (30, 340, 120, 14));
    EXPECT_EQ (c.stereoLinkReadout().getBounds(), juce::Rectangle<int> (0, 362, 166, 18));
    const auto pill = c.autoButton().getBounds();
    // The pill's width has only a lower bound, so its left edge is checked from the width it
    // actually has, around the same centre line.
    EXPECT_GE (pill.getWidth(), 66);
    EXPECT_EQ (pill.getX(), 90 - pill.getWidth() / 2);
    EXPECT_EQ (pill.getY(), 248);

    // Double-click, Alt-click and Cmd-click reset both sliders to their parameters' defaults (100).
    EXPECT_NEAR (c.releaseKnob().getDoubleClickReturnValue(), 100.0, 1e-4);
    EXPECT_NEAR (c.stereoLinkSlider().getDoubleClickReturnValue(), 100.0, 1e-4);
    // Two reset paths hold the default separately, the slider's double-click value and the knob's
    // own field, and they must agree.
    EXPECT_EQ (c.releaseKnob().getDoubleClickReturnValue(), c.releaseKnob().defaultValue);
    EXPECT_TRUE (c.releaseKnob().resetsToDefault);

    // Assigns a new theme to the object the cluster was built with, then announces it. The
    // look-and-feel change is what makes the controls take their colours again.
    theme = qb::ui::Theme::forId (qb::ui::ThemeId::amber, true);
    c.sendLookAndFeelChange();
    EXPECT_EQ (c.releaseReadout().findColour (juce::Label::textColourId), theme.text);
    EXPECT_EQ (c.releaseCaptionLabel().findColour (juce::Label::textColourId), theme.textDim);
    EXPECT_EQ (c.releaseKnob().findColour (juce::Slider::rotarySliderFillColourId), theme.accent);
    EXPECT_EQ (c.stereoLinkSlider().findColour (juce::Slider::trackColourId), theme.accent);
}
