// The module cards in a real rack window: what the knob and the chip bind to and show, how they
// write (gestures as the host hears them, the Limit's linked pair, the Attack's four bands, host
// automation, a drag interrupted by hiding the window), the power pill, the remove button, the
// states a card shows (off, bypassed, a module after an auditioning one, a listen, delta, solo
// or own bypass of its module, with the footer's line about it, gain reduction), and
// an idle window with eight cards repainting nothing. Real modules where their own behaviour
// matters (the Limit's link, the Attack's ranges), stand-ins elsewhere. Ticks are called
// directly; the proxies tell their listeners on the message loop, which the tests pump briefly.

#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "modules/comp/ParameterIds.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ui/DeEssEditor.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"
#include "rack/editor/RackLayout.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/rack/editor/GestureTexts.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/support/TestSettings.h"

#include <functional>
#include <limits>
#include <set>

namespace
{
using qb::test::fakeKind;
using qb::test::HostLog;
using Cell = qb::rack::ui::RackV3Editor::Impl::Cell;

using qb::test::kLeft;
// A press event carries the mouse button as well as the key, so both flags are set. Releases take
// the button off again with withoutMouseButtons() or use an event without these keys.
const auto kCommandLeft =
    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);

// getValue() is the normalised 0 to 1 position. Mapping it back through the parameter's range lets
// the tests compare in the units a user reads, such as -10 for a threshold in dB.
float plain (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

/** The expectation with " . " written for the status separator. */
juce::String line (const char* text)
{
    // Only a dot with a blank on each side is replaced, so a decimal such as "12.0" in an
    // expectation would be left alone.
    return juce::String (text).replace (" . ", qb::rack::ui::kStatusSeparator);
}

// Writes as host automation does: one value and no gesture around it, so a HostLog counts a write
// but records no "[" or "]". It does not pump messages; a caller that reads a control afterwards
// must pump or tick first.
void setPlain (juce::RangedAudioParameter& p, float value)
{
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

/** Holds `mods` as the current keys while it lives (the coupler reads them at a drag start). */
struct HeldKeys
{
    explicit HeldKeys (juce::ModifierKeys mods) { juce::ModifierKeys::currentModifiers = mods; }
    // Clears the keys rather than restoring what was held before. The modifiers are one static for
    // the whole program, so two of these must not overlap: the end of the inner one would drop the
    // keys of the outer.
    ~HeldKeys() { juce::ModifierKeys::currentModifiers = {}; }
};

/** Presses the slider, moves it to `value` as a drag would, and releases it. */
void dragSliderTo (juce::Slider& slider, double value, juce::ModifierKeys mods = kLeft)
{
    // Stays in scope past the mouseUp, so code that reads the current keys finds the same ones at
    // the press, the move and the release.
    const HeldKeys held (mods);
    slider.mouseDown (qb::test::mouseEventOn (slider, mods));
    // The synchronous notification runs the slider's listeners inside this call. The write to the
    // parameter therefore falls between the press and the release, as in a real drag, without
    // pumping messages in between.
    slider.setValue (value, juce::sendNotificationSync);
    slider.mouseUp (qb::test::mouseEventOn (slider));
}

/** What a card shows about its module in one line: pill, alpha, inactive knob, readout, bar. */
juce::String stateOf (Cell& c)
{
    // A property that was never set reads as a void var, which converts to false, so a knob nobody
    // has marked counts as active.
    const bool inactive = c.knob.getProperties()[qb::ui::kInactiveKnobProperty];
    // The result reads, for example, "ON alpha 1.0 active readout 6.0 bar 6.0". Tests match this
    // text by exact words, by prefix or by what it contains. Since "inactive" contains "active", a
    // search for "active" alone matches both states.
    return c.power.getButtonText() + " alpha " + juce::String (c.knob.getAlpha(), 1) +
           (inactive ? " inactive" : " active") + " readout " + c.grLabel.getText() + " bar " +
           juce::String (c.grBar.valueDb, 1);
}

// Runs the tests that depend on what the real processors do. Its two helpers reach a module's
// parameter through the rack's host parameter, so a test reads and writes the same values that a
// host sees.
class RackCardTest : public qb::test::RackWindowTest
{
protected:
    /** Sets a host parameter of a module and lets the cards hear of it. */
    void setHost (Identity identity, const juce::String& id, float value)
    {
        // The write reaches the parameter at once, but the controls hear of it from the message
        // loop. Without the pump below, a test could press a knob that still shows the old value.
        setPlain (hostParameter (identity, id), value);
        qb::test::pumpMessages (20);
    }
    float hostValue (Identity identity, const juce::String& id)
    {
        return plain (hostParameter (identity, id));
    }
};

class RackCardFakeTest : public qb::test::FakeRackWindowTest
{
};
} // namespace

//==============================================================================
TEST_F (RackCardTest, TheLimitsLinkedPairMovesTogetherWithinItsRangeUnlessTheLinkIsOffAndAResetMovesOneAlone)
{
    // Three drags start from threshold -10 and ceiling -1 with different links and directions.
    // After them, both reset presses are tried with the link on.
    open();
    auto& knob = card (kLimit).knob;
    struct Row
    {
        const char* label;
        bool link;
        juce::ModifierKeys keys;
        float to, threshold, ceiling;
        // The gesture text has "[" for a begin and "]" for an end, in the order the host hears
        // them. "[]" is one closed gesture and an empty text means the parameter was not touched.
        const char* ceilingGestures;
    };
    // The first row asks for a rise of 5 dB, but the ceiling has only 1 dB left below 0. The pair
    // therefore rises by 1 together, to -9 and 0. The second row lowers both by 10, to -20 and
    // -11, and the third moves the threshold by the full 5 with the ceiling left at -1.
    const Row rows[] = {
        {"up: the ceiling reaches 0 dB first", true, kLeft, -5.0f, -9.0f, 0.0f, "[]"},
        {"down: both by the same amount", true, kLeft, -20.0f, -20.0f, -11.0f, "[]"},
        {"link off: the threshold alone", false, kLeft, -5.0f, -5.0f, -1.0f, ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // The row before has left both values moved, so each row sets all three parameters again.
        // These are host writes and not drags, so setting the threshold does not carry the ceiling
        // along.
        setHost (kLimit, "link", row.link ? 1.0f : 0.0f);
        setHost (kLimit, "threshold", -10.0f);
        setHost (kLimit, "out_ceiling", -1.0f);
        // Stops the test if the knob has not caught up with the host, because the distances
        // expected below count from -10.
        ASSERT_EQ (knob.getValue(), -10.0);
        // Created after the setup, so it holds what the drag does and not the writes that prepared
        // the row.
        HostLog log (*processor);

        dragSliderTo (knob, row.to, row.keys);
        EXPECT_FLOAT_EQ (hostValue (kLimit, "threshold"), row.threshold);
        EXPECT_FLOAT_EQ (hostValue (kLimit, "out_ceiling"), row.ceiling);
        // In the first row the slider was set to -5 but has to end at -9, the threshold the linked
        // pair could reach.
        EXPECT_DOUBLE_EQ (knob.getValue(), row.threshold) << "the knob stops where the pair does";
        EXPECT_EQ (log.gesturesOf (hostParameter (kLimit, "threshold")), "[]");
        EXPECT_EQ (log.gesturesOf (hostParameter (kLimit, "out_ceiling")), row.ceilingGestures);
    }
    EXPECT_EQ (processor->focusedIdentity(), kLimit) << "touching a card's control focuses its module";

    // A reset returns the threshold alone to its default, as in the Limit's own editor.
    auto& threshold = hostParameter (kLimit, "threshold");
    // Both presses have to act alike: the left button with the Command key and the left button
    // with the Option key.
    const juce::ModifierKeys resets[] = {
        kCommandLeft,
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)};
    for (const auto keys : resets)
    {
        // The last row above switched the link off. It has to be on here, or the ceiling would
        // stay for that reason and the check would say nothing about the reset.
        setHost (kLimit, "link", 1.0f);
        setHost (kLimit, "threshold", -10.0f);
        setHost (kLimit, "out_ceiling", -1.0f);
        HostLog log (*processor);
        {
            // The keys are held in this inner block only, so they are cleared again before the
            // expectations run.
            const HeldKeys held (keys);
            knob.mouseDown (qb::test::mouseEventOn (knob, keys));
            knob.mouseUp (qb::test::mouseEventOn (knob, keys.withoutMouseButtons()));
        }
        // Compares normalised values, so the tolerance is a share of the whole range and not a
        // number of dB.
        EXPECT_NEAR (threshold.getValue(), threshold.getDefaultValue(), 1.0e-5f);
        EXPECT_FLOAT_EQ (hostValue (kLimit, "out_ceiling"), -1.0f) << "the ceiling stays";
        EXPECT_EQ (log.gesturesOf (threshold), "[]");
        EXPECT_EQ (log.gesturesOf (hostParameter (kLimit, "out_ceiling")), "");
    }
}

TEST_F (RackCardTest, WithLinkOnADragMovesTheLimitsPairAndATypedValueAResetOrAWheelStepMovesOneAsItsHintSays)
{
    // Seven ways of changing one of the linked controls, each from the same start. Only the two
    // drags may take the partner with them.
    open();
    auto& cell = card (kLimit);
    struct Way
    {
        const char* label;
        juce::Slider* control;
        // The id of the parameter this control is bound to. The next field is the id of the other
        // half of the pair.
        const char* own;
        const char* partner;
        std::function<void (juce::Slider&)> act;
        bool movesPartner;
    };
    // Typing -6 moves the ceiling by -5 from its start at -1, while the threshold has to stay at
    // -10. The ASSERT needs a function returning void and leaves only this lambda. If the box is
    // missing, the loop carries on and also reports that the value did not move.
    const auto typed = [] (juce::Slider& s)
    {
        // What the value box hands the slider on Return.
        auto* box = qb::test::valueBoxOf (s);
        ASSERT_NE (box, nullptr);
        box->setText ("-6", juce::sendNotificationSync);
    };
    const auto reset = [] (juce::Slider& s)
    {
        // The key is held as the current modifier and also carried by both events, so the reset is
        // recognised whichever of the two the code looks at.
        const HeldKeys held (kCommandLeft);
        s.mouseDown (qb::test::mouseEventOn (s, kCommandLeft));
        s.mouseUp (qb::test::mouseEventOn (s, kCommandLeft.withoutMouseButtons()));
    };
    const auto wheel = [] (juce::Slider& s)
    {
        // The braces set every field to zero, so the event differs from an empty one only in the
        // downward delta set next.
        juce::MouseWheelDetails details{};
        details.deltaY = -0.5f;
        s.mouseWheelMove (qb::test::mouseEventOn (s), details);
    };
    // Goes down by 3 so that both halves have room: -1 and -10 become -4 and -13. A drag upwards
    // could stop early at the ceiling's 0 dB.
    const auto drag = [] (juce::Slider& s) { dragSliderTo (s, s.getValue() - 3.0); };
    const Way ways[] = {
        {"a value typed into the Ceiling chip", &cell.chip, "out_ceiling", "threshold", typed, false},
        {"a reset of the Ceiling chip", &cell.chip, "out_ceiling", "threshold", reset, false},
        {"a wheel step on the Ceiling chip", &cell.chip, "out_ceiling", "threshold", wheel, false},
        {"a drag of the Ceiling chip", &cell.chip, "out_ceiling", "threshold", drag, true},
        {"a reset of the Threshold knob", &cell.knob, "threshold", "out_ceiling", reset, false},
        {"a wheel step on the Threshold knob", &cell.knob, "threshold", "out_ceiling", wheel, false},
        {"a drag of the Threshold knob", &cell.knob, "threshold", "out_ceiling", drag, true},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.label);
        setHost (kLimit, "link", 1.0f);
        // The two start values must differ from the parameters' defaults and from the typed -6.
        // Otherwise a reset or a typed value would move nothing and the check on the control's own
        // value would fail.
        setHost (kLimit, "threshold", -10.0f);
        setHost (kLimit, "out_ceiling", -1.0f);
        const auto ownBefore = hostValue (kLimit, way.own);
        const auto partnerBefore = hostValue (kLimit, way.partner);
        way.act (*way.control);
        qb::test::pumpMessages (20);
        // The partner is measured against this distance and not against fixed numbers, so one
        // check serves the knob and the chip alike.
        const auto moved = hostValue (kLimit, way.own) - ownBefore;
        // A wheel over a card may scroll the strip instead of stepping the control.
        if (std::string (way.label).find ("wheel") == std::string::npos)
        {
            EXPECT_NE (moved, 0.0f) << "the control's own value moved";
        }
        if (way.movesPartner)
        {
            EXPECT_FLOAT_EQ (hostValue (kLimit, way.partner) - partnerBefore, moved) << "by the same amount";
        }
        else
        {
            // This holds for a wheel event too, whether it stepped the control or scrolled the
            // strip.
            EXPECT_FLOAT_EQ (hostValue (kLimit, way.partner), partnerBefore) << "the partner stays";
        }
    }
}

