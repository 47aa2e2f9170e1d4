#pragma once

#include "modules/eq/AnalyzerSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace qb::plugin
{
/** The EQ's per-instance analyzer and display settings; kept in the rack session as a "UI" tree. */
struct UiState
{
    qb::analysis::AnalyzerSettings analyzer{};
    int traceMode = 0;                         ///< 0 "Average", 1 "Peak", 2 "Both"
    int displayRangeDb = 120;                  ///< analyzer level range: 60, 90 or 120
    float levelRangeDb = 12.0f;                ///< curve level range: 3, 6, 12 or 30
    float analyzerSmoothingOct = 1.0f / 12.0f; ///< 1/12, 1/6 or 1/3
    juce::String instanceName;                 ///< always empty inside the rack
};

/** Appends the "UI" tree of `state` to `parent` (ten properties, plus "instanceName" when set). */
void appendUiState (juce::ValueTree& parent, const UiState& state);

/** Reads the "UI" child of `parent`; empty when there is none. Missing or unreadable properties
    take their defaults, and so do values that would break the analyzer or display (a resolution,
    source, channel mode, slope, trace mode or range outside its choices; a non-positive or
    non-finite averaging time). The smoothing snaps to the nearest of 1/12, 1/6 and 1/3. */
std::optional<UiState> readUiState (const juce::ValueTree& parent);

} // namespace qb::plugin
