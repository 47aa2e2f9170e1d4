#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The one gesture rule for the editors' own value controls that are not juce::Sliders (ranges,
    rails, bars, faders, strips), so each reads a press and a wheel turn as a slider does: an
    Option-click or a Command-click of the main button resets, and so does a double click on the
    control; a wheel turn that starts on the control (WheelGesture) moves it by 0.15 of its span
    per wheel unit, as JUCE's sliders move, at least one step of a stepped parameter. A reset
    always goes to the parameter's own default. The right button changes no value. Message
    thread; no state of its own. */
struct ValueGesture
{
    /** Share of a parameter's span one wheel unit moves. */
    static constexpr float kWheelSpan = 0.15f;

    /** True when `press` (or any event of it: a drag, the release, a double click) may change a
        value: neither the right button nor Control is down. Those only open a menu or do a job
        such as an audition held while the button is, and move, set and reset nothing; the one
        value they move is the band an EQ node's held audition plays, dragged while it is heard
        (decided in CurveView::mouseDown). */
    static bool isValuePress (const juce::MouseEvent& press) noexcept;

    /** The same rule read from the buttons and keys held (a mouse source's modifiers), for what
        learns of a press without its event: a button JUCE made itself (RightButtonGuard). */
    static bool isValuePress (juce::ModifierKeys held) noexcept;

    /** True when `press` is a value press of the main (left) button: for a control that only
        the main button moves, or a click that only the main button makes (a card's focus or
        drag), where the middle button does nothing either. */
    static bool isMainButtonPress (const juce::MouseEvent& press) noexcept;

    /** True when `press` resets: the main button with Option or Command held (Alt or Ctrl off
        macOS, through MacModifiers), and neither Control nor the right button. */
    static bool isResetClick (const juce::MouseEvent& press) noexcept;

    /** True when a double click (`event`, as JUCE sends mouseDoubleClick) acts on a value
        control: its presses are value presses, and the first is no press the window swallowed
        (SwallowedPress: the click that closed a menu). */
    static bool isValueDoubleClick (const juce::MouseEvent& event);

    /** isValueDoubleClick, of the main button: for a control whose double click resets and that
        only the main button moves (isMainButtonPress). */
    static bool isMainButtonDoubleClick (const juce::MouseEvent& event);

    /** What a control that takes or leaves a press whole remembers of the press under way: the
        rule is read as the press begins, and its drags, its release and the double click it
        completes follow that reading, whatever is held or let go meanwhile. Until a first press
        it lets events through. Message thread only. */
    class Press
    {
    public:
        /** Reads `press` (a mouse-down); true when it may change a value. */
        bool begin (const juce::MouseEvent& press) noexcept
        {
            value = isValuePress (press);
            return value;
        }

        /** True when the press under way (or the last one) may change a value: its drags and
            its release act, and so does a double click it completes. */
        bool mayChangeValue() const noexcept { return value; }

    private:
        bool value = true;
    };

    /** How far a wheel event turns a control, in wheel units (positive moves up): the larger of
        its two axes, a horizontal one reversed, and the user's reversed-scrolling setting
        applied, as JUCE's sliders read it; so a sideways swipe adjusts as a turn does. Every
        control with a wheel reads the event through this. */
    static float wheelAmount (const juce::MouseWheelDetails& wheel) noexcept;

    /** The normalised change a wheel event asks of `parameter` (positive moves up), before
        clamping: wheelAmount × kWheelSpan, at least one step of a stepped parameter; 0 when the
        event moves no wheel. */
    static float wheelStep (const juce::MouseWheelDetails& wheel,
                            const juce::RangedAudioParameter& parameter) noexcept;

    /** The normalised value a wheel event moves `parameter` to from where it is now (0 … 1). */
    static float wheeledValue (const juce::MouseWheelDetails& wheel,
                               const juce::RangedAudioParameter& parameter) noexcept;

    /** `parameter`'s default in plain units: what every reset sets. */
    static float plainDefault (const juce::RangedAudioParameter& parameter) noexcept;
};

} // namespace qb::ui