TEST_F (RackCardTest, AutomationMovesTheKnobWithoutWritingBackOrAGesture)
{
    open();
    auto& knob = card (kComp).knob;
    // Created before the automation write on purpose, so that write is counted. A total of 1 then
    // shows that the knob followed without sending the value back; an echo would make it 2.
    HostLog log (*processor);
    setHost (kComp, "threshold_db", -24.0f);
    EXPECT_NEAR (knob.getValue(), -24.0, 0.01);
    EXPECT_EQ (log.writesTo (hostParameter (kComp, "threshold_db")), 1) << "the automation's own write only";
    // Looks at the gestures of the whole rack, not just at those of the threshold.
    EXPECT_TRUE (log.gestures.empty());
}

TEST_F (RackCardTest, HidingTheWindowMidDragEndsTheGestureAtOnceWritesNothingMoreAndTheKnobSnapsBackOnRelease)
{
    open();
    auto& knob = card (kComp).knob;
    auto& threshold = hostParameter (kComp, "threshold_db");
    // Both drag events below count from this press point, so 40 and 120 pixels are distances from
    // the start and not from one another.
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    HostLog log (*processor);

    knob.mouseDown (qb::test::mouseEventOn (knob, kLeft));
    knob.mouseDrag (qb::test::mouseDragOn (knob, centre, centre + juce::Point<float> (40.0f, 0.0f), kLeft));
    // Keeps the value the first part of the drag reached. It is what the parameter has to hold
    // after the window is hidden and what the knob has to return to on release.
    const float written = plain (threshold);
    ASSERT_GT (log.writesTo (threshold), 0);
    // An open bracket without its partner proves the gesture is still running. Without that, the
    // "[]" after hiding would not show that the hiding ended it.
    ASSERT_EQ (log.gesturesOf (threshold), "[");

    // No mouseUp comes before this, so the end of the gesture has to come from the hiding itself.
    editor->setVisible (false);
    EXPECT_EQ (log.gesturesOf (threshold), "[]") << "ended at once";
    const int writes = log.writesTo (threshold);
    // The slider still gets the mouse and may move on screen. What counts is that the host gets no
    // more writes after its gesture was closed.
    knob.mouseDrag (qb::test::mouseDragOn (knob, centre, centre + juce::Point<float> (120.0f, 0.0f), kLeft));
    EXPECT_EQ (log.writesTo (threshold), writes) << "the rest of the drag writes nothing";
    EXPECT_EQ (plain (threshold), written) << "the values written before stay";
    knob.mouseUp (qb::test::mouseDragOn (knob, centre, centre + juce::Point<float> (120.0f, 0.0f)));
    EXPECT_FLOAT_EQ (static_cast<float> (knob.getValue()), written) << "snapped back to the parameter";
    // The release must not send a second end, since the gesture was already closed when the window
    // was hidden.
    EXPECT_EQ (log.gesturesOf (threshold), "[]");

    // The next drag writes again.
    editor->setVisible (true);
    // A new press has to lift the block left by the interrupted drag. Its own begin and end make
    // the second pair of brackets.
    dragSliderTo (knob, -30.0);
    EXPECT_FLOAT_EQ (plain (threshold), -30.0f);
    EXPECT_EQ (log.gesturesOf (threshold), "[][]");
}

