/*
 * Builds the limiter's parameter set: levels in dB, a release time, a stereo link in percent,
 * switches and two choice lists. Each float parameter is paired with a text function and a reading
 * of the same unit, so shown and typed values agree. The choice lists are shared statics whose
 * order matters, because the processor acts on the chosen index.
 */
#include "modules/limit/ParameterLayout.h"

#include "foundation/parameters/LayoutHelpers.h"
#include "foundation/text/UnitTexts.h"
#include "modules/limit/ParameterIds.h"

#include <cmath>

namespace qb::limit
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using qb::parameters::makeBool;
using qb::parameters::makeChoice;
using qb::parameters::makeFloat;
namespace readings = qb::parameters::readings;
namespace units = qb::ui::units;

// Typed text: a number (either minus sign) with the unit its text shows.

juce::String dbText (float value, int)
{
    return units::decibels (value);
}

juce::String msText (float value, int)
{
    return units::fixedMilliseconds (value, 0);
}

juce::String percentText (float value, int)
{
    return units::percent (value);
}
} // namespace

const juce::StringArray& styleChoices()
{
    // Reordering these would make a given index select another style row in the engine.
    static const juce::StringArray choices{"Transparent", "Punch", "Smooth"};
    return choices;
}

const juce::StringArray& hqChoices()
{
    // The index picks the processing path in processBlock: 0 runs the 1x engine, 1 the 2x and 2
    // the 4x.
    static const juce::StringArray choices{"Off", "2x", "4x"};
    return choices;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Places 100 ms at mid-travel of 1 .. 1000 ms; a stored value, not recomputed.
    constexpr float kReleaseSkew = 0.299851477f;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.reserve (kNumParameters);

    params.push_back (
        makeFloat (kInGainId, "In Gain", -12.0f, 12.0f, 1.0f, 0.0f, dbText, readings::decibels));
    params.push_back (
        makeFloat (kThresholdId, "Threshold", -30.0f, 0.0f, 1.0f, 0.0f, dbText, readings::decibels));
    params.push_back (
        makeFloat (kOutCeilingId, "Out Ceiling", -30.0f, 0.0f, 1.0f, -0.3f, dbText, readings::decibels));
    params.push_back (makeBool (kLinkId, "Link", true));
    // The skew at work: (100 − 1) / 999 is about 0.099, and 0.099 to the power 0.29985 is about
    // 0.5.
    params.push_back (makeFloat (kReleaseId, "Release", 1.0f, 1000.0f, kReleaseSkew, 100.0f, msText,
                                 readings::milliseconds));
    params.push_back (makeBool (kAutoReleaseId, "Auto Release", true));
    params.push_back (
        makeFloat (kStereoLinkId, "Stereo Link", 0.0f, 100.0f, 1.0f, 100.0f, percentText, readings::percent));
    params.push_back (makeChoice (kStyleId, "Style", styleChoices()));
    params.push_back (makeChoice (kHqId, "HQ", hqChoices()));

    jassert ((int) params.size() == kNumParameters);
    // The layout takes ownership by moving the pointers out of the vector.
    return Layout (params.begin(), params.end());
}

} // namespace qb::limit
