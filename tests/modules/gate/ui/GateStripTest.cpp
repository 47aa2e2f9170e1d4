// The Gate control strip: its layout rules at the worked size and when tiny, the value texts and
// tooltips, the detector arc on the threshold's own scale, the sidechain switch (one gesture, no
// toggling off, relit by the host) and drags that end when it goes inactive or is destroyed.

#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/gate/ui/ControlStrip.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/modules/gate/ui/GateUiFixture.h"

#include <limits>

using namespace gate::ui;
using juce::Rectangle;
using qb::test::mouseEventOn;

namespace
{
// These tests drive a control strip without the full editor: a plain component stands in as its
// parent, and a clock owned by the fixture is ticked by hand. Values travel both ways, from
// parameters into knob texts, the arc and the lit segment, and from clicks and drags back into
// parameter gestures. The clock and parent belong to the fixture and so outlive each test's local
// strip. A strip that has to refresh must first go through show, which gives it a visible place in
// the parent.
struct StripFixture : qb::test::GateUiFixture
{
    qb::ui::RefreshClock clock;
    juce::Component editor;

    void SetUp() override
    {
        // This override replaces the base's SetUp, so the base has to be called here or its
        // preparation would not run.
        GateUiFixture::SetUp();
        editor.setSize (760, 480);
    }

    ControlStrip& show (ControlStrip& strip)
    {
        editor.addAndMakeVisible (strip);
        // These are the bounds the editor's layout gives the strip at 760 x 480.
        strip.setBounds (0, 316, 760, 164);
        return strip;
    }

    static void startDrag (juce::Slider& slider)
    {
        // Presses at the centre and moves 20 px up without a mouseUp, so the drag is still open
        // when this returns.
        const auto c = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, false, c));
        slider.mouseDrag (
            mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, -20)));
    }

    static double arc (ControlStrip& strip)
    {
        // A property that was never set converts to 0.0, so a missing arc and an empty one read
        // the same.
        return (double) strip.knob (ControlStrip::threshold).getProperties()[qb::ui::kDetectionLevelProperty];
    }
};
} // namespace

TEST (GateControlStripLayout, PlacesEveryPartAtTheWorkedSizeAndNothingWhenTooNarrow)
{
    const auto l = layoutControlStrip (760, 164);
    EXPECT_EQ (l.sidechainCaption, Rectangle<int> (632, 6, 118, 12));
    EXPECT_EQ (l.sidechainSwitch, Rectangle<int> (632, 18, 118, 26));
    EXPECT_EQ (l.levelCaption, Rectangle<int> (10, 6, 333, 12));
    // The threshold's cell is about twice as wide as the others in its group, 133 against 66, and
    // the cells follow on without a gap: 10 + 133 = 143, where the ratio's begins.
    EXPECT_EQ (l.knobCaptions[ControlStrip::threshold], Rectangle<int> (10, 18, 133, 13));
    EXPECT_EQ (l.knobs[ControlStrip::threshold], Rectangle<int> (14, 35, 125, 119));
    EXPECT_EQ (l.timeCaption, Rectangle<int> (354, 6, 262, 12));
    for (int i = 0; i < 3; ++i)
    {
        // Relies on the enum listing the three knobs from ratio, and below the four from attack,
        // in the order they stand on screen.
        const auto k = (size_t) ControlStrip::ratio + (size_t) i;
        EXPECT_EQ (l.knobCaptions[k], Rectangle<int> (143 + 66 * i, 18, 66, 13)) << i;
        // Knobs are inset 4 px on each side of their cell: 66 - 8 = 58 here and 65 - 8 = 57 in the
        // time group. Their differing heights all centre near y = 94.
        EXPECT_EQ (l.knobs[k], Rectangle<int> (147 + 66 * i, 55, 58, 78)) << i;
    }
    for (int i = 0; i < 4; ++i)
    {
        const auto k = (size_t) ControlStrip::attack + (size_t) i;
        EXPECT_EQ (l.knobCaptions[k], Rectangle<int> (354 + 65 * i, 18, 65, 13)) << i;
        EXPECT_EQ (l.knobs[k], Rectangle<int> (354 + 65 * i + 4, 66, 57, 57)) << i;
    }

    // With 10 px margins on both sides, a width of 20 is the largest that leaves nothing to share
    // out.
    for (const auto width : {0, 12, 20})
    {
        const auto tiny = layoutControlStrip (width, 164);
        for (const auto& r : tiny.knobs)
            EXPECT_EQ (r.getWidth(), 0) << width;
        for (const auto& r :
             {tiny.levelCaption, tiny.timeCaption, tiny.sidechainCaption, tiny.sidechainSwitch})
            EXPECT_EQ (r.getWidth(), 0) << width;
    }
    // Four pixels are less than the captions alone need, so the heights must stop at zero instead
    // of going negative.
    const auto flat = layoutControlStrip (300, 4);
    for (const auto& r : flat.knobs)
        EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);
}