TEST_F (RackCardTest, ThePowerPillWritesExactlyOneOrZeroAsOneGestureAndFollowsTheHostAtOneHalf)
{
    open();
    auto& pill = card (kComp).power;
    // The power is a parameter of the rack and not of the module, and is looked up by an id built
    // from the identity. The pointer is used without a check, so the id has to exist.
    auto& power = *processor->parameter (qb::rack::schema::hostPowerId (kComp));
    EXPECT_FALSE (pill.getToggleState());

    // The values alternate around the switch point so that each one has to flip the pill: off to
    // on at 0.6, to off at 0.4, and to on at exactly 0.5. One half therefore counts as on.
    for (const auto& [value, on] : {std::pair{0.6f, true}, std::pair{0.4f, false}, std::pair{0.5f, true}})
    {
        SCOPED_TRACE (value);
        power.setValueNotifyingHost (value);
        qb::test::pumpMessages (20);
        EXPECT_EQ (pill.getToggleState(), on);
    }
    // Puts the pill back to off, so that the first click below switches on.
    power.setValueNotifyingHost (0.0f);
    qb::test::pumpMessages (20);

    HostLog log (*processor);
    pill.triggerClick();
    // triggerClick() only posts the click to the message loop, so nothing has happened until the
    // messages are pumped.
    qb::test::pumpMessages (40);
    // Compared exactly: a click writes the end of the range, whatever in-between value a host may
    // have sent earlier.
    EXPECT_EQ (power.getValue(), 1.0f);
    EXPECT_EQ (log.gesturesOf (power), "[]");
    EXPECT_EQ (processor->focusedIdentity(), kComp) << "the power first, then the focus";
    // The pill's text and title are checked after a tick, unlike the parameter, which changes with
    // the click.
    tick();
    EXPECT_EQ (pill.getButtonText(), "ON");
    EXPECT_EQ (pill.getTitle(), "Comp on");

    pill.triggerClick();
    qb::test::pumpMessages (40);
    EXPECT_EQ (power.getValue(), 0.0f);
    EXPECT_EQ (log.gesturesOf (power), "[][]");
    tick();
    EXPECT_EQ (pill.getButtonText(), "OFF");
    EXPECT_EQ (pill.getTitle(), "Comp off");
}

