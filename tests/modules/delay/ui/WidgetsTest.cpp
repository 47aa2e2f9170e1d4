// The Delay's widgets against the Delay's own parameters on a layout source: typed entry,
// knobs, segmented choices, pills, icons and the knob look. Mouse events are synthesised.

#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/MacModifiers.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/delay/ui/DelayKnobLookAndFeel.h"
#include "modules/delay/ui/Palette.h"
#include "modules/delay/ui/PillButton.h"
#include "modules/delay/ui/Segmented.h"
#include "modules/delay/ui/SuiteKnob.h"
#include "modules/delay/ui/ToneRange.h"
#include "modules/delay/ui/ValueEntry.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/delay/ui/DelayRig.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

namespace
{
using namespace qbdelay_m3;
using namespace qbdelay_m3::ui;
using qb::test::GestureLog;
using qb::test::mouseEventOn;

using qb::test::kLeft;
// Calls the widgets' mouse and text handlers directly with made-up events, then reads the outcome
// back from a parameter source in plain units. A GestureLog counts the begins, ends and writes on
// the parameters under test, because a host expects a change to sit inside one balanced gesture.
// Where a test sets a starting value, it does so before the log is created or reset, so that setup
// is not counted. The icon and knob-look tests need no parameter and inspect painted pixels
// instead.
const auto kCommandClick =
    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);

struct WidgetFixture : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so values never leak between tests. The
    // source also outlives the widgets, which are locals of the test bodies and may still be bound
    // when they are destroyed.
    qb::test::LayoutParameterSource source{createParameterLayout()};
    // The result is dereferenced unchecked, so the id must exist in the Delay's layout.
    juce::RangedAudioParameter& parameter (const char* id) { return *source.findParameter (id); }
    float plain (const char* id) { return source.plainValue (id); }

    /** A press and release at `at` (component coordinates). */
    template<typename C>
    static void click (C& c, juce::Point<float> at, juce::ModifierKeys mods = kLeft)
    {
        // Both events carry the same position and are not marked as dragged. They bypass hit
        // testing, so a test may also click outside the component's bounds.
        c.mouseDown (mouseEventOn (c, mods, 1, false, at));
        c.mouseUp (mouseEventOn (c, mods, 1, false, at));
    }
};
} // namespace

//==============================================================================
TEST_F (WidgetFixture, TypedEntriesTakeANumberWithAUnitOfTheParameterOrAChoiceName)
{
    struct Row
    {
        const char* id;
        const char* typed;
        bool accepted;
        // In the parameter's plain unit, or the choice index for a note; read only when the text
        // is accepted.
        float expected;
    };
    // A unit scales the number into the parameter's own: 1.5 s becomes 1500 ms. Notes are compared
    // by length, so 3/16 lands on index 7 like 1/8d, and 1/5 (0.2) goes there too, as 0.1875 is
    // closer than 0.25. The last row would be a valid 50 but for its length.
    const Row rows[] = {
        {kTimeMsId, "1.5 s", true, 1500.0f},
        {kTimeMsId, "250", true, 250.0f},
        {kTimeMsId, " 300MS ", true, 300.0f},
        {kTimeMsId, ".2s", true, 200.0f},
        {kTimeMsId, "2 khz", false, 0.0f},
        {kTimeMsId, "fast", false, 0.0f},
        {kTimeMsId, "", false, 0.0f},
        {kTimeMsId, "1e3 ms", true, 1000.0f},
        {kTimeMsId, "-", false, 0.0f},
        {kTimeMsId, "1,5 s", false, 0.0f},
        {kTimeNoteId, "1/8d", true, 7.0f},
        {kTimeNoteId, "1 BAR", true, 13.0f},
        {kTimeNoteId, "1/1", true, 13.0f},  // the bar, as a fraction
        {kTimeNoteId, "3/16", true, 7.0f},  // a dotted eighth
        {kTimeNoteId, "1/5", true, 7.0f},   // no such note: the nearest there is
        {kTimeNoteId, "1/128", true, 0.0f}, // past the shortest: the shortest
        {kTimeNoteId, "4", false, 0.0f},    // a number alone is no note
        {kTimeNoteId, "1/4 ms", false, 0.0f},
        {kFeedbackPctId, " +.5 % ", true, 0.5f},
        {kFeedbackPctId, "5%%", false, 0.0f},
        {kFeedbackPctId, "%", false, 0.0f},
        {kFeedbackPctId, "50 ms", false, 0.0f},
        {kLrOffsetPctId, "R +12 %", true, 12.0f}, // what its readout shows, typed back
        {kLowCutHzId, "Off", true, 20.0f},
        {kLowCutHzId, "1.5k", true, 1500.0f},
        {kFeedbackPctId, "000000000000000000000000000000050", false, 0.0f}, // 33 characters
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " <- \"" + row.typed + "\"");
        // No accepted row expects 40, or index 2 for a note, so a commit that reported success
        // without writing would fail below. The id is compared as a juce::String because comparing
        // two char pointers would test addresses, not text.
        source.setPlainValue (row.id, row.id == juce::String (kTimeNoteId) ? 2.0f : 40.0f);
        // Read back rather than assumed, so the check on refused text holds even if the range
        // adjusts the starting value.
        const auto before = plain (row.id);
        ValueEntry entry;
        entry.bind (parameter (row.id));
        GestureLog log{&parameter (row.id)};
        EXPECT_EQ (entry.commitText (row.typed), row.accepted);
        EXPECT_FLOAT_EQ (plain (row.id), row.accepted ? row.expected : before);
        // Refused text must not even open a gesture: a host would see an edit that changed
        // nothing.
        EXPECT_EQ (log.begins, row.accepted ? 1 : 0);
        EXPECT_EQ (log.ends, log.begins);
    }

    // A pasted wall of text is refused before it is read.
    ValueEntry entry;
    entry.bind (parameter (kFeedbackPctId));
    EXPECT_FALSE (entry.commitText (juce::String::repeatedString ("5", 200000)));
}

