/*
 * Turns a filter type into the set of controls a panel shows, and a raw slope into an allowed
 * step. These rules are pure functions, cheap enough to run on every refresh; slopeSnapFor returns
 * a function's address, so a caller can compare pointers to see whether the rule changed. Only
 * toggleDynamicsOneClick touches the processor, writing its parameters in a fixed order.
 */
#include "modules/eq/ui/BandControlRules.h"

#include "modules/eq/ParameterIds.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/BandParameters.h"

#include <cmath>

namespace qb::ui::model
{
namespace
{
/** A band switched on with no range gets this gentle downward range. */
constexpr float kFirstDynamicRangeDb = -1.5f;
// The range is read back through a normalised value, so a tiny tolerance stands in for an exact
// comparison with 0.
constexpr double kNoRangeBelowDb = 1.0e-9;
} // namespace

BandControlSet bandControlsFor (int type) noexcept
{
    // The flags below follow BandRow order: {true, false, true, false, true} offers frequency, Q
    // and slope.
    BandControlSet set;
    switch (type)
    {
        case qb::Bell:
            set.rows = {true, true, true, false, true};
            set.gainType = set.dynamics = true;
            break;
        case qb::LowShelf:
        case qb::HighShelf:
        case qb::TiltShelf:
            set.rows = {true, true, false, true, false};
            set.gainType = set.dynamics = true;
            break;
        case qb::HighPass:
        case qb::LowPass:
        case qb::BandPass:
            set.rows = {true, false, true, false, true};
            break;
        case qb::Notch:
            set.rows = {true, false, true, false, false};
            break;
        default:
            break;
    }
    return set;
}

double snapBellSlope (double x) noexcept
{
    static constexpr double kSteps[] = {12.0, 24.0, 36.0, 48.0, 72.0, 96.0};
    if (x <= kSteps[0])
        return kSteps[0];
    if (x >= 96.0)
        return 96.0;
    // Starts at 1 because x already lies above the first step. 60 is the midpoint of 48 and 72 and
    // gives 72; 59 gives 48.
    for (size_t i = 1; i < std::size (kSteps); ++i)
    {
        const double upper = kSteps[i];
        if (upper >= x)
        {
            const double lower = kSteps[i - 1];
            return x >= (lower + upper) * 0.5 ? upper : lower;
        }
    }
    return 96.0;
}

double snapSlope6 (double x) noexcept
{
    // 15 / 6 = 2.5 rounds to 3 and gives 18; 100 rounds to 102 and is then capped at 96.
    const double r = 6.0 * std::round (x / 6.0);
    return r < 12.0 ? 12.0 : std::min (r, 96.0);
}

SlopeSnap slopeSnapFor (int type) noexcept
{
    return type == qb::Bell ? &snapBellSlope : &snapSlope6;
}

bool toggleDynamicsOneClick (qb::plugin::QuillbrookEqAudioProcessor& processor, int band)
{
    auto* active = bandParameter (processor, band, qb::plugin::kBandDynActivePart);
    if (active == nullptr)
        return false;

    float next = 0.0f;
    if (active->getValue() < 0.5f)
    {
        // The range is written before the switch, so dynamics do not come on while the range is
        // still 0.
        if (auto* range = bandParameter (processor, band, qb::plugin::kBandDynRangePart);
            range != nullptr && std::abs (range->convertFrom0to1 (range->getValue())) < kNoRangeBelowDb)
        {
            setPlainAsGesture (*range, kFirstDynamicRangeDb);
            if (auto* autoSwitch = bandParameter (processor, band, qb::plugin::kBandDynAutoPart))
                setPlainAsGesture (*autoSwitch, 1.0f);
        }
        next = 1.0f;
    }
    setPlainAsGesture (*active, next);
    processor.flushParameterState();
    return true;
}

juce::Path headphoneIconPath()
{
    juce::Path arc;
    // The arc reaches about 103.5° to each side of the top, so both ends finish inside the ear
    // cups, which are centred 4.16 either side of x = 8.
    arc.addCentredArc (8.0f, 9.04f, 4.16f, 4.16f, 0.0f, -1.8064158f, 1.8064158f, true);
    juce::Path icon;
    juce::PathStrokeType (1.05f).createStrokedPath (icon, arc);
    icon.addRoundedRectangle (2.94f, 8.832f, 1.8f, 3.2f, 0.7f);
    icon.addRoundedRectangle (11.26f, 8.832f, 1.8f, 3.2f, 0.7f);
    return icon;
}

} // namespace qb::ui::model