TEST_F (RackCardTest, TheAttackCardMovesItsFourBandsTogetherUntilOneRunsOutOfRoom)
{
    open();
    const auto attack = add (ModuleType::Attack);
    auto& c = card (attack);
    // With these two attachments the knob stands for the Attack values of the four bands and the
    // chip for their Sustain values. Without them a control would move a single band.
    ASSERT_NE (c.knobGroupAttachment, nullptr);
    ASSERT_NE (c.chipGroupAttachment, nullptr);
    // The key names come from the same functions as in the other tooltip test, as they can differ
    // by platform. A double click resets the knob but opens the text box on the chip, so the two
    // hints name it in different places.
    const auto keyClicks = qb::ui::optionKeyName() + " + click or " + qb::ui::commandKeyName() + " + click";
    EXPECT_EQ (c.knob.getTooltip(), "Attack, all four bands: drag or scroll to adjust; double click, " +
                                        keyClicks + " to reset to default.");
    EXPECT_EQ (c.chip.getTooltip(), "Sustain, all four bands: drag or scroll to adjust; " + keyClicks +
                                        " to reset to default; double click to type.");

    const juce::StringArray attacks{"b0Attack", "b1Attack", "b2Attack", "b3Attack"};
    const juce::StringArray sustains{"b0Sustain", "b1Sustain", "b2Sustain", "b3Sustain"};
    // Reads the bands back as whole percentages, so 0.1, 0.2, 0.3 and 0.9 become "10 20 30 90".
    // Rounding keeps small float errors out of the comparison.
    auto values = [&] (const juce::StringArray& ids)
    {
        juce::StringArray text;
        for (const auto& id : ids)
            text.add (juce::String (juce::roundToInt (hostValue (attack, id) * 100.0f)));
        return text.joinIntoString (" ");
    };
    // Takes one percentage per id, in order. More values than ids would index past the end of the
    // list.
    auto setAll = [&] (const juce::StringArray& ids, std::initializer_list<float> percent)
    {
        int i = 0;
        for (const float p : percent)
            setPlain (hostParameter (attack, ids[i++]), p / 100.0f);
        qb::test::pumpMessages (20);
    };

    // The ranges are −100 … 100 %.
    setAll (attacks, {10, 20, 30, 90});
    // The mean is (10 + 20 + 30 + 90) / 4 = 37.5 %. The knob shows this mean, and a movement is
    // the distance from it, added to each band.
    EXPECT_NEAR (c.knob.getValue(), 0.375, 1e-6) << "the mean";
    HostLog log (*processor);
    // These keys stay current until the test ends. The Command presses further down carry their
    // extra key on the event alone.
    const HeldKeys held (kLeft);
    c.knob.mouseDown (qb::test::mouseEventOn (c.knob, kLeft));
    // From 0.375 to 0.575 asks for +20 %. The fourth band at 90 has room for 10, so each band gets
    // 10, which keeps the differences between them. The new mean is 190 / 4 = 47.5 %.
    c.knob.setValue (0.575, juce::sendNotificationSync);
    EXPECT_EQ (values (attacks), "20 30 40 100") << "the fourth band has room for 10 only";
    EXPECT_NEAR (c.knob.getValue(), 0.475, 1e-6) << "the knob shows where the group is";
    c.knob.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (values (attacks), "20 30 40 100") << "further up nothing moves";
    // Counts from 0.475, where the group really stands, and not from the 0.9 asked for before. The
    // distance is -20 %, which brings the bands to 0, 10, 20 and 80.
    c.knob.setValue (0.275, juce::sendNotificationSync);
    EXPECT_EQ (values (attacks), "0 10 20 80") << "down moves all four again";
    // The press stayed down through all three moves, so each band must show a single gesture
    // although it was moved more than once.
    c.knob.mouseUp (qb::test::mouseEventOn (c.knob));
    for (const auto& id : attacks)
        EXPECT_EQ (log.gesturesOf (hostParameter (attack, id)), "[]") << id;

    // A typed value on the chip: one gesture per band, the same limit.
    setAll (sustains, {10, 20, 30, 95});
    log.clear();
    auto* box = dynamic_cast<juce::Label*> (c.chip.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    // The mean before is 155 / 4 = 38.75 %, so typing 48.75 asks for +10. The fourth band at 95
    // has room for 5, and each band is raised by that.
    box->setText ("48.75", juce::sendNotificationSync);
    EXPECT_EQ (values (sustains), "15 25 35 100") << "raised by 5, the room the fourth has";
    for (const auto& id : sustains)
        EXPECT_EQ (log.gesturesOf (hostParameter (attack, id)), "[]") << id;

    // Command-click, and a double-click, reset all four and focus the module.
    for (const bool doubleClick : {false, true})
    {
        SCOPED_TRACE (doubleClick ? "double-click" : "Command-click");
        setAll (attacks, {10, 20, 30, 90});
        // Focuses another module first; otherwise the later check that the reset focuses the
        // Attack would pass without any change.
        focus (kEq);
        log.clear();
        if (doubleClick)
            c.knob.mouseDoubleClick (qb::test::mouseEventOn (c.knob, kLeft, 2));
        else
        {
            c.knob.mouseDown (qb::test::mouseEventOn (c.knob, kCommandLeft));
            // Moves the pointer a long way while the button is down. The values must stay at 0, so
            // a reset press must not turn into a drag.
            c.knob.mouseDrag (qb::test::mouseDragOn (c.knob, {30, 60}, {90, 10}, kCommandLeft));
            c.knob.mouseUp (qb::test::mouseEventOn (c.knob));
        }
        EXPECT_EQ (values (attacks), "0 0 0 0");
        EXPECT_EQ (processor->focusedIdentity(), attack);
        for (const auto& id : attacks)
            EXPECT_EQ (log.gesturesOf (hostParameter (attack, id)), "[]") << id;
    }
}

TEST_F (RackCardTest, EveryCardKnobDoesExactlyWhatItsTooltipSays)
{
    open();
    // With its link on, the Limit's knob moves the ceiling by the same amount, also on a reset
    // (the linked pair's own test); here the knob alone.
    setHost (kLimit, "link", 0.0f);
    // One tooltip is spelled out in full here. The others are checked in parts by walkCard,
    // against what the presses really do.
    EXPECT_EQ (card (kComp).knob.getTooltip(),
               "Threshold: drag or scroll to adjust; double click, " + qb::ui::optionKeyName() +
                   " + click or " + qb::ui::commandKeyName() + " + click to reset to default.");

    // The presses a user might try to reset a knob with, and the keys each holds.
    struct Press
    {
        juce::String name;
        juce::ModifierKeys keys;
        // Two clicks stand for a double click, which the loop below sends as two presses and
        // releases followed by the double-click call.
        int clicks;
    };
    // The order matters: the names of the presses that work are joined in this order and compared
    // with the tooltip's wording.
    const Press presses[] = {
        {"double click", {}, 2},
        {qb::ui::optionKeyName() + " + click", juce::ModifierKeys::altModifier, 1},
        {qb::ui::commandKeyName() + " + click", juce::ModifierKeys::commandModifier, 1},
    };

    // Checks one card's tooltip against its behaviour. It drags the knob, tries each press from a
    // value away from the default and collects the names of those that reset it. The hint has to
    // list exactly these, so a missing promise and a false one both fail.
    const auto walkCard = [&] (Cell* c)
    {
        SCOPED_TRACE (c->getName());
        auto& knob = c->knob;
        const auto tip = knob.getTooltip();

        // The parameters the knob drives, moved away from their defaults.
        std::vector<juce::RangedAudioParameter*> driven;
        // A knob with a group attachment drives each id of its group, any other knob the one id it
        // is bound to. The list must not be empty, as the drag check below reads its first entry.
        for (const auto& id :
             c->knobGroupAttachment != nullptr ? c->binding.knobGroup : juce::StringArray (c->binding.knobId))
            driven.push_back (&hostParameter (c->identity, id));
        auto moveAway = [&]
        {
            // The values are normalised. A default of 0.5 gives 0.3, while a default of 0.32 lies
            // too close to that and gives 0.7. Either way the parameter starts more than 0.05 from
            // its default and a reset can be seen.
            for (auto* p : driven)
                p->setValueNotifyingHost (std::abs (p->getDefaultValue() - 0.3f) > 0.05f ? 0.3f : 0.7f);
            qb::test::pumpMessages (20);
        };
        auto atDefaults = [&]
        {
            // Each driven parameter must be back, so a press that reset just some of the bands
            // does not count as a reset.
            return std::all_of (driven.begin(), driven.end(),
                                [] (auto* p)
                                { return std::abs (p->getValue() - p->getDefaultValue()) < 1.0e-4f; });
        };
        auto balanced = [&] (const HostLog& log)
        {
            // Removing closed pairs must leave nothing: "[][]" passes, while "[" or a lone "]"
            // remains and fails. A parameter without a gesture passes too, so this does not show
            // that anything was written.
            return std::all_of (driven.begin(), driven.end(),
                                [&] (auto* p) { return log.gesturesOf (*p).replace ("[]", "").isEmpty(); });
        };

        // "drag to adjust": a drag moves the value within one gesture per parameter.
        moveAway();
        {
            HostLog log (*processor);
            const auto centre = knob.getLocalBounds().getCentre().toFloat();
            knob.mouseDown (qb::test::mouseEventOn (knob, kLeft));
            knob.mouseDrag (
                qb::test::mouseDragOn (knob, centre, centre + juce::Point<float> (0.0f, -30.0f), kLeft));
            knob.mouseUp (qb::test::mouseDragOn (knob, centre, centre + juce::Point<float> (0.0f, -30.0f)));
            EXPECT_GT (log.writesTo (*driven.front()), 0) << "a drag adjusts";
            EXPECT_TRUE (balanced (log));
        }

        // Every press that returns the knob to its default is named, and only those.
        juce::StringArray resets;
        for (const auto& press : presses)
        {
            SCOPED_TRACE (press.name);
            // An earlier press may have reset the knob. Without moving it away again, a press that
            // does nothing would look like a reset.
            moveAway();
            HostLog log (*processor);
            const HeldKeys held (press.keys);
            // The press needs the left button on top of the key, while the release below carries
            // the key alone.
            const auto down = press.keys.withFlags (juce::ModifierKeys::leftButtonModifier);
            for (int click = 1; click <= press.clicks; ++click)
            {
                knob.mouseDown (qb::test::mouseEventOn (knob, down, click));
                knob.mouseUp (qb::test::mouseEventOn (knob, press.keys, click));
            }
            // JUCE sends mouseDoubleClick after the second release, so it comes last here as well.
            // The handler then meets whatever state the two plain clicks left behind.
            if (press.clicks == 2)
                knob.mouseDoubleClick (qb::test::mouseEventOn (knob, press.keys, 2));
            EXPECT_TRUE (balanced (log)) << "every gesture the press opened is closed";
            if (atDefaults())
                resets.add (press.name);
        }
        // Keeps everything up to and including the phrase. The next check accepts the caption with
        // or without the words about the four bands.
        const auto lead = tip.upToFirstOccurrenceOf ("drag or scroll to adjust; ", true, false);
        EXPECT_TRUE (lead == c->knobCaption.getText() + ": drag or scroll to adjust; " ||
                     lead == c->knobCaption.getText() + ", all four bands: drag or scroll to adjust; ")
            << tip;
        // Cuts out the words between the lead and " to reset", for example "double click, X +
        // click or Y + click", and compares them with the list of presses that worked.
        EXPECT_EQ (
            tip.fromFirstOccurrenceOf (lead, false, false).upToLastOccurrenceOf (" to reset", false, false),
            qb::test::joinWithOr (resets))
            << tip;
        EXPECT_TRUE (tip.endsWith (" to reset to default.")) << tip;
        EXPECT_FALSE (tip.contains ("type")) << "the knob has no text box";
    };

    // Every kind's card: the chain's first, then each kind it lacks in place of one already
    // walked (a rack holds fewer modules than there are kinds).
    std::set<ModuleType> walked;
    for (auto* c : cards())
    {
        walkCard (c);
        walked.insert (c->identity.type);
    }
    for (int t = 0; t < qb::rack::schema::kTypeCount; ++t)
    {
        const auto type = static_cast<ModuleType> (t);
        if (walked.count (type) > 0)
            continue;
        // Adding fails when the rack is full. The front module can then go, because the cards of
        // the first chain and each one added since have been walked already.
        if (!processor->addModule (type))
        {
            ASSERT_TRUE (processor->removeModule (processor->liveOrder().front()));
            tick();
            ASSERT_TRUE (processor->addModule (type));
        }
        tick();
        // An added module is expected at the end of the order. Its card is looked up after the
        // tick, which is when the cards follow a change of the chain.
        walkCard (&card (processor->liveOrder().back()));
        walked.insert (type);
    }
    EXPECT_EQ ((int) walked.size(), qb::rack::schema::kTypeCount);
}

//==============================================================================
TEST_F (RackCardTest, AModulesOwnListenOrBypassShowsOnItsCardAndInTheFooterAfterTheUserMovesOn)
{
    // The trial: latch the De-Ess's Listen, open the Gate after it, bypass the EQ in its own
    // editor. The rack then plays the detection band, skips the Gate, and passes the EQ.
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    open();
    // Gives the editor a native window of its own, which the mouse helper needs to send its clicks
    // through. This is why the test is skipped without a display.
    editor->addToDesktop (0);
    const auto deess = add (ModuleType::DeEss);
    const auto gate = add (ModuleType::Gate);
    setPower (deess, true);
    setPower (gate, true);
    qb::test::PeerMouse mouse (*editor);
    const auto footer = [&] { return body().footerLabel.getText(); };
    // The tooltip of a card with nothing special going on. A state puts its explanation in front
    // of this text, so the checks below look at the start and the end separately.
    const juce::String cardTip ("Click to focus. Drag the grip to change processing order.");

    focus (deess);
    auto* deessEditor = dynamic_cast<deess::ui::DeEssEditor*> (body().editorFor (deess));
    ASSERT_NE (deessEditor, nullptr);
    mouse.click (deessEditor->listenButton(), kLeft);
    mouse.pause();
    // Moves on to another module with the Listen still latched. The card and the footer must go on
    // showing it although its editor is no longer in front.
    focus (gate);
    tick();
    // The rack holds six modules here. Three are on and the other three give "3 off"; the skipped
    // Gate still counts as on, because its power is.
    EXPECT_EQ (footer(), line ("EQ, De-Ess and Gate on . De-Ess listen (modules after it skipped) . 3 off . "
                               "no added latency"));
    EXPECT_TRUE (card (deess).getTooltip().startsWith ("Listen is on")) << card (deess).getTooltip();
    EXPECT_TRUE (card (deess).getTooltip().endsWith (cardTip));
    EXPECT_EQ (card (deess).getDescription(), "De-Ess listen");
    // The readout and the bar are cut off, as the test is about the pill, the greying and the
    // knob's state and not about gain reduction.
    EXPECT_EQ (stateOf (card (deess)).upToFirstOccurrenceOf (" readout", false, false), "ON alpha 1.0 active")
        << "the De-Ess itself plays";
    EXPECT_EQ (stateOf (card (gate)).upToFirstOccurrenceOf (" readout", false, false),
               "ON alpha 0.5 inactive")
        << "the Gate after it is skipped";
    ASSERT_NE (body().editorFor (gate), nullptr);
    EXPECT_NEAR (body().editorFor (gate)->getAlpha(), 0.5f, 0.01f) << "and so is its editor";

    focus (kEq);
    auto* eqEditor = dynamic_cast<qb::ui::QuillbrookEqEditor*> (body().editorFor (kEq));
    ASSERT_NE (eqEditor, nullptr);
    mouse.click (eqEditor->getGlobalBar().getBypassButton(), kLeft);
    mouse.pause();
    qb::test::pumpMessages (20);
    focus (gate);
    tick();
    // The EQ leaves the list of modules that are on and gets a part of its own. The count of
    // modules switched off stays at 3, because its power was not touched.
    EXPECT_EQ (footer(),
               line ("De-Ess and Gate on . EQ bypassed . De-Ess listen (modules after it skipped) . "
                     "3 off . no added latency"));
    EXPECT_TRUE (card (kEq).getTooltip().startsWith ("Bypassed by its own Bypass switch"));
    EXPECT_EQ (card (kEq).getDescription(), "EQ bypassed");
    // The pill still says ON: a module's own bypass greys the card but is a different switch from
    // the rack's power.
    EXPECT_EQ (stateOf (card (kEq)).upToFirstOccurrenceOf (" readout", false, false),
               "ON alpha 0.5 inactive");

    // Both end where they were switched on; the cards and the footer follow at the next tick.
    focus (deess);
    deessEditor = dynamic_cast<deess::ui::DeEssEditor*> (body().editorFor (deess));
    mouse.click (deessEditor->listenButton(), kLeft);
    mouse.pause();
    focus (kEq);
    // Uses the pointer fetched before the last focus changes, which relies on the EQ's editor
    // being kept while other modules are in front.
    mouse.click (eqEditor->getGlobalBar().getBypassButton(), kLeft);
    qb::test::pumpMessages (20);
    tick();
    EXPECT_EQ (footer(), line ("EQ, De-Ess and Gate on . 3 off . no added latency"));
    for (const auto identity : {kEq, deess, gate})
    {
        EXPECT_EQ (card (identity).getTooltip(), cardTip);
        EXPECT_EQ (card (identity).getDescription(), "");
        EXPECT_TRUE (stateOf (card (identity)).startsWith ("ON alpha 1.0 active"));
    }
}

TEST_F (RackCardTest,
        EveryKindsListenSoloDeltaAndBypassShowOnItsCardAndInTheFooterAndGreyTheLaterCardsOnlyWhenSkipped)
{
    // Each row puts one real module of the rack into one state of its own controls, with a
    // powered module after it. Its card names the state (ownPlayState), and the later card greys
    // and the footer says "modules after it skipped" exactly when the engine skips them
    // (skipsLaterModules): the EQ's one-band audition and the Attack's band solo leave them
    // playing. The Gate has no state of its own.
    using qb::rack::OwnPlayState;
    using Set = std::function<void (juce::AudioProcessor&)>;
    struct Row
    {
        const char* label;
        ModuleType kind;
        // Puts the module into the state by calling its processor. When it is empty, the state is
        // set through a host parameter instead.
        Set set;
        OwnPlayState shown;
        bool skipsLater;
    };
    // Wraps a lambda written for the real processor into a setter that takes the base class. The
    // cast is to a reference, so a module of the wrong kind throws instead of being skipped
    // quietly.
    const auto eq = [] (auto f) {
        return [f] (juce::AudioProcessor& p)
        { f (dynamic_cast<qb::plugin::QuillbrookEqAudioProcessor&> (p)); };
    };
    const auto comp = [] (auto f) {
        return [f] (juce::AudioProcessor& p)
        { f (dynamic_cast<qb::comp::QuillbrookCompAudioProcessor&> (p)); };
    };
    // The same call gives two states: selector 1 shows as a listen and selector 0 as a delta.
    const auto deess = [] (int selector)
    {
        return [selector] (juce::AudioProcessor& p)
        { dynamic_cast<deess::DeEssProcessor&> (p).setAuditionBand (selector); };
    };
    // An empty function, which tests false in the loop below and so sends the row to the host
    // parameter branch.
    const Set none;
    const Row rows[] = {
        {"EQ global delta", ModuleType::Eq, eq ([] (auto& p) { p.setGlobalDelta (true); }),
         OwnPlayState::delta, true},
        {"EQ band solo", ModuleType::Eq, eq ([] (auto& p) { p.setBandSoloSlot (0); }), OwnPlayState::solo,
         true},
        {"EQ one-band audition", ModuleType::Eq, eq ([] (auto& p) { p.setAuditionBand (0); }),
         OwnPlayState::delta, false},
        {"EQ bypass", ModuleType::Eq, none, OwnPlayState::bypassed, false},
        {"Comp delta", ModuleType::Comp, comp ([] (auto& p) { p.auditioning = true; }), OwnPlayState::delta,
         true},
        {"Comp sidechain listen", ModuleType::Comp, none, OwnPlayState::listen, true},
        {"De-Ess listen", ModuleType::DeEss, deess (1), OwnPlayState::listen, true},
        {"De-Ess delta", ModuleType::DeEss, deess (0), OwnPlayState::delta, true},
        {"Limit delta", ModuleType::Limit,
         [] (juce::AudioProcessor& p)
         { dynamic_cast<qb::limit::QuillbrookLimitAudioProcessor&> (p).deltaSolo = true; },
         OwnPlayState::delta, true},
        {"Attack band solo", ModuleType::Attack,
         [] (juce::AudioProcessor& p)
         { dynamic_cast<qb::attack::QuillbrookAttackAudioProcessor&> (p).setSolo (0, true); },
         OwnPlayState::solo, false},
        {"Attack bypass", ModuleType::Attack, none, OwnPlayState::bypassed, false},
        {"Image bypass", ModuleType::Image, none, OwnPlayState::bypassed, false},
        {"Delay bypass", ModuleType::Delay, none, OwnPlayState::bypassed, false},
        {"Color bypass", ModuleType::Color, none, OwnPlayState::bypassed, false},
    };
    const auto look = [this] (Identity identity)
    { return stateOf (card (identity)).upToFirstOccurrenceOf (" readout", false, false); };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        open();
        // The first module of the kind is used if the chain has one already; otherwise one is
        // added and its own identity taken.
        Identity module{row.kind, 1};
        const auto live = processor->liveOrder();
        if (std::find (live.begin(), live.end(), module) == live.end())
            module = add (row.kind);
        // A Delay comes after the tested module, except in the Delay's own row, where an Image
        // does. The two cards are then of different kinds, so the name in the footer cannot refer
        // to both.
        const auto later = add (row.kind == ModuleType::Delay ? ModuleType::Image : ModuleType::Delay);
        // Both are powered, since a card that is off is greyed anyway and would hide whether the
        // later module is skipped.
        setPower (module, true);
        setPower (later, true);
        focus (module);
        qb::test::pumpMessages (20);
        tick();

        const auto name = card (module).module()->displayName();
        // There are three ways in: the processor call if the row has one, the Comp's listen
        // parameter for a listen without one, and otherwise the bypass parameter, whose id differs
        // for the EQ.
        if (row.set)
            row.set (*card (module).module()->processor());
        else if (row.shown == OwnPlayState::listen)
            setHost (module, qb::comp::kScListenId, 1.0f);
        else
            setHost (module, row.kind == ModuleType::Eq ? "global_bypass" : "bypass", 1.0f);
        tick();

        EXPECT_EQ (card (module).shownPlayState(), row.shown);
        EXPECT_EQ (look (module),
                   row.shown == OwnPlayState::bypassed ? "ON alpha 0.5 inactive" : "ON alpha 1.0 active");
        EXPECT_EQ (look (later), row.skipsLater ? "ON alpha 0.5 inactive" : "ON alpha 1.0 active")
            << "the card after it";
        // Builds the footer's words for the state, such as "EQ bypassed", or the name followed by
        // the badge's text in lower case.
        const auto phrase =
            name + " " +
            (row.shown == OwnPlayState::bypassed ? juce::String ("bypassed")
                                                 : qb::rack::ui::ownStateBadge (row.shown).toLowerCase());
        const auto footer = body().footerLabel.getText();
        EXPECT_TRUE (footer.contains (row.skipsLater ? phrase + " (modules after it skipped)" : phrase))
            << footer;
        // The check before this one would also accept the short phrase with the note about skipped
        // modules after it. This one makes sure the note is there only when it should be.
        EXPECT_EQ (footer.contains ("(modules after it skipped)"), row.skipsLater) << footer;
    }
}

