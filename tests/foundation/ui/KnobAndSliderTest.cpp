/*
 * Checks how rotary knobs are drawn and how a slider works together with the parameter it is
 * attached to. The drawing tests call the look-and-feel directly, paint into images and sample
 * pixels at points worked out from the knob's own angles; enabled state and component properties
 * select the variant. The slider tests send mouse events to a slider whose attachment writes to a
 * real parameter, and a small processor logs each value change and gesture edge. That log is what
 * shows that each gesture begins and ends once, also when it is interrupted or the attachment is
 * destroyed during a drag.
 */
#include "foundation/ui/InterfaceIds.h"
#include "foundation/ui/KnobLookAndFeel.h"
#include "foundation/ui/ParameterSliderAttachment.h"
#include "foundation/ui/SuiteSlider.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qb::ui;
using qb::test::colourDistance;

namespace
{
// Draws one knob off screen. The slider is never shown: it supplies the angles, the enabled state
// and the properties that the look-and-feel reads.
struct KnobFixture : ::testing::Test
{
    Theme theme = Theme::forId (ThemeId::verdant);
    KnobLookAndFeel lf{theme};
    juce::Slider knob{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};

    // Paints the knob into a square image at a travel fraction from 0 to 1. The fraction goes
    // straight to the drawing call, so the slider's own value plays no part.
    juce::Image draw (int size, float pos)
    {
        knob.setSize (size, size);
        const auto params = knob.getRotaryParameters();
        return qb::test::paintInto (size, size,
                                    [&] (juce::Graphics& g) {
                                        lf.drawRotarySlider (g, 0, 0, size, size, pos,
                                                             params.startAngleRadians, params.endAngleRadians,
                                                             knob);
                                    });
    }

    /** The pixel on the value-arc radius at fraction t of the knob's travel. */
    juce::Colour arcPixel (const juce::Image& image, float t)
    {
        // The image is square, so its width serves as the diameter d.
        const auto d = static_cast<float> (image.getWidth());
        const auto params = knob.getRotaryParameters();
        const auto a = params.startAngleRadians + t * (params.endAngleRadians - params.startAngleRadians);
        // The small form rounds its centre and radius to whole pixels.
        const auto small = image.getWidth() < KnobLookAndFeel::kFullKnobMinimum;
        const auto centre = small ? std::round (d * 0.5f) : d * 0.5f;
        // At 100 pixels the arc has radius 42 around 50. At 39 the centre moves from 19.5 to 20
        // and the radius from 16.38 to 16. If the drawing changes these figures, this helper has
        // to change with it.
        const auto radius = small ? std::round (0.42f * d) : 0.42f * d;
        const auto p = juce::Point<float> (centre, centre).getPointOnCircumference (radius, a);
        return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
    }
};
} // namespace

TEST_F (KnobFixture, BelowFortyPixelsTheKnobIsSmallWithoutTrackOrTicksAndCentredOnWholePixels)
{
    // Position 0 draws no value arc, so anything found on the arc radius would have to be the
    // track.
    const auto small = draw (39, 0.0f);
    EXPECT_EQ (arcPixel (small, 1.0f).getAlpha(), 0); // no track arc at the end angle
    EXPECT_EQ (arcPixel (small, 0.5f).getAlpha(), 0);

    // 40 is the first size in the full form, one pixel above the size just tested.
    const auto full = draw (40, 0.0f);
    EXPECT_GT (arcPixel (full, 1.0f).getAlpha(), 0); // the track
    // The end tick (white, alpha 0.5) between radius 0.355 d and 0.4 d, beyond the well.
    EXPECT_GT (qb::test::countInked (full, {0, 0, 40, 40}, 0),
               qb::test::countInked (small, {0, 0, 40, 40}, 0));

    // Pointer at twelve o'clock: 39 pixels put the centre at 20.0 (rounded), so the 1-pixel line
    // covers columns 19 and 20 alike; unrounded (19.5) it would fill column 19 alone.
    const auto up = draw (39, 0.5f);
    const auto left = up.getPixelAt (19, 14);
    const auto right = up.getPixelAt (20, 14);
    EXPECT_LT (colourDistance (left, right), 12);
    // Two empty pixels would be alike as well; this makes sure that the pointer is really there.
    EXPECT_GT (right.getBrightness(), 0.3f);
}

