#pragma once

#include "foundation/ui/Theme.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/ui/DraggableValueRow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace qb::plugin
{
class QuillbrookEqAudioProcessor;
}

/** What the EQ's two band panels (the docked strip and the floating panel) build the same way:
    their value rows, dynamics rows, texts and the delta-solo button, and how they bind a button to
    a band switch. Message thread. */
namespace qb::ui::bandpanel
{
/** One value row of a band panel: the band parameter, its caption and the row's kind. */
struct RowSpec
{
    const char* param;
    const char* label;
    DraggableValueRow::ValueKind kind;
};

/** The five band value rows, in model::BandRow order. */
inline constexpr std::array<RowSpec, 5> kValueRows{{
    {qb::plugin::kBandFreqPart, "Freq", DraggableValueRow::Frequency},
    {qb::plugin::kBandGainPart, "Gain", DraggableValueRow::Gain},
    {qb::plugin::kBandQPart, "Q", DraggableValueRow::Q},
    {qb::plugin::kBandShapePart, "Shape", DraggableValueRow::Shape},
    {qb::plugin::kBandSlopePart, "Slope", DraggableValueRow::Slope},
}};

/** The four dynamics rows, in DynamicsRow order. */
inline constexpr std::array<RowSpec, 4> kDynamicsRows{{
    {qb::plugin::kBandDynRangePart, "Range", DraggableValueRow::Range},
    {qb::plugin::kBandDynThresholdPart, "Thresh", DraggableValueRow::Threshold},
    {qb::plugin::kBandDynAttackPart, "Attack", DraggableValueRow::Attack},
    {qb::plugin::kBandDynReleasePart, "Release", DraggableValueRow::Release},
}};

enum DynamicsRow : int
{
    rangeRow = 0,
    thresholdRow = 1,
    attackRow = 2,
    releaseRow = 3,
};

/** A dynamics row that is disabled (or follows the automatic mode) is drawn at this alpha. */
inline constexpr float kDisabledRowAlpha = 0.4f;

inline constexpr const char* kDeltaSoloTooltip = "Delta solo this band (latch)";
inline constexpr const char* kBypassTooltip = "Enable or bypass this band";
inline constexpr const char* kRemoveTooltip = "Remove this band";
inline constexpr const char* kDynamicsTooltip = "Enable dynamic EQ for this band";
inline constexpr const char* kPropQTooltip =
    "Proportional Q (Classic law): Q tightens for small moves near 6 dB "
    "and loosens for deep cuts/boosts. Off = fixed Q.";

/** The "Auto" button's tooltip: the long form while the automatic mode is on. */
const char* autoTooltip (bool autoOn) noexcept;

/** The remove buttons' text, "×". */
juce::String removeSymbol();

/** "Band 3" for band index 2: the ending of the panels' accessible titles. */
juce::String bandTitle (int band);

/** Whether a dynamics row is enabled: range and threshold whenever the type has dynamics,
    attack and release only while the automatic mode is off. */
bool dynamicsRowEnabled (int row, bool typeHasDynamics, bool autoOn) noexcept;

/** What a disabled dynamics row's tooltip says after what it edits: why it is off and when its
    value applies (the type has no dynamics, or the automatic mode sets it). */
juce::String dynamicsRowOffReason (bool typeHasDynamics);

/** Makes `row` of kind `spec` on `processor`'s band parameters with `layout`. */
std::unique_ptr<DraggableValueRow> makeRow (qb::plugin::QuillbrookEqAudioProcessor& processor,
                                            const Theme& theme, const RowSpec& spec,
                                            DraggableValueRow::RowLayout layout);

/** Binds `button` to band `band`'s switch `name`; null when there is no such parameter. */
std::unique_ptr<juce::ButtonParameterAttachment>
attachSwitch (qb::plugin::QuillbrookEqAudioProcessor& processor, int band, const char* name,
              juce::Button& button);

/** The headphone delta-solo button: its icon, tooltip and on-colours in use. */
void setUpDeltaSoloButton (juce::ShapeButton& button);

/** The delta-solo button's colours in `theme`: dim at rest, accent under the pointer, and the
    band's own colour while latched (band ≥ 0). */
void colourDeltaSoloButton (juce::ShapeButton& button, const Theme& theme, int band);

} // namespace qb::ui::bandpanel