TEST_F (RackCardFakeTest, TheEqCardFollowsTheBandSelectedInItsEditorWithinOneTick)
{
    open();
    auto& eq = card (kEq);
    // With no band selected the card falls back to the output gain and has nothing for the chip to
    // show.
    EXPECT_EQ (eq.binding.knobId, "out_gain");
    EXPECT_FALSE (eq.chip.isVisible());
    EXPECT_EQ (eq.knob.getBounds(), Rect (50, 36, 74, 65)) << "alone, centred";
    EXPECT_EQ (eq.knobCaption.getText(), "Out Gain");
    // Kept only to compare addresses, and not to be followed after a rebuild. The same address
    // after an idle tick shows the attachment was left in place; replacing it on each tick could
    // cut off a drag.
    auto* attachment = eq.knobAttachment.get();
    tick();
    EXPECT_EQ (eq.knobAttachment.get(), attachment) << "rebuilt only when the bound ids change";

    fakeKind (ModuleType::Eq).selectedBand = 3;
    tick();
    // The selected index becomes a two-digit prefix, so 3 gives "b03_" and 23, further down, gives
    // "b23_".
    EXPECT_EQ (eq.binding.knobId, "b03_gain");
    EXPECT_EQ (eq.binding.chipId, "b03_freq");
    EXPECT_TRUE (eq.chip.isVisible());
    EXPECT_EQ (eq.chip.getTextFromValue (eq.chip.getValue()), "1.00 kHz") << "as the band panel reads it";
    EXPECT_EQ (eq.knobCaption.getText(), "Gain");
    EXPECT_EQ (eq.chipCaption.getText(), "Freq");
    // Changing the new parameter shows that the knob is really attached to it and has not just
    // changed its caption.
    setPlain (hostParameter (kEq, "b03_gain"), 6.0f);
    qb::test::pumpMessages (20);
    EXPECT_NEAR (eq.knob.getValue(), 6.0, 1e-4);

    // A band type without gain: the knob sets the band's Q, which shapes it, and follows the type.
    for (const float type : {3.0f, 4.0f, 5.0f, 6.0f})
    {
        SCOPED_TRACE (type);
        // Only the band's type changes here, not the selection, so the tick has to look at the
        // type as well when it picks the knob's parameter.
        setPlain (hostParameter (kEq, "b03_type"), type);
        tick();
        EXPECT_EQ (eq.binding.knobId, "b03_q");
        EXPECT_EQ (eq.knobCaption.getText(), "Q");
        EXPECT_EQ (eq.binding.chipId, "b03_freq");
    }
    setPlain (hostParameter (kEq, "b03_type"), 7.0f); // tilt shelf
    tick();
    EXPECT_EQ (eq.binding.knobId, "b03_gain");
    EXPECT_EQ (eq.knobCaption.getText(), "Gain");

    // Also while another module is focused (the EQ's editor is kept, hidden).
    focus (kComp);
    fakeKind (ModuleType::Eq).selectedBand = 23;
    tick();
    EXPECT_EQ (eq.binding.knobId, "b23_gain");
    // A selection of -1 means no band, and the card goes back to the output gain it started with.
    fakeKind (ModuleType::Eq).selectedBand = -1;
    tick();
    EXPECT_EQ (eq.binding.knobId, "out_gain");
    EXPECT_FALSE (eq.chip.isVisible());
}

