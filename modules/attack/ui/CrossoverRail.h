#pragma once

#include "foundation/ui/GrabPoints.h"
#include "foundation/ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace qb::attack
{
class QuillbrookAttackAudioProcessor;
}

namespace qb::attack::ui
{
/** The tooltip of split handle `index` (0..2). */
juce::String pinTip (int index);

/** The three crossovers the Attack engine uses for raw split values at `sampleRate` (its limits
    against the rate and its minimum spacing of 1.4×): what the rail and the band cards show. */
std::array<float, 3> effectiveSplits (std::array<float, 3> raw, float sampleRate);

/** Where the rail draws each piece on a width, and which handle a point hits. Pure geometry,
    tested without a window. */
struct RailGeometry
{
    int width = 0;

    /** x of frequency `hz` on the log axis from 20 Hz to 20 kHz (14 … width − 14). */
    float pos (float hz) const;
    /** The frequency at x (20 Hz left of the axis, 20 kHz right of it). */
    float frequencyAt (float x) const;
    /** The three 62 × 18 boxes under the splits, never overlapping (65 px steps) and no further
        right than width − 76. */
    std::array<juce::Rectangle<int>, 3> boxes (const std::array<float, 3>& splits) const;
    /** The handle under (x, y): y within 10…56, nearest split closer than 9 px, the lower index
        on a tie; −1 for none. */
    int hit (const std::array<float, 3>& splits, juce::Point<float> p) const;
};

/** The strip that shows and edits the three crossovers: a log axis with the four bands in their
    colours, three draggable handles and a typeable frequency box under each. It always shows the
    effective splits (effectiveSplits) and writes only the parameter of the handle in hand.

    A handle follows the one rule of every value control (ValueGesture): a drag is one gesture; a
    double click, an Option-click or a Command-click resets its split to the parameter's default,
    and a wheel turn that starts on it moves it, each as one complete gesture; its box types on a
    double click. Over a handle the tooltip is the handle's (pinTip). Message thread only. */
class CrossoverRail : public juce::Component, public juce::SettableTooltipClient, public qb::ui::GrabPoints
{
public:
    /** `processor` and `theme` outlive the rail. */
    CrossoverRail (QuillbrookAttackAudioProcessor& processor, const qb::ui::Theme& theme);
    ~CrossoverRail() override;

    /** (Re)creates the three parameter attachments. */
    void bind();
    /** Reads the splits and band powers from the processor and shows what changed. */
    void refreshFromProcessor();
    /** Band powers now. */
    std::array<bool, 4> onNow() const;
    /** Stores and shows `splits` and `on`; repaints only when one changed. */
    void refresh (const std::array<float, 3>& splits, const std::array<bool, 4>& on);
    void placeLabels();
    /** Applies the text typed into box `index`. */
    void commitTyped (int index);
    /** Ends a drag in progress. */
    void interruptGesture();

    const std::array<float, 3>& effective() const noexcept { return splits; }
    juce::Label& box (int index) { return labels[(size_t) juce::jlimit (0, 2, index)]; }
    int hoveredHandle() const noexcept { return hoverIndex; }
    int draggedHandle() const noexcept { return dragIndex; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** The hovered handle's tip, else the rail's own. */
    juce::String getTooltip() override;
    /** The middle of each handle's grip, low split first. */
    std::vector<juce::Point<float>> grabPoints() const override;

private:
    juce::RangedAudioParameter* parameter (int index) const;
    /** Writes `plainValue` to split `index` as one complete gesture and shows it. */
    void writeAsGesture (int index, float plainValue);
    RailGeometry geometry() const { return {getWidth()}; }

    QuillbrookAttackAudioProcessor& processor;
    const qb::ui::Theme& theme;
    std::array<float, 3> splits{150.0f, 800.0f, 5000.0f};
    std::array<bool, 4> bandOn{true, true, true, true};
    std::array<juce::Label, 3> labels;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 3> attachments;
    int hoverIndex = -1;
    int dragIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (CrossoverRail)
};

} // namespace qb::attack::ui
