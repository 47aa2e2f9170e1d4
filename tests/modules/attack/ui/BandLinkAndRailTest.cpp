// The band link (followers keep their offsets, recover from a range end, reset together, each in
// its own gesture; nothing while unlinked) and the crossover rail (effective splits, typed values,
// box placement, hit zone, gestures).

#include "foundation/ui/MacModifiers.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "modules/attack/ui/BandCard.h"
#include "modules/attack/ui/BandLink.h"
#include "modules/attack/ui/CrossoverRail.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/modules/attack/ui/AttackUiFixture.h"

using namespace qb::attack::ui;
using qb::test::GestureCounter;
using qb::test::mouseEventOn;

namespace
{
// Four band cards whose twelve sliders are attached to one BandLink. The link acts on drags, so a
// test starts one with ScopedDragNotification or a mouse press; place() on its own moves a single
// slider.
struct LinkFixture : qb::attack::test::AttackUiFixture
{
    // Declared before the cards that use it, so it outlives them.
    AttackSliderLookAndFeel look{theme};
    std::array<std::unique_ptr<BandCard>, 4> cards;
    std::unique_ptr<BandLink> link;

    void SetUp() override
    {
        AttackUiFixture::SetUp();
        processor->setBandsLinked (true);
        link = std::make_unique<BandLink> (*processor);
        for (int b = 0; b < 4; ++b)
        {
            cards[(size_t) b] = std::make_unique<BandCard> (*processor, theme, look, b);
            cards[(size_t) b]->setBounds (0, 0, 228, 372);
            // The middle argument groups the sliders that follow one another: 0 for attack, 1 for
            // sustain, 2 for sensitivity. A drag moves the same group in the other bands.
            link->attach (b, 0, cards[(size_t) b]->attackKnob.knob);
            link->attach (b, 1, cards[(size_t) b]->sustainKnob.knob);
            link->attach (b, 2, cards[(size_t) b]->sensitivityRow.slider);
        }
    }

    void TearDown() override
    {
        // The link is attached to sliders which the cards own, so it is released before them.
        link.reset();
        for (auto& c : cards)
            c.reset();
    }

    TypeableSlider& attack (int band) { return cards[(size_t) band]->attackKnob.knob; }
    TypeableSlider& sustain (int band) { return cards[(size_t) band]->sustainKnob.knob; }

    /** Sets a slider without a drag (the link does not follow). */
    static void place (TypeableSlider& s, double v) { s.setValue (v, juce::sendNotificationSync); }
};

struct RailFixture : qb::attack::test::AttackUiFixture
{
    std::unique_ptr<CrossoverRail> rail;

    void makeRail()
    {
        rail = std::make_unique<CrossoverRail> (*processor, theme);
        // The size the rail has in the editor's design canvas, and the width used in the geometry
        // test below.
        rail->setBounds (0, 0, 948, 76);
    }
    void SetUp() override
    {
        AttackUiFixture::SetUp();
        makeRail();
    }
    // The middle of a pin in rail coordinates. The x comes from the effective split, where the pin
    // is drawn, and not from the raw parameter; the y of 45 lies inside the hit zone, which runs
    // from 10 to 56.
    juce::Point<float> handle (int i) const
    {
        return {RailGeometry{rail->getWidth()}.pos (rail->effective()[(size_t) i]), 45.0f};
    }
};
} // namespace

// Followers are placed from their values at the start of the drag plus the total movement, not
// step by step. That is what lets a band that ran into its limit come back to its old distance.
TEST_F (LinkFixture, FollowersKeepTheirOffsetAndRecoverFromARangeEnd)
{
    place (attack (0), 0.1);
    place (attack (1), 0.3);
    place (attack (2), 0.9);
    {
        // Signals the start of a drag now and its end when the scope closes, without any mouse
        // events.
        const juce::Slider::ScopedDragNotification drag (attack (0));
        // Moves by +0.3: band 1 goes from 0.3 to 0.6, band 2 would reach 1.2 and stops at 1.0.
        place (attack (0), 0.4);
        EXPECT_NEAR (plain ("b1Attack"), 0.6f, 1.0e-4f);
        EXPECT_NEAR (plain ("b2Attack"), 1.0f, 1.0e-4f) << "held at its maximum";
        place (attack (0), 0.1);
        EXPECT_NEAR (plain ("b1Attack"), 0.3f, 1.0e-4f);
        // The movement is back to 0, so 0.9 returns. Subtracting 0.3 from the held 1.0 would have
        // given 0.7.
        EXPECT_NEAR (plain ("b2Attack"), 0.9f, 1.0e-4f) << "recovers its offset";
    }
    EXPECT_FALSE (link->isActive());
}