TEST_F (RackCardFakeTest, ACardLaysOutAndCaptionsItsControlsForItsKind)
{
    open();
    // Leaves three cards from the chain of four, which gives the width the rectangles below are
    // worked out for.
    ASSERT_TRUE (processor->removeModule (kColor));
    tick();
    auto& comp = card (kComp);
    // Stops here if the width is different, because each rectangle below would then fail for the
    // same reason. They are relative to the card: the power pill ends at 162 + 52 = 214 and the
    // remove button starts 5 further on, at 219.
    ASSERT_EQ (comp.getWidth(), 244) << "three cards in an 820-wide window";
    EXPECT_EQ (comp.knob.getBounds(), Rect (8, 36, 82, 65));
    EXPECT_EQ (comp.chip.getBounds(), Rect (96, 58, 122, 28));
    EXPECT_EQ (comp.grBar.getBounds(), Rect (229, 37, 6, 65));
    EXPECT_EQ (comp.grLabel.getBounds(), Rect (210, 107, 30, 18));
    EXPECT_EQ (comp.power.getBounds(), Rect (162, 7, 52, 20));
    EXPECT_EQ (comp.removeButton.getBounds(), Rect (219, 7, 19, 20));
    EXPECT_TRUE (comp.grBar.isVisible());
    EXPECT_EQ (comp.knobCaption.getText(), "Threshold");
    EXPECT_EQ (comp.chipCaption.getText(), "Ratio");
    EXPECT_EQ (comp.power.getName(), "Comp power");
    EXPECT_EQ (comp.removeButton.getTooltip(), "Remove this module; restore it later from + Add.");
    // Compares with the text the parameter itself gives, so the chip may not format the ratio in
    // its own way.
    EXPECT_EQ (comp.chip.getTextFromValue (comp.chip.getValue()),
               hostParameter (kComp, "ratio").getCurrentValueAsText())
        << "the parameter's own text";
    EXPECT_FALSE (card (kEq).grBar.isVisible()) << "no gain reduction on an EQ";

    const auto deess = add (ModuleType::DeEss);
    EXPECT_EQ (card (deess).chip.getTextFromValue (card (deess).chip.getValue()), "12.0 dB")
        << "one decimal, a blank and the unit";
    const auto delay = add (ModuleType::Delay);
    EXPECT_TRUE (card (delay).grBar.isVisible()) << "its ducking";
}