TEST_F (StripFixture, ValueTextsAndTooltips)
{
    ControlStrip strip (*proc, theme, clock);
    struct Case
    {
        // The table covers the switches in format: a ratio of 100 has its own text instead of a
        // number, and times lose their decimal as they grow, 37.4821 reading 37.5 ms but 150
        // reading 150 ms.
        ControlStrip::Knob knob;
        const char* id;
        float value;
        juce::String text;
    } cases[] = {
        {ControlStrip::ratio, "ratio", 4.0f, "4.0 : 1"},
        {ControlStrip::ratio, "ratio", 50.0f, "50.0 : 1"},
        {ControlStrip::ratio, "ratio", 100.0f, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e : 1"))},
        {ControlStrip::threshold, "threshold_db", -45.0f, "-45.0 dB"},
        {ControlStrip::hold, "hold_ms", 25.0f, "25.0 ms"},
        {ControlStrip::hold, "hold_ms", 37.4821f, "37.5 ms"},
        {ControlStrip::release, "release_ms", 150.0f, "150 ms"},
        {ControlStrip::lookahead, "lookahead_ms", 3.0f, "3.0 ms"},
        {ControlStrip::attack, "attack_ms", 1.0f, "1.0 ms"},
    };
    for (const auto& c : cases)
    {
        set (c.id, c.value);
        // The text is made from the slider's own value, so this also proves that the parameter
        // change reached the knob.
        EXPECT_EQ (strip.knob (c.knob).getTextFromValue (strip.knob (c.knob).getValue()), c.text) << c.id;
    }

    EXPECT_EQ (
        strip.knob (ControlStrip::threshold).getTooltip(),
        qb::ui::withGestures (
            "The level the signal has to reach for the gate to open -- the bright arc shows the current "
            "signal level on the same scale."));
    EXPECT_EQ (
        strip.knob (ControlStrip::lookahead).getTooltip(),
        qb::ui::withGestures ("Lets the gate open just before a sound arrives so attacks aren't clipped."));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (strip.sidechainSwitch()->segment (i).getTooltip(),
                   "Whether the gate is triggered by this track or by another one routed in.");
    EXPECT_EQ (strip.caption (ControlStrip::levelCaption).getText(), "Level");
    EXPECT_EQ (strip.caption (ControlStrip::sidechainCaption).getText(), "Sidechain");
}

TEST_F (StripFixture, TheThresholdArcShowsTheDetectorOnTheThresholdsOwnScale)
{
    ControlStrip strip (*proc, theme, clock);
    show (strip);
    // The expected level goes through the parameter's own range, so the test keeps holding if the
    // threshold's scale is changed.
    const auto& range = parameter ("threshold_db").getNormalisableRange();
    struct Case
    {
        // -200 and -61 lie below the scale and clamp to 0, and 3 lies above it and clamps to 1.
        // NaN passes through ordinary clamping, so it needs its own handling to read as 0.
        float detectorDb;
        double level;
    } cases[] = {{-200.0f, 0.0},
                 {-61.0f, 0.0},
                 {-45.0f, (double) range.convertTo0to1 (-45.0f)},
                 {3.0f, 1.0},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0}};
    for (const auto& c : cases)
    {
        proc->detectorDb = c.detectorDb;
        tick (clock, 1);
        EXPECT_NEAR (arc (strip), c.level, 1e-6) << c.detectorDb;
    }

    // -20 dB would light the arc, so the zero below can come just from the display being switched
    // off on the parent.
    proc->detectorDb = -20.0f;
    editor.getProperties().set (qb::ui::processingDisplayProperty, false);
    tick (clock, 1);
    EXPECT_EQ (arc (strip), 0.0);
    strip.getProperties().set (qb::ui::processingDisplayProperty, true); // a nearer ancestor decides
    tick (clock, 1);
    EXPECT_GT (arc (strip), 0.0);
}

