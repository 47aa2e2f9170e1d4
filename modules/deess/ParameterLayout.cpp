#include "modules/deess/ParameterLayout.h"

#include "foundation/parameters/LayoutHelpers.h"
#include "foundation/text/UnitTexts.h"
#include "modules/deess/DeEssParams.h"
#include "modules/deess/ParameterIds.h"

#include <memory>
#include <vector>

namespace deess
{
namespace
{
using qb::parameters::skewForCentre;

const juce::StringArray kDetectModeChoices{"Voice", "FullBand"};
const juce::StringArray kBandModeChoices{"Split", "Wide"};
const juce::StringArray kChannelModeChoices{"Stereo", "MidSide"};

juce::NormalisableRange<float> range (float start, float end, float skew = 1.0f)
{
    return {start, end, 0.0f, skew, false};
}

/** Values that would read "-80.0" read as minus infinity. */
constexpr float kMinusInfinityBelowDb = -79.95f;

/** The number alone: the host shows the label, "dB", beside it. */
juce::String thresholdText (float db, int)
{
    if (db <= kMinusInfinityBelowDb)
        return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));
    return qb::ui::units::fixed (db, 1);
}

using Params = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

/** Typed text reads as a number in the unit of the label; a fraction without one also reads
    "50%" as 0.5, while a number alone is the fraction itself, as its own text shows it. */
void addFloat (Params& params, const char* id, const char* name, juce::NormalisableRange<float> r,
               float defaultValue, const char* label = nullptr)
{
    if (label != nullptr)
    {
        params.push_back (
            qb::parameters::makeLabelledFloat (juce::ParameterID{id, 1}, name, r, defaultValue, label));
        return;
    }
    params.push_back (std::make_unique<qb::parameters::TypedFloatParameter> (
        juce::ParameterID{id, 1}, name, r, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [] (float fraction, int) { return qb::ui::units::fixed (fraction, 2); }),
        qb::parameters::TypedReading{
            .unit = qb::parameters::TypedUnit::percent, .scale = 0.01, .bareInUnit = false}));
}

/** A 0 … 1 fraction that the editor shows as its percentage: the host sees the same text ("73%")
    and both read a number alone as percent, so "50" is 0.5 wherever it is typed. */
void addPercentFraction (Params& params, const char* id, const char* name, float defaultValue)
{
    params.push_back (std::make_unique<qb::parameters::TypedFloatParameter> (
        juce::ParameterID{id, 1}, name, range (0.0f, 1.0f), defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [] (float fraction, int) { return qb::parameters::roundedInt (fraction * 100.0f) + "%"; }),
        qb::parameters::readings::fractionAsPercent));
}

void addChoice (Params& params, const char* id, const char* name, const juce::StringArray& choices)
{
    params.push_back (qb::parameters::makeChoice (id, name, choices));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Params params;
    params.reserve (14);

    // The bottom of the threshold's travel reads "-∞" (with the label, "-∞ dB", as in the editor).
    params.push_back (std::make_unique<qb::parameters::TypedFloatParameter> (
        juce::ParameterID{kThresholdDbId, 1}, "Threshold",
        range (-80.0f, 0.0f, skewForCentre (-80.0f, 0.0f, model::kThresholdDefaultDb)),
        model::kThresholdDefaultDb,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (thresholdText),
        qb::parameters::TypedReading{.unit = qb::parameters::TypedUnit::decibels, .infinity = -80.0}));
    addFloat (params, kLookaheadMsId, "Lookahead",
              range (0.0f, 15.0f, skewForCentre (0.0f, 15.0f, model::kDefaultLookaheadMs)),
              model::kDefaultLookaheadMs, "ms");
    addFloat (params, kRangeDbId, "Range", range (0.0f, 24.0f), 12.0f, "dB");
    addFloat (params, kReleaseMsId, "Release", range (20.0f, 500.0f, skewForCentre (20.0f, 500.0f, 100.0f)),
              100.0f, "ms");
    addFloat (params, kCharacterId, "Character", range (0.0f, 1.0f), 1.0f);
    addFloat (params, kBandLoHzId, "Band Low",
              range (1000.0f, 12000.0f, skewForCentre (1000.0f, 12000.0f, 4000.0f)), 4000.0f, "Hz");
    addFloat (params, kBandHiHzId, "Band High",
              range (2000.0f, 20000.0f, skewForCentre (2000.0f, 20000.0f, 10000.0f)), 10000.0f, "Hz");
    addChoice (params, kDetectModeId, "Detect Mode", kDetectModeChoices);
    addChoice (params, kBandModeId, "Band Mode", kBandModeChoices);
    addChoice (params, kChannelModeId, "Channel Mode", kChannelModeChoices);
    addFloat (params, kAttackMsId, "Attack", range (0.1f, 20.0f, skewForCentre (0.1f, 20.0f, 1.0f)), 1.0f,
              "ms");
    addPercentFraction (params, kStereoLinkId, "Stereo Link", 1.0f);
    addPercentFraction (params, kMixId, "Mix", 1.0f);
    addFloat (params, kOutputDbId, "Output", range (-12.0f, 12.0f), 0.0f, "dB");

    return {params.begin(), params.end()};
}
} // namespace deess