TEST_F (RackCardFakeTest, ACardShowsWhetherItsModuleProcessesAndItsGainReductionWithinZeroToTwentyFour)
{
    hostPlays = true;
    open();
    auto& comp = card (kComp);
    // The module reports 6 dB although it is switched off. The card must show 0.0, so the power
    // decides before the reported value does.
    fakeKind (ModuleType::Comp).gainReductionDb = 6.0f;
    tick();
    EXPECT_EQ (stateOf (comp), "OFF alpha 0.5 inactive readout 0.0 bar 0.0");
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &comp.chip, &comp.grBar, &comp.knobCaption, &comp.chipCaption, &comp.grLabel})
        EXPECT_NEAR (c->getAlpha(), 0.5f, 0.01f) << c->getName();
    // The two buttons keep their full strength on a greyed card, since they still work while the
    // module is off.
    EXPECT_EQ (comp.power.getAlpha(), 1.0f);
    EXPECT_EQ (comp.removeButton.getAlpha(), 1.0f);

    HostLog log (*processor);
    dragSliderTo (comp.knob, -30.0);
    EXPECT_FLOAT_EQ (plain (hostParameter (kComp, "threshold_db")), -30.0f)
        << "an off module's controls still write";

    setPower (kComp, true);
    struct Row
    {
        float reported;
        const char* expected;
    };
    // Values outside 0 to 24 end at the nearer limit, so -3 shows 0 and 30 shows 24. NaN needs a
    // row of its own because every ordering comparison with it is false, so it can slip through a
    // plain clamp.
    const Row rows[] = {
        {6.0f, "ON alpha 1.0 active readout 6.0 bar 6.0"},
        {std::numeric_limits<float>::quiet_NaN(), "ON alpha 1.0 active readout 0.0 bar 0.0"},
        {-3.0f, "ON alpha 1.0 active readout 0.0 bar 0.0"},
        {30.0f, "ON alpha 1.0 active readout 24.0 bar 24.0"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.reported);
        fakeKind (ModuleType::Comp).gainReductionDb = row.reported;
        tick();
        EXPECT_EQ (stateOf (comp), row.expected);
    }

    // A host that stops calling leaves the module's last reduction standing: the card shows
    // none from 200 ms after the last block on, and follows the module again with the next.
    fakeKind (ModuleType::Comp).gainReductionDb = 6.0f;
    hostPlays = false;
    for (int i = 0; i < 6; ++i) // 198 ms
        tick();
    EXPECT_EQ (stateOf (comp), "ON alpha 1.0 active readout 6.0 bar 6.0");
    // The seventh tick is at 7 x 33 = 231 ms, past the limit of 200.
    tick();
    EXPECT_EQ (stateOf (comp), "ON alpha 1.0 active readout 0.0 bar 0.0") << "stopped";
    hostPlays = true;
    tick();
    EXPECT_EQ (stateOf (comp), "ON alpha 1.0 active readout 6.0 bar 6.0") << "playing again";

    // The rack's own bypass greys every card and clears its readout, whatever the module's power.
    // The check therefore leaves out the pill's text.
    processor->parameter ("rack.bypass")->setValueNotifyingHost (1.0f);
    qb::test::pumpMessages (20);
    tick();
    for (auto* c : cards())
        EXPECT_TRUE (stateOf (*c).contains ("alpha 0.5 inactive readout 0.0"))
            << "bypassed: " << stateOf (*c);
}

TEST_F (RackCardFakeTest, APoweredModuleAfterAPoweredAuditioningModuleShowsInactive)
{
    open();
    // Added after the Comp and the Limit in the chain, so it is one of the modules a listening
    // Comp cuts off.
    const auto delay = add (ModuleType::Delay);
    setPower (delay, true);
    setPower (kComp, true);
    setPower (kLimit, true);
    tick();
    EXPECT_TRUE (stateOf (card (delay)).contains ("active"));
    // This is the line that decides, because the search for "active" above would also match
    // "inactive".
    EXPECT_FALSE (stateOf (card (delay)).contains ("inactive"));

    fakeKind (ModuleType::Comp).auditioning = true;
    tick();
    EXPECT_TRUE (stateOf (card (delay)).contains ("inactive"));
    EXPECT_TRUE (stateOf (card (kLimit)).contains ("inactive")) << "every kind after it is skipped";
    EXPECT_FALSE (stateOf (card (kComp)).contains ("inactive")) << "the auditioning module itself plays";
    EXPECT_FALSE (stateOf (card (kEq)).contains ("inactive")) << "one before it plays";
    // The Comp still reports that it is auditioning. With its power off it no longer takes part,
    // so the modules after it play again.
    setPower (kComp, false);
    tick();
    EXPECT_FALSE (stateOf (card (delay)).contains ("inactive")) << "an unpowered module's audition";
}