TEST_F (StripFixture, ExternalIsOneGestureAClickOnTheLitSegmentKeepsItAndTheHostRelights)
{
    ControlStrip strip (*proc, theme, clock);
    auto& sidechain = *strip.sidechainSwitch();
    EXPECT_EQ (sidechain.litSegment(), 0);
    qb::test::GestureCounter gestures (&parameter ("sc_source"));

    sidechain.segment (1).triggerClick();
    // triggerClick posts a message instead of clicking at once, so the queue has to run before
    // anything is checked.
    qb::test::pumpMessages();
    EXPECT_EQ (value ("sc_source"), 1.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (sidechain.segment (1).getToggleState());
    EXPECT_FALSE (sidechain.segment (0).getToggleState());

    sidechain.segment (1).triggerClick(); // the lit one: stays lit, sends nothing
    qb::test::pumpMessages();
    EXPECT_EQ (sidechain.litSegment(), 1);
    // The count is still one from the first click: clicking the lit segment opened no second
    // gesture.
    EXPECT_EQ (gestures.begins, 1);

    parameter ("sc_source").setValueNotifyingHost (0.0f); // automation or an A/B flip
    // No messages are pumped in between, so the switch has to relight within the notifying call
    // itself.
    EXPECT_EQ (sidechain.litSegment(), 0);
}

TEST_F (StripFixture, KnobDragsEndOnceWhenInactiveOrDestroyed)
{
    // Held by pointer so that the test can destroy the strip in mid drag while the counters are
    // still listening.
    auto strip = std::make_unique<ControlStrip> (*proc, theme, clock);
    show (*strip);
    EXPECT_EQ (strip->refreshRateHz(), ControlStrip::kRefreshHz);
    qb::test::GestureCounter threshold (&parameter ("threshold_db")), hold (&parameter ("hold_ms"));

    startDrag (strip->knob (ControlStrip::threshold));
    startDrag (strip->knob (ControlStrip::hold));
    EXPECT_TRUE (strip->attachment (ControlStrip::hold)->isDragging());
    // Both open drags must be closed by this one call, since no mouseUp is ever sent.
    strip->setActive (false);
    EXPECT_EQ (threshold.ends, 1);
    EXPECT_EQ (hold.ends, 1);
    EXPECT_FALSE (strip->attachment (ControlStrip::hold)->isDragging());
    EXPECT_FALSE (strip->isRefreshRunning());
    strip->setActive (true);
    EXPECT_EQ (strip->refreshRateHz(), 20);

    startDrag (strip->knob (ControlStrip::hold));
    strip.reset();
    // One begin came before the strip went inactive and one after. The matching two ends show that
    // neither path closed a drag twice or left it open.
    EXPECT_EQ (hold.begins, 2);
    EXPECT_EQ (hold.ends, 2);
}
