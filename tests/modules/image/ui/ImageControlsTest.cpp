// The Image controls (the twin-editor family of foundation/ui bound to the Image processor):
// double-click editing and what never opens it, typed values as one gesture, Command-click
// reset, rebinding mid-drag, and the knob block's and slider row's layout.

#include "modules/image/ui/ImageControls.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/modules/image/ui/ImageUiFixture.h"

using namespace qb::image::ui;
using juce::Rectangle;
using qb::test::mouseEventOn;

namespace
{
// Owns one control of each kind, both attached to the fixture's processor. The look and feel is
// declared before the controls that refer to it and so outlives them. The window comes last and is
// destroyed first; it only refers to its children and does not own them.
struct ControlsFixture : qb::image::test::ImageUiFixture
{
    ImageSliderLookAndFeel lookAndFeel{theme};
    KnobBlock width{*processor, theme, lookAndFeel, "width", "Width", "Mono", "Double"};
    SliderRow monoRange{*processor, theme, lookAndFeel, "monoHz", "Mono Range", "Off", "500 Hz"};

    juce::Component window;

    ControlsFixture()
    {
        // Both controls start at the window's origin and overlap. That does no harm, because the
        // tests call the handlers of a chosen control directly. The layout tests work out their
        // numbers from these sizes.
        width.setBounds (0, 0, 212, 212);
        monoRange.setBounds (0, 0, 208, 50);
        window.setBounds (0, 0, 220, 220);
        window.addAndMakeVisible (width);
        window.addAndMakeVisible (monoRange);
    }

    ~ControlsFixture() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    /** Puts the controls on the (virtual) desktop: only a shown field takes the typing. False
        without a display. */
    bool showOnDesktop()
    {
        // The result is returned rather than skipped on here, because GTEST_SKIP only leaves the
        // function it stands in and the test body would carry on.
        if (!qb::test::hasDisplay())
            return false;
        window.addToDesktop (0);
        window.setVisible (true);
        return true;
    }

    // JUCE keeps a slider's value box as a child label and replaces it when the look and feel
    // changes. Look it up again after such a change instead of keeping the pointer; null means the
    // slider has no box.
    static juce::Label* valueBox (juce::Slider& s)
    {
        for (auto* child : s.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    static void doubleClick (juce::Component& c,
                             juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        c.mouseDoubleClick (mouseEventOn (c, mods, 2));
    }

    // Presses in the centre and moves 15 pixels up, leaving the button down. The caller has to
    // send the mouseUp, or the gesture stays open.
    static void startDrag (juce::Slider& slider)
    {
        const auto c = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, false, c));
        slider.mouseDrag (
            mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier, 1, true, c.translated (0, -15)));
    }

    /** Types `text` into the row's value label as a user would (double click, text, Return). */
    void type (SliderRow& row, const juce::String& text)
    {
        doubleClick (row.valueLabel);
        // A fatal assertion in a helper only returns from the helper, so the calling test goes on
        // after a failure here.
        ASSERT_NE (row.valueLabel.getCurrentTextEditor(), nullptr);
        row.valueLabel.getCurrentTextEditor()->setText (text, false);
        // Passing false keeps the typed text, as Return does. The tests that only want to close
        // the field pass true, which discards it.
        row.valueLabel.hideEditor (false);
    }
};
} // namespace

TEST_F (ControlsFixture, ADoubleClickOnTheValueTypesAndOneOnTheControlResets)
{
    if (!showOnDesktop())
        GTEST_SKIP() << "needs a display";
    doubleClick (monoRange.valueLabel);
    EXPECT_TRUE (monoRange.valueLabel.isBeingEdited());
    monoRange.valueLabel.hideEditor (true);

    ASSERT_NE (valueBox (width.knob), nullptr);
    doubleClick (*valueBox (width.knob));
    EXPECT_TRUE (valueBox (width.knob)->isBeingEdited());
    valueBox (width.knob)->hideEditor (true);

    // On the control itself a double click returns to the default and opens nothing.
    for (auto* slider :
         {static_cast<juce::Slider*> (&monoRange.slider), static_cast<juce::Slider*> (&width.knob)})
    {
        // 0.8 of the travel is away from both defaults, which lie near the middle, so a double
        // click that did nothing would be noticed.
        slider->setValue (slider->proportionOfLengthToValue (0.8), juce::sendNotificationSync);
        doubleClick (*slider);
        EXPECT_DOUBLE_EQ (slider->getValue(), slider->getDoubleClickReturnValue());
    }
    EXPECT_FALSE (monoRange.valueLabel.isBeingEdited());
    EXPECT_FALSE (valueBox (width.knob)->isBeingEdited());
}

