/*
 * Turns mouse presses, double clicks and wheel events into yes-or-no answers and normalised values
 * for value controls. The press tests build on one another down to a single modifier rule, and the
 * wheel functions chain from the event's axes to a clamped value. Nothing here writes to the
 * parameter; the caller applies the result.
 */
#include "foundation/ui/ValueGesture.h"

#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/SwallowedPress.h"

#include <algorithm>
#include <cmath>

namespace qb::ui
{
bool ValueGesture::isValuePress (const juce::MouseEvent& press) noexcept
{
    return isValuePress (press.mods);
}

bool ValueGesture::isValuePress (juce::ModifierKeys held) noexcept
{
    return !held.isRightButtonDown() && !MacModifiers::from (held).control;
}

bool ValueGesture::isMainButtonPress (const juce::MouseEvent& press) noexcept
{
    // Left held together with right still fails, through isValuePress.
    return press.mods.isLeftButtonDown() && isValuePress (press);
}

bool ValueGesture::isResetClick (const juce::MouseEvent& press) noexcept
{
    const auto keys = MacModifiers::from (press.mods);
    return (keys.command || keys.option) && isMainButtonPress (press);
}

bool ValueGesture::isValueDoubleClick (const juce::MouseEvent& event)
{
    return isValuePress (event) && !SwallowedPress::madeTheDoubleClick (event);
}

bool ValueGesture::isMainButtonDoubleClick (const juce::MouseEvent& event)
{
    return event.mods.isLeftButtonDown() && isValueDoubleClick (event);
}

float ValueGesture::wheelAmount (const juce::MouseWheelDetails& wheel) noexcept
{
    // On a tie the vertical axis wins.
    return (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY) *
           (wheel.isReversed ? -1.0f : 1.0f);
}

float ValueGesture::wheelStep (const juce::MouseWheelDetails& wheel,
                               const juce::RangedAudioParameter& parameter) noexcept
{
    const auto amount = wheelAmount (wheel);
    // Without this return, copysign would give zero a sign and a stepped parameter would move a
    // whole step.
    if (amount == 0.0f)
        return 0.0f;
    auto step = amount * kWheelSpan;
    // A stepped parameter (a choice, an integer) moves at least one of its steps per event.
    const auto steps = parameter.getNumSteps();
    // With 5 steps the least move is 1 / 4, so an amount of -0.2 (step -0.03) becomes -0.25. The
    // lower bound keeps the divisor above zero.
    if (steps > 1 && steps < juce::AudioProcessor::getDefaultNumParameterSteps())
        step = std::copysign (std::max (std::abs (step), 1.0f / static_cast<float> (steps - 1)), step);
    return step;
}

float ValueGesture::wheeledValue (const juce::MouseWheelDetails& wheel,
                                  const juce::RangedAudioParameter& parameter) noexcept
{
    return std::clamp (parameter.getValue() + wheelStep (wheel, parameter), 0.0f, 1.0f);
}

float ValueGesture::plainDefault (const juce::RangedAudioParameter& parameter) noexcept
{
    // JUCE holds the default normalised, hence the conversion.
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

} // namespace qb::ui
