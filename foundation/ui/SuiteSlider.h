#pragma once

#include "foundation/ui/MacModifiers.h"
#include "foundation/ui/ValueGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qb::ui
{
/** The slider the editors use for knobs and value chips. Command-click (through MacModifiers)
    returns it to its parameter's default as one complete gesture, once its owner has set
    resetsToDefault; its value box edits on double-click only, unless its owner asks for a single
    click (the Color editor). The wheel adjusts it only when the wheel gesture starts on it
    (WheelGesture) where it is drawn (isDrawnAt: a knob's dial, not the corners of its box), so a
    scroll passing over it changes nothing and a turn beside it does what it does over what lies
    behind (on a card, it scrolls the strip). The right button changes nothing on it, and the
    click that closed a menu begins no double click on it.

    Its tooltip is what its owner set followed by the hint of the one gesture rule (withGestures),
    for where its value is typed; the value box shows the same tooltip. A disabled slider takes no
    gesture at all (no drag, reset, typing or wheel: the wheel goes on to the parent) and its
    tooltip is the description alone, which says why. An owner that hides the value (shows "—"
    or a mode word instead) disables the slider. Message thread only. */
class SuiteSlider : public juce::Slider
{
public:
    SuiteSlider();
    explicit SuiteSlider (const juce::String& name);
    SuiteSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition);
    ~SuiteSlider() override;

    /** The attached parameter's default, in plain (denormalised) units. */
    double defaultValue = 0.0;
    /** Set by whoever attaches a parameter; until then Command-click is an ordinary click. */
    bool resetsToDefault = false;

    /** Ends the press under way as its release would (an attached parameter's gesture ends)
        and ignores the rest of it: JUCE's slider would go on acting on that press's drags, so
        a drag continued after an editor hid the control could still write the parameter
        outside any gesture. The next press acts as usual. Nothing when no press is under way. */
    void interruptPress();
    /** True while a press that reached the slider is under way (and not interrupted). */
    bool isPressed() const noexcept { return pressed; }

    /** An editable value box opens for typing on a single click (true) or on a double click only
        (false, as built); kept for every value box the slider makes later. */
    void setValueBoxEditsOnSingleClick (bool singleClick);

    /** Where the value is typed when that is not the slider's own text box (a readout's number,
        the label of a row); unset, the slider's own box decides (nothing to type without one). */
    std::optional<ControlGestures::Typing> typedElsewhere;
    /** The gestures the tooltip names. */
    ControlGestures gestures() const;

    /** The description set, then the gesture hint; empty while no description is set. While
        the slider is disabled, the description alone (it says why), naming no gesture. */
    juce::String getTooltip() override;
    /** Sets the description; the value box shows the whole tooltip too. */
    void setTooltip (const juce::String& description) override;

    /** The mouse rules every slider keeps (a subclass changes what a press does through the
        valueMouse… calls below, never these): the right button (or Control) changes no value, so
        the whole of such a press, its drags, its release and a double click it completes, reaches
        none of them, while the slider's mouse listeners and its parents' still hear it (the
        audition an editor gives the right button). A double click whose first press the window
        swallowed (SwallowedPress: the click that closed a menu) is none. */
    void mouseDown (const juce::MouseEvent& event) final;
    void mouseDrag (const juce::MouseEvent& event) final;
    void mouseUp (const juce::MouseEvent& event) final;
    void mouseDoubleClick (const juce::MouseEvent& event) final;
    /** The wheel adjusts the value only when the slider is enabled, the event lies where the
        slider is drawn (isDrawnAt) and the wheel gesture started on it (WheelGesture); otherwise
        the event goes on to the parent, which may scroll. */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** Whether the slider is drawn at `point` (its own coordinates): its value box; a bar's
        whole bar; a rotary knob's dial, the circle its look draws it in (the largest one that
        fits the knob's area, centred in it), not the corners of its box; a linear slider's
        track and thumb, which fill its area. */
    virtual bool isDrawnAt (juce::Point<float> point);
    /** A new value box (after a style or look-and-feel change) edits as chosen. */
    void childrenChanged() override;
    void lookAndFeelChanged() override;
    /** JUCE resets the value box's editing when the slider is re-enabled. */
    void enablementChanged() override;

    /** A release of the main mouse button at the centre of `component`, as a synthetic end of
        a press the user has not released yet. */
    static juce::MouseEvent releaseAtCentreOf (juce::Component& component);

protected:
    /** A press that may change the value: Command-click resets (once resetsToDefault is set) as
        one complete gesture, any other is JUCE's slider's. */
    virtual void valueMouseDown (const juce::MouseEvent& event);
    /** A drag of such a press, unless interrupted: JUCE's slider's. */
    virtual void valueMouseDrag (const juce::MouseEvent& event);
    /** The release of such a press, unless interrupted: JUCE's slider's. */
    virtual void valueMouseUp (const juce::MouseEvent& event);
    /** A double click of such presses: JUCE's slider's (its double-click value, when set). */
    virtual void valueMouseDoubleClick (const juce::MouseEvent& event);

private:
    void applyValueBoxEditing();

    /** The press under way (or the last one): the right button's or Control's reaches none of
        the value handlers. */
    ValueGesture::Press valuePress;
    bool pressed = false;
    bool valueBoxSingleClick = false;
    bool pressInterrupted = false;
};

} // namespace qb::ui
