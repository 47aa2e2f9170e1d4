#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The slider the editors use for knobs and value chips. Command-click (through MacModifiers)
    returns it to its parameter's default as one complete gesture, once its owner has set
    resetsToDefault; its value box edits on double-click only, unless its owner asks for a single
    click (an editor whose knobs reset on a double click and say "Click the value to type").
    Message thread only. */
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

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    /** A new value box (after a style or look-and-feel change) edits as chosen. */
    void childrenChanged() override;
    void lookAndFeelChanged() override;
    /** JUCE resets the value box's editing when the slider is re-enabled. */
    void enablementChanged() override;

    /** A release of the main mouse button at the centre of `component`, as a synthetic end of
        a press the user has not released yet. */
    static juce::MouseEvent releaseAtCentreOf (juce::Component& component);

private:
    void applyValueBoxEditing();

    bool pressed = false;
    bool valueBoxSingleClick = false;
    bool pressInterrupted = false;
};

} // namespace qb::ui