TEST_F (KnobFixture, TheValueArcAppearsOnlyAboveATinyFraction)
{
    // One size from the small form and one from the full form.
    for (auto size : {30, 100})
    {
        SCOPED_TRACE (size);
        // The two fractions lie on either side of the limit: 0.0005 must draw no value arc, 0.002
        // must draw one.
        const auto none = draw (size, 0.0005f);
        const auto some = draw (size, 0.002f);
        const auto a = arcPixel (none, 0.0f);
        const auto b = arcPixel (some, 0.0f);
        EXPECT_LT (colourDistance (b.withAlpha (1.0f), theme.accent), 60);
        // The full knob has its faint track at the start angle even without a value arc, so the
        // test asks for a clear rise in alpha and not for an empty pixel before it.
        EXPECT_GT (b.getAlpha(), a.getAlpha() + 100);
    }
}

TEST_F (KnobFixture, DisabledAndInactiveKnobsLookAlikeUntilTheDetectionLevelIsReached)
{
    // The two states are set one at a time, so each image shows one cause of dimming alone.
    knob.setEnabled (false);
    const auto disabled = draw (80, 0.6f);

    knob.setEnabled (true);
    knob.getProperties().set (kInactiveKnobProperty, true);
    const auto inactive = draw (80, 0.6f);
    EXPECT_FALSE (qb::test::differ (disabled, inactive));
    // 0.3 lies inside the drawn travel of 0.6, so this pixel belongs to the value arc.
    const auto dimArc = arcPixel (inactive, 0.3f);
    EXPECT_GT (dimArc.getAlpha(), 60);
    EXPECT_LT (dimArc.getSaturation(), 0.15f); // textDim, not the accent

    // A detector level at or above the value turns an enabled knob's pointer to the accent, even
    // when inactive; a disabled knob keeps its dim pointer.
    knob.getProperties().set (kDetectionLevelProperty, 0.8);
    // The level of 0.8 is above the position of 0.6. Both images that follow carry the same
    // properties and differ only in whether the knob is enabled.
    const auto reachedInactive = draw (80, 0.6f);
    knob.setEnabled (false);
    const auto reachedDisabled = draw (80, 0.6f);
    EXPECT_TRUE (qb::test::differ (reachedInactive, reachedDisabled));
}

TEST_F (KnobFixture, ADetectionLevelAboveOneIsClampedAndDrawsTheArcToTheEnd)
{
    // The value arc stops at 0.3, so accent colour at 0.97 of the travel can come only from the
    // detection arc, drawn to the end for a level cut from 1.4 to 1.
    knob.getProperties().set (kDetectionLevelProperty, 1.4);
    const auto image = draw (100, 0.3f);
    EXPECT_LT (colourDistance (arcPixel (image, 0.97f).withAlpha (1.0f), theme.accent), 60);
    EXPECT_GT (arcPixel (image, 0.97f).getAlpha(), 200);

    // The pointer (at 0.3 of the travel, between 0.2 b and 0.78 b) is the accent: level 1 ≥ 0.3.
    const auto params = knob.getRotaryParameters();
    const auto a = params.startAngleRadians + 0.3f * (params.endAngleRadians - params.startAngleRadians);
    // A radius of 15 around the centre at 50 falls midway along the pointer, which here runs from
    // 6 to 23.4.
    const auto p = juce::Point<float> (50.0f, 50.0f).getPointOnCircumference (0.5f * 30.0f, a);
    EXPECT_LT (
        colourDistance (image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)), theme.accent), 80);

    // The same knob without the property, as a check that the arc found above came from the level.
    knob.getProperties().remove (kDetectionLevelProperty);
    const auto plain = draw (100, 0.3f);
    EXPECT_LT (arcPixel (plain, 0.97f).getAlpha(), 100); // only the faint track
}

TEST_F (KnobFixture, LabelsUseTheSmallBrandFontAndDisabledOnesDimToSeventyTwoPercent)
{
    juce::Label label ("l", "12 dB");
    label.setSize (60, 20);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), 11.5f);

    // Highest alpha in the painted label. The text is white on a transparent image, so a fully
    // covered pixel gives the opacity at which the text was drawn.
    const auto brightest = [&]
    {
        const auto image = qb::test::paintInto (60, 20, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
        int best = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                best = std::max (best, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
        return best;
    };
    EXPECT_EQ (brightest(), 255);
    label.setEnabled (false);
    // 0.72 * 255 is 183.6; the tolerance of 2 leaves room for rounding.
    EXPECT_NEAR (brightest(), 0.72 * 255, 2);
}

//==============================================================================
namespace
{
/** One float parameter owned by a minimal processor, with its gestures counted. */
struct ParameterHost : juce::AudioProcessor, juce::AudioProcessorParameter::Listener
{
    // A plain pointer, because addParameter hands ownership to the processor, which deletes the
    // parameter.
    juce::AudioParameterFloat* gain;
    // Counts of gesture starts and ends. The log beside them also keeps their order relative to
    // value changes.
    int begins = 0, ends = 0;
    std::vector<std::string> log;

    ParameterHost()
    {
        gain = new juce::AudioParameterFloat (juce::ParameterID{"gain_db", 1}, "Gain", -24.0f, 24.0f, 0.0f);
        addParameter (gain);
        gain->addListener (this);
    }
    // Runs before the base class destroys its parameters, so the pointer is still valid here.
    ~ParameterHost() override { gain->removeListener (this); }

    void parameterValueChanged (int, float) override { log.push_back ("value"); }
    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? begins : ends)++;
        log.push_back (starting ? "begin" : "end");
    }

    // From here on, the least that AudioProcessor demands; no test plays audio through it.
    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// The host and the slider outlive the attachments, which each test creates for itself. That lets a
// test destroy one in the middle of a drag.
struct SliderFixture : ::testing::Test
{
    ParameterHost host;
    SuiteSlider slider{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow};

    // Gives the slider real bounds, since the mouse events are placed on its area.
    SliderFixture() { slider.setBounds (0, 0, 60, 80); }
};
} // namespace