TEST_F (LinkFixture, ACommandClickResetsAllFourEachInItsOwnGesture)
{
    // In the second case the clicked slider is already at 0 and its value does not change, so the
    // reset cannot rely on a value change to reach the followers.
    for (const bool clickedAtDefault : {false, true})
    {
        SCOPED_TRACE (clickedAtDefault ? "clicked one already at default" : "clicked one moved");
        place (sustain (0), clickedAtDefault ? 0.0 : 0.5);
        for (int b = 1; b < 4; ++b)
            place (sustain (b), -0.2 * b);
        // Built after the sliders are placed, so the counters see the click and nothing before it.
        std::vector<std::unique_ptr<GestureCounter>> gestures;
        for (int b = 1; b < 4; ++b)
            gestures.push_back (std::make_unique<GestureCounter> (&parameter (qb::attack::kSustainIds[b])));

        const auto command =
            juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier);
        sustain (0).mouseDown (mouseEventOn (sustain (0), command));
        sustain (0).mouseUp (mouseEventOn (sustain (0), command));

        for (int b = 0; b < 4; ++b)
            EXPECT_NEAR (plain (qb::attack::kSustainIds[b]), 0.0f, 1.0e-4f) << "band " << b;
        for (auto& g : gestures)
        {
            EXPECT_EQ (g->begins, 1);
            EXPECT_EQ (g->ends, 1);
        }
    }
}

TEST_F (LinkFixture, UnlinkedMovesOneBandAndTheFlagIsReadAtDragStartOnly)
{
    processor->setBandsLinked (false);
    GestureCounter other (&parameter ("b1Attack"));
    {
        const juce::Slider::ScopedDragNotification drag (attack (0));
        // Leaves band 0 at 0.5 and band 1 at 0, the starting point for the linked drag below.
        place (attack (0), 0.5);
    }
    EXPECT_EQ (plain ("b1Attack"), 0.0f);
    EXPECT_EQ (other.begins, 0);

    processor->setBandsLinked (true);
    {
        const juce::Slider::ScopedDragNotification drag (attack (0));
        // Clearing the flag in mid-drag has no effect on the drag under way: band 0 moves from 0.5
        // to 0.7 and band 1 follows by 0.2.
        processor->setBandsLinked (false);
        place (attack (0), 0.7);
        EXPECT_NEAR (plain ("b1Attack"), 0.2f, 1.0e-4f) << "the gesture started linked";

        // A second drag meanwhile is ignored, also its value changes.
        const juce::Slider::ScopedDragNotification second (sustain (2));
        place (sustain (2), 0.5);
        EXPECT_EQ (plain ("b3Sustain"), 0.0f);
    }
    EXPECT_TRUE (other.balanced());
    // One gesture in total, from the linked drag; the earlier unlinked one added none.
    EXPECT_EQ (other.begins, 1);
}

TEST_F (LinkFixture, AnInterruptedLinkedDragEndsEveryFollowersGesture)
{
    std::vector<std::unique_ptr<GestureCounter>> gestures;
    for (int b = 1; b < 4; ++b)
        gestures.push_back (std::make_unique<GestureCounter> (&parameter (qb::attack::kAttackIds[b])));
    attack (0).getProperties(); // the knob exists
    {
        const juce::Slider::ScopedDragNotification drag (attack (0));
        place (attack (0), 0.3);
        // Ends the followers' gestures while the drag is still open. The drag's own end comes
        // later, as the scope closes, and must not end them a second time.
        link->interruptGesture();
        EXPECT_FALSE (link->isActive());
    }
    for (auto& g : gestures)
        EXPECT_TRUE (g->balanced());
}

TEST (RailRules, EffectiveSplitsFollowTheEnginesLimits)
{
    struct Row
    {
        const char* label;
        std::array<float, 3> raw;
        float fs;
        std::array<float, 3> shown;
    };
    // A split is pushed up to at least 1.4 times the one below it: 400 × 1.4 = 560 in place of
    // 500. The top split is capped by the sample rate, 3600 being 0.45 × 8000, while at 44.1 kHz
    // the same share is 19845 and leaves 14000 alone.
    for (const auto& row : {Row{"defaults", {150, 800, 5000}, 48000, {150, 800, 5000}},
                            Row{"spacing pushes the mid", {400, 500, 5000}, 48000, {400, 560, 5000}},
                            Row{"44.1 kHz keeps the maxima", {400, 2500, 14000}, 44100, {400, 2500, 14000}},
                            Row{"8 kHz caps the high", {150, 800, 14000}, 8000, {150, 800, 3600}}})
    {
        SCOPED_TRACE (row.label);
        const auto s = effectiveSplits (row.raw, row.fs);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (s[i], row.shown[i], 0.01f);
    }
}

