#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qbdelay_m3::ui
{
/** A row of labelled segments, one of them selected. Bound to a choice parameter a click writes
    the segment's index as one complete gesture; following a parameter (or with none) a click only
    selects locally, and the owner acts in onChange. Message thread only. */
class Segmented : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** `labels` and their pixel widths (one per label, laid out from x 0); text size in pixels. */
    Segmented (juce::StringArray labels, std::vector<int> widths, float fontSize);
    ~Segmented() override;

    /** Shows and writes `parameter` (which must outlive the binding). */
    void bind (juce::RangedAudioParameter& parameter);
    /** Shows `parameter` without ever writing it. */
    void follow (juce::RangedAudioParameter& parameter);

    /** Called after a click on segment i (after a bound write). */
    std::function<void (int)> onChange;

    int getSelected() const noexcept { return selected; }
    /** Selects a segment without writing anything; repaints when it changes. */
    void setSelected (int index);
    int getHovered() const noexcept { return hovered; }

    /** The segment under x, or −1 outside every segment. */
    int segmentAt (float x) const noexcept;

    const juce::StringArray& getLabels() const noexcept { return labels; }
    const std::vector<int>& getWidths() const noexcept { return widths; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    void attach (juce::RangedAudioParameter& parameter, bool writes);
    void setHovered (int index);

    juce::StringArray labels;
    std::vector<int> widths;
    float fontSize;
    int selected = 0;
    int hovered = -1;
    juce::RangedAudioParameter* boundParameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};

} // namespace qbdelay_m3::ui
