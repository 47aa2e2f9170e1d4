#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** The small upper-case caption above or beside a control. Its colour is its own text colour
    when set, else the look-and-feel's caption colour (kCaptionColourId), else the look-and-feel's
    label text colour; half alpha when disabled. Message thread only. */
class CaptionLabel : public juce::Label
{
public:
    CaptionLabel (const juce::String& componentName = {}, const juce::String& labelText = {});
    ~CaptionLabel() override;

    /** The colour the caption is drawn in now. */
    juce::Colour captionColour() const;

    void paint (juce::Graphics& g) override;
};

} // namespace qb::ui