TEST (RailRules, BoxesNeverOverlapAndHitsPreferTheNearerThenLowerHandle)
{
    // The geometry needs just a width, so these rules are tested without a rail or a processor.
    const RailGeometry geo{948};
    // Besides the defaults these are hard cases: splits 1.4 times apart, and three equal splits at
    // either end, where the boxes have to be spread out.
    for (const auto& splits :
         {std::array<float, 3>{150, 800, 5000}, {400, 560, 784}, {20000, 20000, 20000}, {20, 20, 20}})
    {
        const auto boxes = geo.boxes (splits);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (boxes[i].getY(), 50);
            // With left edges at least 65 apart and none beyond 872, three boxes crowded at the
            // right end must move back to 807 and 742 or further.
            EXPECT_LE (boxes[i].getX(), 948 - 76);
            EXPECT_GE (boxes[i].getX(), i == 0 ? -200 : 14);
            // The first box has no neighbour on its left, and i − 1 would wrap round for an
            // unsigned 0.
            if (i > 0)
            {
                EXPECT_GE (boxes[i].getX() - boxes[i - 1].getX(), 65);
            }
        }
    }
    const std::array<float, 3> s{150, 800, 5000};
    const auto x = geo.pos (800);
    // A pin reaches less than 9 pixels to the side, so 8.9 hits and 9.0 misses. Vertically both
    // ends, 10 and 56, belong to the zone. A miss gives −1.
    EXPECT_EQ (geo.hit (s, {x + 8.9f, 30}), 1);
    EXPECT_EQ (geo.hit (s, {x + 9.0f, 30}), -1);
    EXPECT_EQ (geo.hit (s, {x, 9.9f}), -1);
    EXPECT_EQ (geo.hit (s, {x, 10.0f}), 1);
    EXPECT_EQ (geo.hit (s, {x, 56.0f}), 1);
    EXPECT_EQ (geo.hit (s, {x, 56.1f}), -1);
    const std::array<float, 3> same{800, 800, 5000};
    EXPECT_EQ (geo.hit (same, {x, 30}), 0) << "a tie goes to the lower index";
}

TEST_F (RailFixture, ATypedValueIsOneGestureAndTheBoxShowsWhatIsInForce)
{
    GestureCounter gestures (&parameter ("split1"));
    // Runs the box's handler as typing would. 2000 Hz is above the maximum of split1, so 400 is
    // stored and shown.
    rail->box (0).setText ("2k", juce::sendNotificationSync);
    EXPECT_NEAR (plain ("split1"), 400.0f, 0.01f);
    EXPECT_EQ (rail->box (0).getText(), "400 Hz");
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_TRUE (gestures.balanced());

    // With split1 still at 400 from the typed value, split2 takes effect at 560. The box shows
    // that figure, while the parameter keeps 500 and can apply again once split1 is lowered.
    set ("split2", 500.0f);
    rail->refreshFromProcessor();
    EXPECT_EQ (rail->box (1).getText(), "560 Hz");
    EXPECT_NEAR (plain ("split2"), 500.0f, 0.01f) << "the parameter keeps its value";
}