TEST_F (WidgetFixture, TheOwnUnitIsWhatFollowsTheLastDigitOfTheCurrentText)
{
    const std::pair<const char*, const char*> rows[] = {
        {kTimeMsId, "ms"}, {kFeedbackPctId, "%"}, {kTimeNoteId, ""}};
    for (const auto& [id, unit] : rows)
    {
        ValueEntry entry;
        entry.bind (parameter (id));
        EXPECT_EQ (entry.ownUnit(), unit) << id;
    }
    // An unbound entry has no text to take a unit from and answers with an empty string.
    EXPECT_EQ (ValueEntry().ownUnit(), "");
}

TEST_F (WidgetFixture, EscapeAndFocusLossCloseWithoutWritingAndReturnWritesOnce)
{
    source.setPlainValue (kFeedbackPctId, 40.0f);
    ValueEntry entry;
    EXPECT_FALSE (entry.open()) << "nothing to edit without a parameter";
    entry.bind (parameter (kFeedbackPctId));
    entry.setBounds (0, 0, 120, 20);
    GestureLog log{&parameter (kFeedbackPctId)};

    // Both rounds use the same entry, which also shows that a closed entry can be opened again
    // before its old field has been deleted.
    for (const auto how : {"escape", "focus"})
    {
        SCOPED_TRACE (how);
        ASSERT_TRUE (entry.open());
        EXPECT_FALSE (entry.open()) << "already open";
        EXPECT_TRUE (entry.isListeningGlobally());
        ASSERT_NE (entry.getEditor(), nullptr);
        // In the second round this proves that opening reloads the parameter's text, since the
        // field was last left at "77 %".
        EXPECT_EQ (entry.getEditor()->getText(), "40 %");
        entry.getEditor()->setText ("77 %");
        if (juce::String (how) == "escape")
            entry.getEditor()->onEscapeKey();
        else
            entry.getEditor()->onFocusLost();
        EXPECT_FALSE (entry.isOpen());
        EXPECT_FALSE (entry.isListeningGlobally());
        // The field is hidden but still exists here, so the pointer stays valid straight after
        // closing. Its deletion is left to the message loop, as the closing callback is called on
        // the editor itself.
        EXPECT_FALSE (entry.getEditor()->isVisible());
    }
    EXPECT_EQ (log.writes, 0);
    EXPECT_FLOAT_EQ (plain (kFeedbackPctId), 40.0f);

    ASSERT_TRUE (entry.open());
    entry.getEditor()->setText ("77 %");
    entry.getEditor()->onReturnKey();
    EXPECT_FALSE (entry.isOpen());
    EXPECT_FLOAT_EQ (plain (kFeedbackPctId), 77.0f);
    // The count covers the two cancelled rounds as well, so the single gesture belongs to Return
    // alone.
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    // The closed field goes later, on the message loop, unless the entry was opened again.
    qb::test::pumpMessages (20);
    EXPECT_EQ (entry.getEditor(), nullptr);
}

