#include "modules/gate/ParameterLayout.h"

#include "foundation/parameters/LayoutHelpers.h"
#include "modules/gate/GateParams.h"
#include "modules/gate/ParameterIds.h"

#include <memory>
#include <vector>

namespace gate
{
namespace
{
using qb::parameters::skewForCentre;

const juce::StringArray kDetectModeChoices{"Voice", "Clean"};
const juce::StringArray kScSourceChoices{"Internal", "External"};
const juce::StringArray kReleaseSlopeChoices{"Exponential", "Half", "Linear"};
const juce::String kInfinityGlyph = juce::String::charToString ((juce::juce_wchar) 0x221E);

constexpr float kThresholdFloorDb = -60.0f;
constexpr float kRatioCeiling = 100.0f;

juce::NormalisableRange<float> range (float start, float end, float skew = 1.0f)
{
    return {start, end, 0.0f, skew, false};
}

juce::String thresholdToText (float valueDb, int)
{
    if (valueDb <= kThresholdFloorDb)
        return "-inf dB";
    return juce::String (valueDb, 1) + " dB";
}

juce::String ratioToText (float ratio, int)
{
    if (ratio >= kRatioCeiling)
        return kInfinityGlyph + " : 1";
    return juce::String (ratio, 1) + " : 1";
}

using Params = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
using qb::parameters::TypedReading;
using qb::parameters::TypedUnit;

/** Typed text reads as a number in the unit of the label. */
void addFloat (Params& params, const char* id, const char* name, juce::NormalisableRange<float> r,
               float defaultValue, const char* label)
{
    params.push_back (
        qb::parameters::makeLabelledFloat (juce::ParameterID{id, 1}, name, r, defaultValue, label));
}

void addFloatWithText (Params& params, const char* id, const char* name, juce::NormalisableRange<float> r,
                       float defaultValue, juce::String (*toText) (float, int), const TypedReading& reading)
{
    params.push_back (std::make_unique<qb::parameters::TypedFloatParameter> (
        juce::ParameterID{id, 1}, name, r, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText), reading));
}

void addChoice (Params& params, const char* id, const char* name, const juce::StringArray& choices)
{
    params.push_back (qb::parameters::makeChoice (id, name, choices));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace model;
    Params params;
    params.reserve (16);

    addFloatWithText (params, kThresholdDbId, "Threshold",
                      range (-60.0f, 0.0f, skewForCentre (-60.0f, 0.0f, -45.0f)), kThresholdDefaultDb,
                      thresholdToText, {.unit = TypedUnit::decibels, .infinity = kThresholdFloorDb});
    addFloatWithText (params, kRatioId, "Ratio", range (1.0f, 100.0f, skewForCentre (1.0f, 100.0f, 4.0f)),
                      kDefaultRatio, ratioToText, {.unit = TypedUnit::ratio, .infinity = kRatioCeiling});
    addFloat (params, kRangeDbId, "Range", range (0.0f, 100.0f), kDefaultRangeDb, "dB");
    addFloat (params, kKneeDbId, "Knee", range (0.0f, 30.0f), kDefaultKneeDb, "dB");
    addFloat (params, kAttackMsId, "Attack", range (0.0f, 1000.0f, skewForCentre (0.0f, 1000.0f, 1.0f)),
              kDefaultAttackMs, "ms");
    addFloat (params, kHoldMsId, "Hold", range (0.0f, 250.0f, skewForCentre (0.0f, 250.0f, 25.0f)),
              kDefaultHoldMs, "ms");
    addFloat (params, kReleaseMsId, "Release", range (1.0f, 5000.0f, skewForCentre (1.0f, 5000.0f, 150.0f)),
              kDefaultReleaseMs, "ms");
    addFloat (params, kLookaheadMsId, "Lookahead", range (0.0f, 10.0f, skewForCentre (0.0f, 10.0f, 3.0f)),
              kDefaultLookaheadMs, "ms");
    addFloat (params, kScLoHzId, "SC Low", range (20.0f, 2000.0f, skewForCentre (20.0f, 2000.0f, 200.0f)),
              20.0f, "Hz");
    addFloat (params, kScHiHzId, "SC High",
              range (200.0f, 20000.0f, skewForCentre (200.0f, 20000.0f, 2000.0f)), 20000.0f, "Hz");
    addFloat (params, kScGainDbId, "SC Gain", range (-24.0f, 24.0f), kDefaultScGainDb, "dB");
    addFloat (params, kHysteresisDbId, "Hysteresis", range (0.0f, 12.0f), kDefaultHysteresisDb, "dB");
    addFloat (params, kOutputDbId, "Output", range (-12.0f, 12.0f), kDefaultOutputDb, "dB");
    addChoice (params, kDetectModeId, "Detect Mode", kDetectModeChoices);
    addChoice (params, kScSourceId, "SC Source", kScSourceChoices);
    addChoice (params, kReleaseSlopeId, "Release Slope", kReleaseSlopeChoices);

    return {params.begin(), params.end()};
}
} // namespace gate