TEST_F (RailFixture, ADragIsOneGestureOnItsSplitAndCommandClickResets)
{
    GestureCounter gestures (&parameter ("split2"));
    const auto from = handle (1);
    rail->mouseDown (mouseEventOn (*rail, juce::ModifierKeys::leftButtonModifier, 1, false, from));
    EXPECT_EQ (rail->draggedHandle(), 1);
    // Two moves, both measured from the press point, so that one gesture has to cover several drag
    // events.
    for (const auto dx : {20.0f, 60.0f})
        rail->mouseDrag (qb::test::mouseDragOn (*rail, from, from.translated (dx, 0),
                                                juce::ModifierKeys::leftButtonModifier));
    rail->mouseUp (
        mouseEventOn (*rail, juce::ModifierKeys::leftButtonModifier, 1, true, from.translated (60, 0)));
    // A lower bound, since the value depends on how the rail maps pixels to frequency; the drag
    // started from 800.
    EXPECT_GT (plain ("split2"), 900.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_TRUE (gestures.balanced());

    const auto command =
        juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier);
    // The press alone resets. It opens and closes a gesture of its own and leaves no pin being
    // dragged, which is why no mouse-up follows. The position is asked for again because the pin
    // has moved.
    rail->mouseDown (mouseEventOn (*rail, command, 1, false, handle (1)));
    EXPECT_NEAR (plain ("split2"), 800.0f, 0.01f);
    EXPECT_EQ (rail->draggedHandle(), -1);
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_TRUE (gestures.balanced());

    // Interrupted mid-drag, or destroyed mid-drag: the gesture still ends.
    rail->mouseDown (mouseEventOn (*rail, juce::ModifierKeys::leftButtonModifier, 1, false, handle (1)));
    // No mouse-up is sent here either, so ending the gesture is the rail's task.
    rail->interruptGesture();
    EXPECT_TRUE (gestures.balanced());
    rail->mouseDown (mouseEventOn (*rail, juce::ModifierKeys::leftButtonModifier, 1, false, handle (1)));
    // The counter listens to the parameter, which belongs to the fixture's source and outlives the
    // rail.
    rail.reset();
    EXPECT_TRUE (gestures.balanced());
}

TEST_F (RailFixture, ADoubleClickAwayFromEveryHandleOpensNoBox)
{
    // 30 pixels to the right of the first pin, well past its reach of 9.
    auto far = handle (0).translated (30, 0);
    rail->mouseDoubleClick (mouseEventOn (*rail, juce::ModifierKeys::leftButtonModifier, 2, false, far));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (rail->box (i).isBeingEdited());
}

TEST_F (RailFixture, EveryResetPressOnAPinSetsItsSplitsDefaultAndTheWheelMovesThePin)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    for (const auto& press : qb::test::kResetPresses)
    {
        SCOPED_TRACE (press.name);
        // Moves the split away from its default of 800, so that a press that does nothing would
        // fail.
        set ("split2", 1500.0f);
        // Lets the rail take over the new value before the pin's position is read below.
        rail->refreshFromProcessor();
        GestureCounter gestures (&parameter ("split2"));
        const auto at = handle (1);
        for (int click = 1; click <= press.clicks; ++click)
        {
            rail->mouseDown (mouseEventOn (*rail, press.keys.withFlags (left), click, false, at));
            if (press.clicks == 1) // the drag after a reset click moves nothing
                rail->mouseDrag (
                    qb::test::mouseDragOn (*rail, at, at.translated (60, 0), press.keys.withFlags (left)));
            rail->mouseUp (mouseEventOn (*rail, press.keys, click, false, at));
        }
        // JUCE reports a double click after the second mouse-up, so the events are sent in that
        // order here.
        if (press.clicks == 2)
            rail->mouseDoubleClick (mouseEventOn (*rail, press.keys.withFlags (left), 2, false, at));
        EXPECT_NEAR (plain ("split2"), 800.0f, 0.01f);
        EXPECT_TRUE (gestures.balanced());
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (rail->box (i).isBeingEdited()) << "a double click on a pin resets, the box types";
    }

    // A wheel turn that starts on a pin moves that split, one gesture per event; elsewhere on
    // the rail it moves nothing.
    set ("split2", 1500.0f);
    // Brings the pin to 1500 Hz, so that the wheel event below starts on it and not where the last
    // reset left it.
    rail->refreshFromProcessor();
    GestureCounter gestures (&parameter ("split2"));
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.25f;
    rail->mouseWheelMove (mouseEventOn (*rail, {}, 1, false, handle (1)), wheel);
    EXPECT_GT (plain ("split2"), 1500.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_TRUE (gestures.balanced());

    // Each pin's tooltip names what it does.
    const auto hint = "drag or scroll to adjust; double click, " + qb::ui::optionKeyName() + " + click or " +
                      qb::ui::commandKeyName() +
                      " + click to reset to default; double click the value to type.";
    // A tip begins with text about its own pin, so just the shared ending is compared. Case is
    // ignored because the first word of that ending may be capitalised there. The value box
    // carries the same tip as its pin.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (pinTip (i).endsWithIgnoreCase (hint)) << pinTip (i);
        EXPECT_EQ (rail->box (i).getTooltip(), pinTip (i));
    }
}