TEST_F (ControlsFixture, RightButtonControlOrADisabledControlOpenNothing)
{
    doubleClick (monoRange.valueLabel, juce::ModifierKeys::rightButtonModifier);
    doubleClick (*valueBox (width.knob), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (monoRange.valueLabel.isBeingEdited());
    EXPECT_FALSE (valueBox (width.knob)->isBeingEdited());

    // Only the outer components are disabled. The label and the value box must follow from being
    // their children, which the last check confirms for the label.
    monoRange.setEnabled (false);
    width.setEnabled (false);
    doubleClick (monoRange.valueLabel);
    doubleClick (*valueBox (width.knob));
    EXPECT_FALSE (monoRange.valueLabel.isBeingEdited());
    EXPECT_FALSE (valueBox (width.knob)->isBeingEdited());
    EXPECT_FALSE (monoRange.valueLabel.isEnabled());
}

TEST_F (ControlsFixture, ASingleClickNeverEditsTheValueBox)
{
    // True means something is wrong: there is no box, it opens on a single click, or it does not
    // open on a double click. The box is looked up on every call because the steps below may
    // replace it.
    const auto singleClickEdits = [&]
    {
        auto* box = valueBox (width.knob);
        return box == nullptr || box->isEditableOnSingleClick() || !box->isEditableOnDoubleClick();
    };
    EXPECT_FALSE (singleClickEdits());
    width.sendLookAndFeelChange(); // JUCE makes a new value box
    EXPECT_FALSE (singleClickEdits());
    width.setEnabled (false);
    width.setEnabled (true); // JUCE makes the box edit on a single click again
    EXPECT_FALSE (singleClickEdits());
    EXPECT_FALSE (monoRange.valueLabel.isEditableOnSingleClick());
}

TEST_F (ControlsFixture, ATypedValueIsOneGestureAndTheLabelShowsTheParametersText)
{
    if (!showOnDesktop())
        GTEST_SKIP() << "needs a display";
    // The rows run in order on one parameter, each starting from the value the row before left.
    // "5" is limited to 20 Hz and writes, so the "off" after it finds 20 already there and must
    // open no gesture. "0.15k" then moves to 150 Hz, where "-" leaves it.
    qb::image::test::GestureCounter gestures (&parameter ("monoHz"));
    struct Row
    {
        const char* typed;
        float plain;
        const char* shown;
        bool writes; // false: the value is already there, or the text holds none
    } rows[] = {{"200", 200.0f, "200 Hz", true},   {"900 Hz", 500.0f, "500 Hz", true},
                {"5", 20.0f, "Off", true},         {"off", 20.0f, "Off", false},
                {"abc", 20.0f, "Off", false},      {"", 20.0f, "Off", false},
                {"0.15k", 150.0f, "150 Hz", true}, {"-", 150.0f, "150 Hz", false}};
    // The running total of gestures expected so far. Comparing begins and ends with it after each
    // row catches an extra gesture as well as one left open.
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.typed);
        type (monoRange, r.typed);
        n += r.writes ? 1 : 0;
        // Half of the parameter's 0.1 Hz step, so a value one step off fails.
        EXPECT_NEAR (source.plainValue ("monoHz"), r.plain, 0.05f);
        EXPECT_EQ (monoRange.valueLabel.getText(), r.shown);
        EXPECT_EQ (gestures.begins, n);
        EXPECT_EQ (gestures.ends, n);
    }
}

