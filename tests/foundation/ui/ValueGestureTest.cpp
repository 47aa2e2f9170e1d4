// The one gesture rule for the editors' own value controls: which presses reset, and how far a
// wheel event moves a parameter (as JUCE's sliders move: 0.15 of the span per wheel unit, at
// least one step of a stepped parameter).

#include "foundation/ui/ValueGesture.h"
#include "tests/foundation/ui/MouseEvents.h"

#include <gtest/gtest.h>

using qb::ui::ValueGesture;

TEST (ValueGesture, OptionOrCommandWithTheMainButtonResetsAndNothingElseDoes)
{
    using K = juce::ModifierKeys;
    struct Row
    {
        const char* label;
        int flags;
        bool resets;
    };
    // Off macOS, JUCE's commandModifier is the same bit as ctrlModifier, so the Ctrl rows cover
    // the Command half of the rule. The right-button rows show that a modifier alone is not
    // enough.
    const Row rows[] = {
        {"a plain click", K::leftButtonModifier, false},
        {"Alt + click", K::leftButtonModifier | K::altModifier, true},
        {"Ctrl + click", K::leftButtonModifier | K::ctrlModifier, true},
        {"Shift + click", K::leftButtonModifier | K::shiftModifier, false},
        {"Alt with the right button", K::rightButtonModifier | K::altModifier, false},
        {"Ctrl with the right button", K::rightButtonModifier | K::ctrlModifier, false},
    };
    juce::Component control;
    control.setSize (40, 40);
    for (const auto& row : rows)
        EXPECT_EQ (ValueGesture::isResetClick (qb::test::mouseEventOn (control, K (row.flags))), row.resets)
            << row.label;
}

TEST (ValueGesture, AWheelEventMovesAsJuceSlidersDoAndAtLeastOneStepOfASteppedParameter)
{
    juce::AudioParameterFloat smooth (juce::ParameterID{"smooth", 1}, "Smooth", 0.0f, 100.0f, 50.0f);
    // Three items lie two steps apart, so one item is 1 / 2 = 0.5 of the normalised range.
    juce::AudioParameterChoice choice (juce::ParameterID{"choice", 1}, "Choice", {"A", "B", "C"}, 1);
    const auto wheel = [] (float x, float y, bool reversed)
    {
        // The braces zero the fields not set below, so no row depends on an indeterminate flag.
        juce::MouseWheelDetails w{};
        w.deltaX = x;
        w.deltaY = y;
        w.isReversed = reversed;
        return w;
    };
    struct Row
    {
        const char* label;
        juce::RangedAudioParameter& parameter;
        juce::MouseWheelDetails wheel;
        float step;
    };
    // Steps are in normalised units: a notch down gives -0.25 * 0.15 = -0.0375. Sideways, |-0.5|
    // beats |0.1|, so x is used with its sign flipped: 0.5 * 0.15 = 0.075. On the choice, 0.25 *
    // 0.15 = 0.0375 is less than one item and is raised to 0.5, while zero movement stays zero.
    const Row rows[] = {
        {"a wheel unit up", smooth, wheel (0.0f, 1.0f, false), 0.15f},
        {"a notch down", smooth, wheel (0.0f, -0.25f, false), -0.0375f},
        {"reversed", smooth, wheel (0.0f, 0.25f, true), -0.0375f},
        {"sideways, the larger axis, reversed", smooth, wheel (-0.5f, 0.1f, false), 0.075f},
        {"no movement", smooth, wheel (0.0f, 0.0f, false), 0.0f},
        {"a notch on a choice of three moves one item", choice, wheel (0.0f, 0.25f, false), 0.5f},
    };
    for (const auto& row : rows)
        EXPECT_NEAR (ValueGesture::wheelStep (row.wheel, row.parameter), row.step, 1.0e-6f) << row.label;

    // The parameter starts at 50 of 100, or 0.5; ten units would add 1.5 and reach 2.0, so the
    // result stops at 1.0.
    EXPECT_FLOAT_EQ (ValueGesture::wheeledValue (wheel (0.0f, 10.0f, false), smooth), 1.0f) << "clamped";
    // The default comes back in the parameter's own units, 50, not as the normalised 0.5.
    EXPECT_FLOAT_EQ (ValueGesture::plainDefault (smooth), 50.0f);
}