TEST_F (RackCardFakeTest, EachStateOfAModulesOwnControlsShowsOnItsCardAndInTheFooterWhileItLasts)
{
    using qb::rack::OwnPlayState;
    open();
    setPower (kComp, true);
    setPower (kLimit, true);
    tick();
    auto& comp = card (kComp);
    const auto footer = [&] { return body().footerLabel.getText(); };
    const auto& theme = body().currentTheme();
    /** Pixels drawn over the card's ground where the badge goes (0 when no badge is drawn). */
    const auto badgeGoes = qb::rack::ui::layout::card (comp.getWidth(), comp.getHeight(), true, true).badge;
    auto badgePixels = [&]
    { return qb::test::countMarked (qb::test::paintComponent (comp), badgeGoes, theme.panel, 40); };
    const auto normalTip = comp.getTooltip();

    struct Row
    {
        OwnPlayState state;
        bool auditions; ///< the engine skips the modules after it
        const char* footer;
        const char* comp;
        const char* limit;
    };
    // In the first three rows the Comp is among the modules that are on; bypassed, it moves out of
    // that list into its own part. The one module off is the Color in each row.
    const Row rows[] = {
        {OwnPlayState::listen, true,
         "EQ, Comp and Limit on . Comp listen (modules after it skipped) . 1 off . no added latency",
         "ON alpha 1.0 active", "ON alpha 0.5 inactive"},
        {OwnPlayState::delta, true,
         "EQ, Comp and Limit on . Comp delta (modules after it skipped) . 1 off . no added latency",
         "ON alpha 1.0 active", "ON alpha 0.5 inactive"},
        {OwnPlayState::solo, false, "EQ, Comp and Limit on . Comp solo . 1 off . no added latency",
         "ON alpha 1.0 active", "ON alpha 1.0 active"},
        {OwnPlayState::bypassed, false, "EQ and Limit on . Comp bypassed . 1 off . no added latency",
         "ON alpha 0.5 inactive", "ON alpha 1.0 active"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (qb::rack::ui::ownStateBadge (row.state));
        fakeKind (ModuleType::Comp).playState = row.state;
        fakeKind (ModuleType::Comp).auditioning = row.auditions;
        tick();
        EXPECT_EQ (comp.shownPlayState(), row.state);
        EXPECT_EQ (footer(), line (row.footer));
        EXPECT_TRUE (stateOf (comp).startsWith (row.comp)) << stateOf (comp);
        EXPECT_TRUE (stateOf (card (kLimit)).startsWith (row.limit)) << stateOf (card (kLimit));
        EXPECT_NE (comp.getTooltip(), normalTip);
        EXPECT_TRUE (comp.getTooltip().endsWith (normalTip));
        EXPECT_TRUE (comp.getLocalBounds().contains (comp.badgeArea()));
        EXPECT_EQ (comp.badgeArea(), badgeGoes);
        EXPECT_GT (badgePixels(), 100) << "the badge is drawn";
    }

    // A module switched off plays nothing: no badge, and its state is not in the footer.
    fakeKind (ModuleType::Comp).playState = OwnPlayState::listen;
    fakeKind (ModuleType::Comp).auditioning = true;
    // The listen is left on while the power goes off. The card must show no state at all, and the
    // footer now counts two modules off, the Color and the Comp.
    setPower (kComp, false);
    tick();
    EXPECT_EQ (comp.shownPlayState(), OwnPlayState::normal);
    EXPECT_EQ (footer(), line ("EQ and Limit on . 2 off . no added latency"));

    // Once the state ends, the card and the footer are as before.
    setPower (kComp, true);
    // Only one tick follows these three changes, and it has to clear the badge, the tooltip and
    // the footer's words together.
    fakeKind (ModuleType::Comp).playState = OwnPlayState::normal;
    fakeKind (ModuleType::Comp).auditioning = false;
    tick();
    EXPECT_EQ (comp.shownPlayState(), OwnPlayState::normal);
    EXPECT_TRUE (comp.badgeArea().isEmpty());
    EXPECT_EQ (comp.getTooltip(), normalTip);
    EXPECT_EQ (badgePixels(), 0) << "nothing drawn where the badge was";
    EXPECT_EQ (footer(), line ("EQ, Comp and Limit on . 1 off . no added latency"));
}

TEST_F (RackCardFakeTest, AParameterTheModuleLacksLeavesThatControlUnbound)
{
    // Set before the window opens, so the cards meet the missing parameters when they first bind
    // their controls.
    fakeKind (ModuleType::Comp).missingParameters = {"ratio"};
    fakeKind (ModuleType::Attack).missingParameters = {"b2Attack"};
    open();
    auto& comp = card (kComp);
    EXPECT_NE (comp.knobAttachment, nullptr);
    EXPECT_EQ (comp.chipAttachment, nullptr);
    EXPECT_EQ (comp.chipCoupler, nullptr);
    HostLog log (*processor);
    // The chip is bound to nothing here. Dragging it to its maximum must do no harm and must not
    // reach the host's ratio parameter, which exists all the same.
    dragSliderTo (comp.chip, comp.chip.getMaximum());
    EXPECT_EQ (log.writesTo (hostParameter (kComp, "ratio")), 0);

    auto& attack = card (add (ModuleType::Attack));
    // One missing band is enough to give up the whole group, so the knob does not move three bands
    // and leave one behind. The chip's group uses the Sustain ids, which are all there, and is not
    // affected.
    EXPECT_EQ (attack.knobGroupAttachment, nullptr) << "a group that does not resolve";
    EXPECT_NE (attack.knobAttachment, nullptr) << "falls back to band 0 alone";
    EXPECT_NE (attack.chipGroupAttachment, nullptr);
}

TEST_F (RackCardFakeTest, TheRemoveButtonParksTheModuleAndTheNextTickDropsItsCard)
{
    open();
    card (kComp).removeButton.triggerClick();
    qb::test::pumpMessages (40);
    // The module is parked as soon as the click is handled, but its card remains until the next
    // tick. Code that runs in between can meet a card whose module has already left the chain.
    EXPECT_EQ (processor->parkedModules(), std::vector<Identity>{kComp});
    tick();
    EXPECT_EQ (body().stripIdentities(), (std::vector<Identity>{kColor, kEq, kLimit}));
}

TEST_F (RackCardFakeTest, AnIdleTickWithEightCardsAndLiveBarsRepaintsNothing)
{
    hostPlays = true;
    open();
    for (const auto type : {ModuleType::Gate, ModuleType::DeEss, ModuleType::Delay, ModuleType::Attack})
        add (type);
    // Four modules from the start and the four added make eight. The zero expected below only
    // means something if the strip is really full.
    ASSERT_EQ (body().stripModuleCount(), 8);
    for (auto* c : cards())
        setPower (c->identity, true);
    fakeKind (ModuleType::Comp).gainReductionDb = 4.5f;
    fakeKind (ModuleType::Limit).gainReductionDb = 1.5f;
    body().stripViewport.setViewPosition (0, 0); // the Comp's card in view
    // Lets everything set up so far reach the cards and be drawn before the recording starts, so
    // that the idle ticks have nothing left to show.
    tick();
    auto& repaints = qb::test::recordRepaints (*editor);
    // Empties the record in case fitting the probe caused a repaint itself.
    repaints.clear();
    for (int i = 0; i < 16; ++i)
        tick();
    EXPECT_EQ (repaints.count(), 0) << repaints.area().toString();

    // Shows that the probe does see repaints; otherwise the zero above could also come from a
    // recorder that notices nothing.
    fakeKind (ModuleType::Comp).gainReductionDb = 7.0f;
    tick();
    EXPECT_GT (repaints.count(), 0);
    // Turns the card's screen position into the editor's coordinates, because the card lies inside
    // a scrolled strip and its own bounds are relative to its parent.
    const auto compArea =
        card (kComp).getScreenBounds().translated (-editor->getScreenX(), -editor->getScreenY());
    EXPECT_TRUE (compArea.contains (repaints.area())) << "only inside the Comp's card";
}

TEST_F (RackCardFakeTest, AThemeChangeRedrawsTheKnobsKeptImage)
{
    open();
    auto& eq = card (kEq);
    // Paints the card and takes every third pixel in both directions over the knob's area. That is
    // enough to notice a change of colour without comparing each pixel.
    auto knobPixels = [&]
    {
        const auto image = qb::test::paintComponent (eq);
        juce::Array<juce::Colour> pixels;
        for (int y = eq.knob.getY(); y < eq.knob.getBottom(); y += 3)
            for (int x = eq.knob.getX(); x < eq.knob.getRight(); x += 3)
                pixels.add (image.getPixelAt (x, y));
        return pixels;
    };
    const auto aqua = knobPixels();
    // Two paintings with nothing changed in between must match exactly, so a difference after the
    // theme change can only come from the theme.
    EXPECT_EQ (knobPixels(), aqua) << "painted again from the kept image";
    body().settingsMenuCallback() (4); // Amber
    // No tick is run after the menu choice, so the image kept for the knob has to be given up by
    // the theme change itself or at the next painting.
    EXPECT_NE (knobPixels(), aqua);
}
