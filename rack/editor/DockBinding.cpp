/*
 * Picks, from a module's kind, the parameter ids and captions for its card's two controls. Kinds
 * other than the EQ get fixed ids; the EQ's are worked out on each call from the selected band and
 * that band's type. No state is kept here, so a new band or band type shows only once the caller
 * asks again.
 */
#include "rack/editor/DockBinding.h"

#include "foundation/module/Identity.h"
#include "foundation/module/Module.h"
#include "modules/attack/ParameterIds.h"
#include "modules/color/ParameterIds.h"
#include "modules/comp/ParameterIds.h"
#include "modules/deess/ParameterIds.h"
#include "modules/delay/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/ui/GestureController.h"
#include "modules/gate/ParameterIds.h"
#include "modules/image/ParameterIds.h"
#include "modules/limit/ParameterIds.h"

namespace qb::rack::ui
{
namespace
{
DockBinding binding (const char* knobId, const char* chipId, const char* knobCaption, const char* chipCaption,
                     bool hasGainReduction)
{
    DockBinding b;
    b.knobId = knobId;
    b.chipId = chipId;
    b.knobCaption = knobCaption;
    b.chipCaption = chipCaption;
    b.hasGainReduction = hasGainReduction;
    return b;
}

// The reference to an array of four fixes the length: a table of another size fails to compile
// instead of being read past its end.
juce::StringArray idsOf (const char* const (&ids)[4])
{
    return juce::StringArray (ids, 4);
}
} // namespace

DockBinding dockBindingFor (Module& module, juce::AudioProcessorEditor* editor)
{
    using schema::ModuleType;
    switch (module.key())
    {
        case ModuleType::Eq:
        {
            // No editor gives -1, the same as no selected band, so both end at the output gain
            // with an empty chip id.
            const int band = editor != nullptr ? module.selectedBandForDock (*editor) : -1;
            if (band < 0)
                return binding (qb::plugin::kOutGainId, "", "Out Gain", "", false);
            // A band without gain (the passes, the notch, the band pass) is shaped by its Q: the
            // knob sets that, never a gain the band does not use.
            const auto* type = module.parameter (qb::plugin::bandParamId (band, qb::plugin::kBandTypePart));
            // The parameter holds a value from 0 to 1, so it is converted to its own range and
            // rounded before the test. A missing type parameter counts as a gain type.
            const bool gainType =
                type == nullptr || qb::ui::model::GestureController::isGainType (
                                       juce::roundToInt (type->convertFrom0to1 (type->getValue())));
            // The chip reads the frequency as the band's own text does ("4.20 kHz").
            auto b = binding ("", "", gainType ? "Gain" : "Q", "Freq", false);
            // This choice must use the same test as the caption above, or the knob would be
            // labelled for a parameter it does not move.
            b.knobId =
                qb::plugin::bandParamId (band, gainType ? qb::plugin::kBandGainPart : qb::plugin::kBandQPart);
            b.chipId = qb::plugin::bandParamId (band, qb::plugin::kBandFreqPart);
            return b;
        }
        case ModuleType::Comp:
            return binding (qb::comp::kThresholdDbId, qb::comp::kRatioId, "Threshold", "Ratio", true);
        case ModuleType::DeEss:
            return binding (::deess::kThresholdDbId, ::deess::kRangeDbId, "Threshold", "Range", true);
        case ModuleType::Gate:
            return binding (::gate::kThresholdDbId, ::gate::kRatioId, "Threshold", "Ratio", true);
        case ModuleType::Limit:
            return binding (qb::limit::kThresholdId, qb::limit::kOutCeilingId, "Threshold", "Ceiling", true);
        case ModuleType::Color:
            return binding (qb::color::kDriveId, qb::color::kMixId, "Drive", "Mix", false);
        case ModuleType::Image:
            return binding (qb::image::kWidthId, qb::image::kMonoHzId, "Width", "Mono Range", false);
        case ModuleType::Attack:
        {
            // Band 0's ids name the binding and stand in when the groups do not resolve.
            auto b =
                binding (qb::attack::kAttackIds[0], qb::attack::kSustainIds[0], "Attack", "Sustain", false);
            b.knobGroup = idsOf (qb::attack::kAttackIds);
            b.chipGroup = idsOf (qb::attack::kSustainIds);
            return b;
        }
        case ModuleType::Delay:
            return binding (::qbdelay_m3::kMixPctId, ::qbdelay_m3::kFeedbackPctId, "Mix", "Feedback", true);
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a case. A key
    // outside the listed kinds binds nothing.
    return {};
}

} // namespace qb::rack::ui