TEST_F (ControlsFixture, CommandClickResetsToTheDefaultInOneGesture)
{
    // Both values are moved off their defaults of 1 and 120 Hz before the counters are attached,
    // so the counts hold only what the clicks do.
    set ("width", 1.7f);
    set ("monoHz", 300.0f);
    qb::image::test::GestureCounter widthGestures (&parameter ("width")),
        monoGestures (&parameter ("monoHz"));
    const auto command =
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    width.knob.mouseDown (mouseEventOn (width.knob, command));
    width.knob.mouseUp (mouseEventOn (width.knob, command));
    monoRange.slider.mouseDown (mouseEventOn (monoRange.slider, command));
    monoRange.slider.mouseUp (mouseEventOn (monoRange.slider, command));
    EXPECT_FLOAT_EQ (source.plainValue ("width"), 1.0f);
    EXPECT_NEAR (source.plainValue ("monoHz"), 120.0f, 0.01f);
    EXPECT_EQ (monoRange.valueLabel.getText(), "120 Hz");
    for (auto* g : {&widthGestures, &monoGestures})
    {
        EXPECT_EQ (g->begins, 1);
        EXPECT_EQ (g->ends, 1);
    }
    // The flag must be down again once the click is over; the plain press that follows has to
    // start a drag of its own.
    EXPECT_FALSE (width.knob.resetInProgress);

    // A plain click drags instead.
    startDrag (width.knob);
    // The counter is cumulative: one gesture from the reset and one from this drag.
    EXPECT_EQ (widthGestures.begins, 2);
    width.knob.mouseUp (mouseEventOn (width.knob, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (widthGestures.ends, 2);
}

TEST_F (ControlsFixture, RetargetingMidDragEndsTheOldGestureFirst)
{
    // The source comes before the processor that points to it, and the counters come last. Locals
    // are destroyed in reverse, so each one goes before what it refers to.
    qb::test::LayoutParameterSource otherSource{qb::image::createParameterLayout()};
    qb::image::QuillbrookImageAudioProcessor other (false, &otherSource);
    qb::image::test::GestureCounter old (&parameter ("width")), fresh (otherSource.findParameter ("width"));

    startDrag (width.knob);
    ASSERT_EQ (old.begins, 1);
    // The button is still down here. The old parameter has to receive its end now, because after
    // the switch the control no longer reaches it and the host would go on seeing it as held.
    width.retarget (other);
    EXPECT_EQ (old.ends, 1);
    EXPECT_EQ (fresh.begins, 0);

    // The rest of that press writes nothing anywhere.
    width.knob.mouseDrag (mouseEventOn (width.knob, juce::ModifierKeys::leftButtonModifier, 1, true,
                                        juce::Point<float> (106.0f, 20.0f)));
    // Releasing must neither open a gesture on the new parameter nor begin another on the old one.
    width.knob.mouseUp (mouseEventOn (width.knob));
    EXPECT_EQ (fresh.begins, 0);
    EXPECT_EQ (old.begins, 1);

    // The write goes to the source and not to the knob, so the knob can only show 0.4 if it now
    // listens to the other processor.
    otherSource.setPlainValue ("width", 0.4f);
    EXPECT_NEAR (width.knob.getValue(), 0.4, 1.0e-6); // now follows the other processor
    monoRange.retarget (other);
    EXPECT_EQ (monoRange.valueLabel.getText(), "120 Hz");

    width.retarget (*processor); // `other` goes first
    monoRange.retarget (*processor);
}

TEST_F (ControlsFixture, TheKnobBlockLaysOutCaptionKnobAndWords)
{
    // 212 × 212: 18 caption, 16 words, 152 available; capped at 150 when asked.
    EXPECT_EQ (width.knob.getBounds(), Rectangle<int> (30, 18, 152, 178));
    // The words reach 12 pixels past the knob on either side: 30 − 12 = 18 and 152 + 24 = 176. The
    // knob's height of 178 is the 152 dial plus 26 for the value box.
    EXPECT_EQ (width.wordsArea(), Rectangle<int> (18, 196, 176, 16));
    width.maxKnobSize = 150;
    width.resized();
    // The 150 dial with its box is 176 high, 2 less than the room between caption and words, so it
    // is centred one pixel lower at 19. The words stay at the bottom, at 196.
    EXPECT_EQ (width.knob.getBounds(), Rectangle<int> (31, 19, 150, 176));
    EXPECT_EQ (width.wordsArea(), Rectangle<int> (19, 196, 174, 16));

    // A small block keeps the knob at least as wide as its value box.
    width.setBounds (0, 0, 60, 120);
    // That is wider than the block itself, which is only 60.
    EXPECT_EQ (width.knob.getWidth(), 88);

    ImageSliderLookAndFeel lf{theme};
    KnobBlock bare{*processor, theme, lf, "width", "Width", "", ""};
    bare.setBounds (0, 0, 212, 212);
    // Without words no strip is reserved. The dial grows to 168 and is centred at (212 − 168) / 2
    // = 22.
    EXPECT_TRUE (bare.wordsArea().isEmpty());
    EXPECT_EQ (bare.knob.getBounds(), Rectangle<int> (22, 18, 168, 194)); // no words strip: 194 − 26
}

TEST_F (ControlsFixture, TheSliderRowLaysOutHeaderSliderAndWords)
{
    // The 50 pixels of height split into a 22 header, a 14 slider and 14 for the words. In the
    // header the value label takes 76 on the right and the caption the remaining 208 − 76 = 132.
    // The words are inset by 2 on each side.
    EXPECT_EQ (monoRange.valueLabel.getBounds(), Rectangle<int> (132, 0, 76, 22));
    EXPECT_EQ (monoRange.captionArea(), Rectangle<int> (0, 0, 132, 22));
    EXPECT_EQ (monoRange.slider.getBounds(), Rectangle<int> (0, 22, 208, 14));
    EXPECT_EQ (monoRange.wordsArea(), Rectangle<int> (2, 36, 204, 14));

    ImageSliderLookAndFeel lf{theme};
    SliderRow bare{*processor, theme, lf, "balance", "Balance", "", ""};
    bare.setBounds (0, 0, 208, 50);
    // With no words the slider takes their height too: 50 − 22 = 28.
    EXPECT_EQ (bare.slider.getBounds(), Rectangle<int> (0, 22, 208, 28));
    EXPECT_EQ (bare.wordsArea().getHeight(), 0);
}
