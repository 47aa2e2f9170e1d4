#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The slider the editors use for knobs and value chips. Command-click (through MacModifiers)
    returns it to its parameter's default as one complete gesture, once its owner has set
    resetsToDefault; its value box edits on double-click only. Message thread only. */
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

    void mouseDown (const juce::MouseEvent& event) override;
    /** A new value box (after a style or look-and-feel change) edits on double-click only. */
    void childrenChanged() override;
    /** JUCE resets the value box to single-click editing when the slider is re-enabled. */
    void enablementChanged() override;

private:
    void makeValueBoxEditOnDoubleClick();
};

} // namespace qb::ui