TEST_F (SliderFixture, CommandClickResetsToTheDefaultAsOneGestureOnlyWhenAllowed)
{
    auto attachment = std::make_unique<ParameterSliderAttachment> (*host.gain, slider, nullptr);
    // The synchronous notification carries the value to the parameter before the next line reads
    // it, which also proves that the attachment is connected.
    slider.setValue (12.0, juce::sendNotificationSync);
    ASSERT_NEAR (host.gain->get(), 12.0f, 1e-4f);

    using K = juce::ModifierKeys;
    struct Row
    {
        const char* label;
        int flags;
        bool resets;
    };
    // Modifier flags for each press and whether they should reset. Outside macOS, JUCE treats ctrl
    // as the command key, hence the separate row there.
    const Row rows[] = {
#if JUCE_MAC
        {"command", K::commandModifier | K::leftButtonModifier, true},
        {"command and control", K::commandModifier | K::ctrlModifier | K::leftButtonModifier, false},
#else
        {"ctrl stands for command", K::ctrlModifier | K::leftButtonModifier, true},
#endif
        {"command with the right button", K::commandModifier | K::rightButtonModifier, false},
        {"plain click", K::leftButtonModifier, false},
    };

    for (bool allowed : {false, true})
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.label) + (allowed ? " (allowed)" : " (not allowed)"));
            slider.resetsToDefault = allowed;
            slider.defaultValue = 0.0;
            // An earlier row may have reset the value to 0, so each pass starts again from 12. The
            // log is cleared afterwards, because this call writes to it.
            slider.setValue (12.0, juce::sendNotificationSync);
            host.log.clear();
            host.begins = host.ends = 0;

            // Press and release at the same spot, so no drag can move the value.
            slider.mouseDown (qb::test::mouseEventOn (slider, K (row.flags)));
            slider.mouseUp (qb::test::mouseEventOn (slider, K (row.flags)));

            const auto reset = allowed && row.resets;
            EXPECT_NEAR (host.gain->get(), reset ? 0.0f : 12.0f, 1e-4f);
            if (reset)
            {
                // The exact sequence matters: a host must see a single value change, enclosed by
                // its gesture.
                EXPECT_EQ (host.log, (std::vector<std::string>{"begin", "value", "end"}));
            }
            // Without a reset, a click may or may not open a gesture, but whatever it opens it
            // must also close.
            EXPECT_EQ (host.begins, host.ends);
        }
}

TEST_F (SliderFixture, TheValueBoxEditsAsChosenAfterReEnablingAndEveryRebuildOfTheBox)
{
    // Double click only as built; single click once the owner asks. Whatever rebuilds the box (a
    // text-box style, a look-and-feel change as a theme push sends) or re-enables the slider, the
    // choice holds; a box that is not editable stays so.
    const auto valueBox = [&]() -> juce::Label*
    {
        // Searches for the label anew on each call, because a rebuild replaces it and an older
        // pointer would dangle.
        for (auto* c : slider.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                return l;
        return nullptr;
    };
    juce::LookAndFeel_V4 otherLook;
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"as it is", [] {}},
        {"re-enabled",
         [&]
         {
             slider.setEnabled (false);
             slider.setEnabled (true);
         }},
        {"a new text-box style", [&] { slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 14); }},
        {"a look-and-feel change",
         [&]
         {
             slider.setLookAndFeel (&otherLook);
             // Sent explicitly, because on the second round the slider already has this
             // look-and-feel and setting it again changes nothing.
             slider.sendLookAndFeelChange();
         }},
    };
    for (const auto singleClick : {false, true})
    {
        // Chosen once, before the steps run, so each step has to carry the choice over by itself.
        if (singleClick)
            slider.setValueBoxEditsOnSingleClick (true);
        for (const auto& [label, step] : steps)
        {
            SCOPED_TRACE (juce::String (label) + (singleClick ? ", single click chosen" : ""));
            step();
            auto* box = valueBox();
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->isEditableOnSingleClick(), singleClick);
            EXPECT_EQ (box->isEditableOnDoubleClick(), !singleClick);
            EXPECT_FALSE (box->doesLossOfFocusDiscardChanges());
        }
    }

    slider.setTextBoxIsEditable (false);
    EXPECT_FALSE (valueBox()->isEditable());
    // Forces one more rebuild of the box and also detaches the slider from otherLook, which is a
    // local and is destroyed before the slider.
    slider.setLookAndFeel (nullptr);
    EXPECT_FALSE (valueBox()->isEditable()) << "a rebuilt box of a read-only slider";
}

