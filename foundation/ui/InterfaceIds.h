#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** Button style properties, set true in a button's (or combo box's) properties. */
namespace style
{
/** Draw the button as a toggle pill. */
inline const juce::Identifier kToggle{"qbToggle"};
/** The button is one segment of a segmented control. */
inline const juce::Identifier kSegment{"qbSegment"};
/** Low-emphasis look (buttons and combo boxes). */
inline const juce::Identifier kQuiet{"qbQuiet"};
/** Fully rounded ends. */
inline const juce::Identifier kRound{"qbRound"};
} // namespace style

/** On a rotary slider: draw the knob inactive (the rack sets it on a switched-off module's knobs). */
inline const juce::Identifier kInactiveKnobProperty{"qbInactiveKnob"};

/** On an ancestor of a module editor: whether its processing displays run; absent means they do. */
inline const juce::Identifier processingDisplayProperty{"qbProcessingDisplayEnabled"};

/** On a knob: a detector level from 0 to 1 that its arc shows instead of the value. */
inline const juce::Identifier kDetectionLevelProperty{"detectionLevelNorm"};

/** Look-and-feel colour id of caption text (the studio glass look sets it to textDim). */
inline constexpr int kCaptionColourId = 0x5142CA01;

/** The processing-display rule: the first of `component` and its parents that carries
    processingDisplayProperty decides; true when none does. Called on each display tick. */
bool isProcessingDisplayEnabled (const juce::Component& component);

} // namespace qb::ui