TEST_F (WidgetFixture, RebindingOrDestroyingAnOpenEntryClosesItAtOnceWithoutWriting)
{
    source.setPlainValue (kMixPctId, 30.0f);
    // Watches both parameters, so text typed for the first one would be noticed if it were written
    // to the second.
    GestureLog log{&parameter (kMixPctId), &parameter (kDrivePctId)};
    {
        ValueEntry entry;
        entry.bind (parameter (kMixPctId));
        ASSERT_TRUE (entry.open());
        entry.getEditor()->setText ("90 %");
        entry.bind (parameter (kMixPctId)); // the same parameter: nothing happens
        EXPECT_TRUE (entry.isOpen());
        entry.bind (parameter (kDrivePctId));
        EXPECT_FALSE (entry.isOpen());
        EXPECT_FALSE (entry.isListeningGlobally());
        // Unlike Escape or focus loss, a rebind removes the field at once and does not wait for
        // the message loop.
        EXPECT_EQ (entry.getEditor(), nullptr);
        // Opened again so that the end of this scope destroys the entry while it is open; the log
        // outlives it and is read afterwards.
        ASSERT_TRUE (entry.open());
    }
    EXPECT_EQ (log.writes, 0);
    EXPECT_EQ (log.begins, 0);
}

//==============================================================================
TEST_F (WidgetFixture, CommandClickResetsInOneGestureAndTheFollowingDragMovesNothing)
{
    // Away from the default of 42, so that the reset is visible.
    source.setPlainValue (kFeedbackPctId, 80.0f);
    SuiteKnob knob;
    knob.setBounds (0, 0, 70, 70);
    knob.bind (parameter (kFeedbackPctId));
    GestureLog log{&parameter (kFeedbackPctId)};

    const auto centre = juce::Point<float> (35.0f, 35.0f);
    knob.mouseDown (mouseEventOn (knob, kCommandClick, 1, false, centre));
    EXPECT_FLOAT_EQ (plain (kFeedbackPctId), 42.0f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    // The reset happens on the press, and the rest of that press is then ignored. Without this
    // flag the 40 pixel drag below would move the value off its default again.
    EXPECT_TRUE (knob.isDragSuppressed());

    knob.mouseDrag (mouseEventOn (knob, kCommandClick, 1, true, centre.translated (0.0f, -40.0f)));
    knob.mouseUp (mouseEventOn (knob, kCommandClick, 1, true, centre.translated (0.0f, -40.0f)));
    EXPECT_FLOAT_EQ (plain (kFeedbackPctId), 42.0f);
    EXPECT_EQ (log.begins, 1);
    // The release must lift the suppression, or the next ordinary drag would be dead.
    EXPECT_FALSE (knob.isDragSuppressed());

    // A plain drag afterwards moves the knob again.
    knob.mouseDown (mouseEventOn (knob, kLeft, 1, false, centre));
    knob.mouseDrag (mouseEventOn (knob, kLeft, 1, true, centre.translated (0.0f, -32.0f)));
    knob.mouseUp (mouseEventOn (knob, kLeft, 1, true, centre.translated (0.0f, -32.0f)));
    // 32 pixels up add about 20 points to the 42 left by the reset, or 0.625 per pixel.
    EXPECT_NEAR (plain (kFeedbackPctId), 62.0f, 0.5f);
    EXPECT_EQ (log.begins, 2);
    EXPECT_EQ (log.ends, 2);
}

TEST_F (WidgetFixture, TheWidthDetentCatchesDragsWithinSixOfOneHundredButNotTypedValues)
{
    SuiteKnob knob;
    knob.setBounds (0, 0, 48, 48);
    knob.bind (parameter (kWidthPctId));
    knob.snapTarget = 100.0;
    knob.snapRadius = 6.0;
    // 94.1 is 5.9 from the target and is caught; 93.9 is 6.1 away and passes through. A velocity
    // drag is not caught even at 97, only 3 away.
    EXPECT_EQ (knob.snapValue (94.1, juce::Slider::absoluteDrag), 100.0);
    EXPECT_EQ (knob.snapValue (93.9, juce::Slider::absoluteDrag), 93.9);
    EXPECT_EQ (knob.snapValue (97.0, juce::Slider::velocityDrag), 97.0);

    source.setPlainValue (kWidthPctId, 90.0f);
    const auto centre = juce::Point<float> (24.0f, 24.0f);
    knob.mouseDown (mouseEventOn (knob, kLeft, 1, false, centre));
    knob.mouseDrag (mouseEventOn (knob, kLeft, 1, true, centre.translated (0.0f, -8.0f))); // +7.5 %
    knob.mouseUp (mouseEventOn (knob, kLeft, 1, true, centre.translated (0.0f, -8.0f)));
    // The drag alone would give 97.5, which lies inside the radius of 6 and so lands on 100.
    EXPECT_FLOAT_EQ (plain (kWidthPctId), 100.0f);

    ValueEntry entry;
    entry.bind (parameter (kWidthPctId));
    ASSERT_TRUE (entry.commitText ("97"));
    // The entry writes to the parameter without passing through the knob's detent, so 97 stays
    // although it is within 3 of the target. The knob then follows the parameter and must not snap
    // it either.
    EXPECT_FLOAT_EQ (plain (kWidthPctId), 97.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 97.0);
}

TEST_F (WidgetFixture, AGestureBegunByADragEndsOnceWhateverHappensMidDrag)
{
    const auto centre = juce::Point<float> (35.0f, 35.0f);
    // Leaves the button down on purpose: each block below interrupts the drag in its own way, and
    // the gesture opened here still has to end exactly once.
    const auto startDrag = [&] (SuiteKnob& knob)
    {
        knob.mouseDown (mouseEventOn (knob, kLeft, 1, false, centre));
        knob.mouseDrag (mouseEventOn (knob, kLeft, 1, true, centre.translated (0.0f, -10.0f)));
    };

    {
        SCOPED_TRACE ("rebinding");
        SuiteKnob knob;
        knob.setBounds (0, 0, 70, 70);
        knob.bind (parameter (kFeedbackPctId));
        GestureLog old{&parameter (kFeedbackPctId)};
        GestureLog next{&parameter (kMixPctId)};
        startDrag (knob);
        // Taken before the rebind, so that a write caused by the rebind itself would show as well
        // as one from the later drag.
        const auto mixBefore = plain (kMixPctId);
        knob.bind (parameter (kMixPctId));
        EXPECT_EQ (old.begins, 1);
        // Binding has to close the open gesture on the old parameter, because the knob no longer
        // reaches it when the release arrives.
        EXPECT_EQ (old.ends, 1);
        // The rest of the press (Sync or Dual changed from outside mid-drag) belongs to no
        // gesture on the new parameter: it writes nothing and ends nothing there.
        knob.mouseDrag (mouseEventOn (knob, kLeft, 1, true, centre.translated (0.0f, -30.0f)));
        knob.mouseUp (mouseEventOn (knob, kLeft, 1, true, centre.translated (0.0f, -30.0f)));
        EXPECT_EQ (next.begins, 0);
        EXPECT_EQ (next.ends, 0);
        EXPECT_FLOAT_EQ (plain (kMixPctId), mixBefore);
        EXPECT_FALSE (knob.isPressed());
    }
    {
        SCOPED_TRACE ("a host write, then the release");
        SuiteKnob knob;
        knob.setBounds (0, 0, 70, 70);
        knob.bind (parameter (kFeedbackPctId));
        GestureLog log{&parameter (kFeedbackPctId)};
        startDrag (knob);
        // The value is normalised (0.1 of the range) and arrives from outside while the knob holds
        // its gesture open. The update must neither end that gesture nor start a second one.
        parameter (kFeedbackPctId).setValueNotifyingHost (0.1f);
        knob.mouseUp (mouseEventOn (knob, kLeft, 1, true, centre));
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
    }
    {
        SCOPED_TRACE ("destruction");
        // Declared outside the inner scope so that it outlives the knob and can count the end sent
        // by the knob's destructor.
        GestureLog log{&parameter (kFeedbackPctId)};
        {
            SuiteKnob knob;
            knob.setBounds (0, 0, 70, 70);
            knob.bind (parameter (kFeedbackPctId));
            // No release follows, so only the destructor can end the gesture.
            startDrag (knob);
        }
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
    }
}

//==============================================================================
TEST_F (WidgetFixture, ASegmentedControlWritesOnlyWhenBound)
{
    source.setPlainValue (kVoiceId, 1.0f);
    source.setPlainValue (kDriveCharacterId, 0.0f);
    GestureLog log{&parameter (kVoiceId), &parameter (kDriveCharacterId)};
    log.reset();

    Segmented voice{{"Digital", "Tape", "Analog"}, {92, 92, 92}, 12.5f};
    voice.setBounds (0, 0, 276, 30);
    // follow shows the parameter but leaves writing to the onChange handler, whereas bind, used
    // further down, writes by itself. The handler is set after this call, so the list of choices
    // holds clicks only.
    voice.follow (parameter (kVoiceId));
    std::vector<int> chosen;
    voice.onChange = [&] (int i) { chosen.push_back (i); };
    EXPECT_EQ (voice.getSelected(), 1);
    // Segments are 92 wide, so x = 200 falls in the third one, which spans 184 to 276.
    click (voice, {200.0f, 15.0f});
    EXPECT_EQ (voice.getSelected(), 2);
    EXPECT_EQ (chosen, std::vector<int> ({2}));
    click (voice, {280.0f, 15.0f}); // past the last segment
    EXPECT_EQ (chosen.size(), 1u);
    // The control shows segment 2 while the parameter is still 1: a follower's click changes its
    // own selection and nothing else.
    EXPECT_EQ (log.writes, 0);
    source.setPlainValue (kVoiceId, 0.0f);
    EXPECT_EQ (voice.getSelected(), 0) << "a follower still shows the parameter";

    Segmented character{{"Warm", "Grit"}, {66, 66}, 11.5f};
    character.setBounds (0, 0, 132, 24);
    character.bind (parameter (kDriveCharacterId));
    // Drops what the log gathered from the direct write to the voice above, so the counts below
    // belong to this click.
    log.reset();
    // With two segments of 66, x = 100 is in the second one, index 1.
    click (character, {100.0f, 12.0f});
    EXPECT_EQ (character.getSelected(), 1);
    EXPECT_FLOAT_EQ (plain (kDriveCharacterId), 1.0f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    character.mouseMove (mouseEventOn (character, {}, 1, false, juce::Point<float> (10.0f, 12.0f)));
    EXPECT_EQ (character.getHovered(), 0);
    character.mouseExit (mouseEventOn (character));
    // -1 means that no segment is hovered; without the reset on exit the highlight would stay
    // behind.
    EXPECT_EQ (character.getHovered(), -1);
}

TEST_F (WidgetFixture, APillClicksOnReleaseInsideUnlessInactiveAndToggleWritesTheOpposite)
{
    source.setPlainValue (kSyncId, 1.0f);
    PillButton pill;
    pill.setBounds (0, 0, 60, 26);
    int clicks = 0, toggles = 0;
    pill.onClick = [&] { ++clicks; };
    pill.onToggle = [&] { ++toggles; };
    // The callbacks are set before this call because binding already reports the current state
    // through onToggle, which is the one toggle expected below. It must not count as a click.
    pill.bindToggle (parameter (kSyncId));
    EXPECT_TRUE (pill.on);
    EXPECT_EQ (toggles, 1) << "the initial update";

    GestureLog log{&parameter (kSyncId)};
    click (pill, {30.0f, 13.0f});
    // The parameter went from 1 to 0, and the pill's own flag follows it.
    EXPECT_FALSE (pill.on);
    EXPECT_FLOAT_EQ (plain (kSyncId), 0.0f);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (log.begins, 1);

    // x = 90 lies beyond the pill's width of 60.
    pill.mouseUp (mouseEventOn (pill, kLeft, 1, true, juce::Point<float> (90.0f, 13.0f)));
    EXPECT_EQ (clicks, 1) << "released outside";

    pill.inactive = true;
    click (pill, {30.0f, 13.0f});
    EXPECT_EQ (clicks, 1);
    // An inactive pill drops the click before both paths: the callback stays silent and the bound
    // parameter keeps its 0.
    EXPECT_FLOAT_EQ (plain (kSyncId), 0.0f);
}

TEST_F (WidgetFixture, EveryIconDrawsInsideItsBox)
{
    // The range ends at Swap, so an icon added after it in the enumeration would not be drawn here
    // unless this limit moves too.
    for (int i = 0; i <= (int) Icon::Swap; ++i)
    {
        SCOPED_TRACE (i);
        const auto image = qb::test::paintInto (
            32, 32,
            [&] (juce::Graphics& g) {
                PillButton::drawIcon (g, (Icon) i, {8.0f, 8.0f, 16.0f, 16.0f}, juce::Colours::white);
            });
        // Four pixels wider than the icon's box on each side, which leaves room for stroke width
        // and soft edges. Equal counts here and over the whole image mean that no ink fell beyond
        // that margin.
        const auto inside = qb::test::countInked (image, {4, 4, 24, 24});
        if ((Icon) i == Icon::None)
            EXPECT_TRUE (qb::test::isBlank (image));
        else
            EXPECT_GT (inside, 12);
        EXPECT_EQ (qb::test::countInked (image, {0, 0, 32, 32}), inside) << "nothing far outside the box";
    }
}

TEST_F (WidgetFixture, TheDriveOverlayTintsTheArcWarmOrGritAndNotWhenInactive)
{
    const auto theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    DelayKnobLookAndFeel lf{theme};
    // Never painted itself: it only supplies the rotary angles and carries the properties that the
    // look reads while drawing.
    juce::Slider knob{juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox};
    knob.setRange (0.0, 100.0);
    knob.setValue (100.0);
    knob.setSize (70, 70);
    const auto draw = [&]
    {
        const auto rotary = knob.getRotaryParameters();
        return qb::test::paintInto (70, 70,
                                    [&] (juce::Graphics& g) {
                                        // The position is 1, so the value arc runs its full length
                                        // and covers twelve o'clock, where the pixel is sampled.
                                        lf.drawRotarySlider (g, 0, 0, 70, 70, 1.0f, rotary.startAngleRadians,
                                                             rotary.endAngleRadians, knob);
                                    });
    };
    // The arc at twelve o'clock, on radius 0.42 × 70.
    const auto arcPixel = [] (const juce::Image& image) { return image.getPixelAt (35, 35 - 29); };

    const auto plainArc = arcPixel (draw());
    knob.getProperties().set (kWarmthProperty, 1.0);
    const auto warm = arcPixel (draw());
    // Warmth stays at 1, so this also shows that grit takes precedence when both are set.
    knob.getProperties().set (kGritProperty, true);
    const auto grit = arcPixel (draw());
    // The checks compare distances to the target colour instead of exact pixels, since blending
    // and soft edges shift the painted value.
    EXPECT_LT (qb::test::colourDistance (warm, DelayKnobLookAndFeel::kWarm),
               qb::test::colourDistance (plainArc, DelayKnobLookAndFeel::kWarm));
    EXPECT_LT (qb::test::colourDistance (grit, DelayKnobLookAndFeel::kGrit),
               qb::test::colourDistance (warm, DelayKnobLookAndFeel::kGrit));

    // Both tint properties are still set, so inactivity has to override them.
    knob.getProperties().set (qb::ui::kInactiveKnobProperty, true);
    const auto inactive = arcPixel (draw());
    EXPECT_GT (qb::test::colourDistance (inactive, DelayKnobLookAndFeel::kGrit), 100);
}

TEST_F (WidgetFixture, TheToneRangeFollowsBothCutsLowFirst)
{
    ToneRange range;
    std::vector<juce::String> order;
    range.onChange = [&] { order.push_back ("change"); };
    range.bind (parameter (kLowCutHzId), parameter (kHighCutHzId));
    // One call for each cut during binding; the later parameter change then adds exactly one more.
    EXPECT_EQ (order.size(), 2u);
    source.setPlainValue (kHighCutHzId, 9000.0f);
    EXPECT_EQ (order.size(), 3u);
    // The track keeps 8 pixels free at both ends, so 20 Hz to 20 kHz spans x = 8 to 220 in a width
    // of 228. Frequencies below the range stay at the left end.
    EXPECT_FLOAT_EQ (ToneRange::xForHz (20.0f, 228.0f), 8.0f);
    EXPECT_FLOAT_EQ (ToneRange::xForHz (20000.0f, 228.0f), 220.0f);
    EXPECT_FLOAT_EQ (ToneRange::xForHz (10.0f, 228.0f), 8.0f);
}

TEST_F (WidgetFixture, EveryResetPressReturnsTheNearerCutOfTheToneRangeToItsDefaultAndTheWheelMovesIt)
{
    ToneRange range;
    range.setBounds (0, 0, 228, 24);
    range.bind (parameter (kLowCutHzId), parameter (kHighCutHzId));
    // A parameter stores its default normalised, so it is converted before being compared with
    // plain values.
    const auto defaultOf = [this] (const char* id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getDefaultValue());
    };
    const auto atCut = [] (float hz) { return juce::Point<float> (ToneRange::xForHz (hz, 228.0f), 12.0f); };
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);

    struct Press
    {
        const char* name;
        juce::ModifierKeys keys;
        int clicks;
    };
    const Press presses[] = {{"double click", {}, 2}, {"Alt + click", alt, 1}, {"Ctrl + click", ctrl, 1}};
    for (const auto& press : presses)
        for (const bool high : {false, true})
        {
            SCOPED_TRACE (juce::String (press.name) + (high ? " on the high cut" : " on the low cut"));
            // The two cuts start far apart, so the nearer one is never in doubt, and neither
            // starts at its default.
            source.setPlainValue (kLowCutHzId, 200.0f);
            source.setPlainValue (kHighCutHzId, 5000.0f);
            GestureLog log{&parameter (kLowCutHzId), &parameter (kHighCutHzId)};
            const auto at = atCut (high ? 5000.0f : 200.0f);
            // Click counts run 1 then 2, as JUCE reports them, and the double-click callback comes
            // after the second release. The first press is an ordinary one that may already start
            // a gesture.
            for (int click = 1; click <= press.clicks; ++click)
            {
                range.mouseDown (mouseEventOn (range, press.keys.withFlags (kLeft), click, false, at));
                if (press.clicks == 1) // the drag after a reset click moves nothing
                    range.mouseDrag (mouseEventOn (range, press.keys.withFlags (kLeft), click, true,
                                                   at + juce::Point<float> (30.0f, 0.0f)));
                range.mouseUp (mouseEventOn (range, press.keys, click, false, at));
            }
            if (press.clicks == 2)
                range.mouseDoubleClick (mouseEventOn (range, press.keys.withFlags (kLeft), 2, false, at));
            EXPECT_FLOAT_EQ (plain (high ? kHighCutHzId : kLowCutHzId),
                             defaultOf (high ? kHighCutHzId : kLowCutHzId));
            EXPECT_NEAR (plain (high ? kLowCutHzId : kHighCutHzId), high ? 200.0f : 5000.0f, 0.5f)
                << "the other cut stays";
            // Balance is checked rather than a fixed number, since the presses of a double click
            // may add gestures of their own.
            EXPECT_EQ (log.begins, log.ends);
            for (const auto open : log.openAtWrite)
                EXPECT_GT (open, 0) << "every write inside a gesture";
        }

    // A wheel turn that starts on the range moves the nearer cut, one gesture per event.
    source.setPlainValue (kLowCutHzId, 200.0f);
    source.setPlainValue (kHighCutHzId, 5000.0f);
    GestureLog log{&parameter (kLowCutHzId), &parameter (kHighCutHzId)};
    // The braces zero the other fields, which would otherwise be indeterminate.
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.25f;
    range.mouseWheelMove (mouseEventOn (range, {}, 1, false, atCut (5000.0f)), wheel);
    EXPECT_GT (plain (kHighCutHzId), 5000.0f);
    EXPECT_NEAR (plain (kLowCutHzId), 200.0f, 0.5f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_TRUE (range.getTooltip().endsWithIgnoreCase (
        "drag or scroll to adjust; double click, " + qb::ui::optionKeyName() + " + click or " +
        qb::ui::commandKeyName() + " + click to reset to default."))
        << range.getTooltip();
}

TEST_F (WidgetFixture, AResetOfOneCutReachesItsDefaultAndPushesTheOtherSoLowNeverPassesHigh)
{
    // A drag keeps the high cut at least 1.5 times the low one; a reset goes to the cut's own
    // default whatever the other end shows, and the other end moves only as far as that ratio
    // needs (defaults: low 150 Hz, high 6 kHz).
    ToneRange range;
    range.setBounds (0, 0, 228, 24);
    range.bind (parameter (kLowCutHzId), parameter (kHighCutHzId));
    struct Row
    {
        const char* label;
        float low, high;
        // Chooses which cut is pressed and reset; the other is the one that may be pushed.
        bool pressHigh;
        float lowAfter, highAfter;
    };
    // Resetting low to 150 needs a high cut of at least 225, so 100 and 200 rise to 225 while 5000
    // stays. Resetting high to 6000 allows a low cut of at most 4000, so 10000 and 5000 both come
    // down to it.
    const Row rows[] = {
        {"the low cut reset past the high one", 40.0f, 100.0f, false, 150.0f, 225.0f},
        {"the low cut reset to within 1.5 of the high one", 40.0f, 200.0f, false, 150.0f, 225.0f},
        {"the high cut reset below the low one", 10000.0f, 16000.0f, true, 4000.0f, 6000.0f},
        {"the high cut reset to within 1.5 of the low one", 5000.0f, 16000.0f, true, 4000.0f, 6000.0f},
        {"the low cut reset well below the high one", 40.0f, 5000.0f, false, 150.0f, 5000.0f},
        // The first press jumps the high handle to 1.5 × low, away from the pointer: the double
        // click still resets the handle that press took.
        {"the high cut a host left too near the low one", 150.0f, 160.0f, true, 150.0f, 6000.0f},
    };
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    for (const auto& row : rows)
        for (const int clicks : {1, 2})
        {
            SCOPED_TRACE (juce::String (row.label) + (clicks == 1 ? ", Alt + click" : ", double click"));
            // Set directly on the source, which lets a row start with cuts closer than the ratio,
            // as 150 and 160 are; a drag on the range could not leave them there.
            source.setPlainValue (kLowCutHzId, row.low);
            source.setPlainValue (kHighCutHzId, row.high);
            GestureLog log{&parameter (kLowCutHzId), &parameter (kHighCutHzId)};
            const auto keys = clicks == 1 ? alt : juce::ModifierKeys();
            // Computed once from the starting values and reused for both clicks, although the
            // handle may move in between: in the last row the first press takes it from 160 to
            // 225.
            const juce::Point<float> at (ToneRange::xForHz (row.pressHigh ? row.high : row.low, 228.0f),
                                         12.0f);
            for (int click = 1; click <= clicks; ++click)
            {
                range.mouseDown (mouseEventOn (range, keys.withFlags (kLeft), click, false, at));
                range.mouseUp (mouseEventOn (range, keys, click, false, at));
            }
            if (clicks == 2)
                range.mouseDoubleClick (mouseEventOn (range, kLeft, 2, false, at));
            EXPECT_NEAR (plain (kLowCutHzId), row.lowAfter, 0.5f);
            EXPECT_NEAR (plain (kHighCutHzId), row.highAfter, 0.5f);
            EXPECT_EQ (log.begins, log.ends);
            for (const auto open : log.openAtWrite)
                EXPECT_GT (open, 0) << "every write inside a gesture";
        }
}