TEST_F (SliderFixture, DestroyingTheAttachmentMidDragEndsTheGestureExactlyOnce)
{
    auto attachment = std::make_unique<ParameterSliderAttachment> (*host.gain, slider, nullptr);
    // Safe to call with no gesture open: no stray end may reach the host.
    attachment->interruptGesture(); // nothing open: nothing happens
    EXPECT_EQ (host.ends, 0);

    slider.mouseDown (qb::test::mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE (attachment->isDragging());
    EXPECT_EQ (host.begins, 1);

    // Destroyed with the button still down: the attachment has to close the gesture, or the host
    // would be left with one that never ends.
    attachment.reset();
    EXPECT_EQ (host.ends, 1);

    // The user's own release afterwards ends nothing more.
    slider.mouseUp (qb::test::mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (host.begins, 1);
}

TEST_F (SliderFixture, DraggingOnAfterAnInterruptionWritesNothingUntilTheNextPress)
{
    ParameterSliderAttachment attachment (*host.gain, slider, nullptr);
    using K = juce::ModifierKeys;
    // Drag positions are offsets from the centre of the slider. A negative dy is upwards, which
    // raises the value.
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto dragTo = [&] (float dy)
    { return qb::test::mouseEventOn (slider, K::leftButtonModifier, 1, true, centre.translated (0.0f, dy)); };

    slider.mouseDown (qb::test::mouseEventOn (slider, K::leftButtonModifier));
    slider.mouseDrag (dragTo (-20.0f));
    const auto dragged = host.gain->get();
    ASSERT_GT (dragged, 0.0f) << "the drag itself moves the value";

    // Ends the gesture although the button is still held. The log is cleared after it, so what it
    // holds later comes from the rest of this press.
    attachment.interruptGesture(); // the editor hid the control mid-drag
    EXPECT_EQ (host.ends, 1);
    host.log.clear();

    // The user's hand goes on: further drags and the release belong to the interrupted press.
    slider.mouseDrag (dragTo (-60.0f));
    // Goes the other way as well, so a write in either direction would show up.
    slider.mouseDrag (dragTo (30.0f));
    slider.mouseUp (qb::test::mouseEventOn (slider, K::leftButtonModifier));
    EXPECT_TRUE (host.log.empty()) << "no value and no gesture outside the interrupted one";
    EXPECT_EQ (host.gain->get(), dragged);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    // The next press drags as usual, inside its own gesture.
    slider.mouseDown (qb::test::mouseEventOn (slider, K::leftButtonModifier));
    slider.mouseDrag (dragTo (-40.0f));
    slider.mouseUp (qb::test::mouseEventOn (slider, K::leftButtonModifier));
    // The value continues from where the interrupted drag had left it, so another upward drag must
    // end above that.
    EXPECT_GT (host.gain->get(), dragged);
    EXPECT_EQ (host.log.front(), "begin");
    EXPECT_EQ (host.log.back(), "end");
    EXPECT_EQ (host.ends, 2);
}

TEST_F (SliderFixture, AnInterruptedGestureCanBeFollowedByANewOne)
{
    ParameterSliderAttachment attachment (*host.gain, slider, nullptr);
    slider.mouseDown (qb::test::mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier));
    attachment.interruptGesture();
    // No longer dragging, although no release has been sent.
    EXPECT_FALSE (attachment.isDragging());
    EXPECT_EQ (host.ends, 1);

    // A second press without a release in between must still open a new gesture, which makes two
    // begins and two ends in all.
    slider.mouseDown (qb::test::mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier));
    slider.mouseUp (qb::test::mouseEventOn (slider, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (host.begins, 2);
    EXPECT_EQ (host.ends, 2);
}
