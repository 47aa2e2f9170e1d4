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

/** Values that would read "-80.0 dB" read as minus infinity. */
constexpr float kMinusInfinityBelowDb = -79.95f;

using Params = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
using qb::parameters::TypedReading;
using qb::parameters::TypedUnit;

void addFloat (Params& params, const char* id, const char* name, juce::NormalisableRange<float> r,
               float defaultValue, juce::String (*toText) (float, int), const TypedReading& reading)
{
    params.push_back (std::make_unique<qb::parameters::TypedFloatParameter> (
        juce::ParameterID{id, 1}, name, r, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText), reading));
}

/** A value written as the shared texts write `unit` ("12.0 dB", "100 ms", "4.00 kHz"). */
void addFloat (Params& params, const char* id, const char* name, juce::NormalisableRange<float> r,
               float defaultValue, TypedUnit unit)
{
    params.push_back (qb::parameters::makeUnitFloat (juce::ParameterID{id, 1}, name, r, defaultValue, unit));
}

/** A 0 … 1 fraction without a unit ("0.50"): typed text also reads "50%" as 0.5, while a number
    alone is the fraction itself, as its own text shows it. */
void addFraction (Params& params, const char* id, const char* name, juce::NormalisableRange<float> r,
                  float defaultValue)
{
    addFloat (
        params, id, name, r, defaultValue,
        [] (float fraction, int) { return qb::ui::units::fixed (fraction, 2); },
        TypedReading{.unit = TypedUnit::percent, .scale = 0.01, .bareInUnit = false});
}

/** A 0 … 1 fraction that the editor shows as its percentage: the host sees the same text ("73 %")
    and both read a number alone as percent, so "50" is 0.5 wherever it is typed. */
void addPercentFraction (Params& params, const char* id, const char* name, float defaultValue)
{
    addFloat (
        params, id, name, range (0.0f, 1.0f), defaultValue,
        [] (float fraction, int) { return qb::ui::units::fractionAsPercent (fraction); },
        qb::parameters::readings::fractionAsPercent);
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

    // The bottom of the threshold's travel reads "-∞ dB", as in the editor.
    addFloat (params, kThresholdDbId, "Threshold",
              range (-80.0f, 0.0f, skewForCentre (-80.0f, 0.0f, model::kThresholdDefaultDb)),
              model::kThresholdDefaultDb, text::threshold,
              TypedReading{.unit = TypedUnit::decibels, .infinity = -80.0});
    addFloat (params, kLookaheadMsId, "Lookahead",
              range (0.0f, 15.0f, skewForCentre (0.0f, 15.0f, model::kDefaultLookaheadMs)),
              model::kDefaultLookaheadMs, TypedUnit::milliseconds);
    addFloat (params, kRangeDbId, "Range", range (0.0f, 24.0f), 12.0f, text::decibels,
              qb::parameters::readings::decibels);
    addFloat (params, kReleaseMsId, "Release", range (20.0f, 500.0f, skewForCentre (20.0f, 500.0f, 100.0f)),
              100.0f, TypedUnit::milliseconds);
    addFraction (params, kCharacterId, "Character", range (0.0f, 1.0f), 1.0f);
    addFloat (params, kBandLoHzId, "Band Low",
              range (1000.0f, 12000.0f, skewForCentre (1000.0f, 12000.0f, 4000.0f)), 4000.0f,
              TypedUnit::hertz);
    addFloat (params, kBandHiHzId, "Band High",
              range (2000.0f, 20000.0f, skewForCentre (2000.0f, 20000.0f, 10000.0f)), 10000.0f,
              TypedUnit::hertz);
    addChoice (params, kDetectModeId, "Detect Mode", kDetectModeChoices);
    addChoice (params, kBandModeId, "Band Mode", kBandModeChoices);
    addChoice (params, kChannelModeId, "Channel Mode", kChannelModeChoices);
    // Two decimals, as the editor writes the attack.
    addFloat (params, kAttackMsId, "Attack", range (0.1f, 20.0f, skewForCentre (0.1f, 20.0f, 1.0f)), 1.0f,
              text::millisecondsTwoDecimals, qb::parameters::readings::milliseconds);
    addPercentFraction (params, kStereoLinkId, "Stereo Link", 1.0f);
    addPercentFraction (params, kMixId, "Mix", 1.0f);
    addFloat (params, kOutputDbId, "Output", range (-12.0f, 12.0f), 0.0f, text::decibels,
              qb::parameters::readings::decibels);

    return {params.begin(), params.end()};
}

namespace text
{
juce::String threshold (float db, int maxLength)
{
    if (db <= kMinusInfinityBelowDb)
        return qb::ui::units::minusInfinityDecibels();
    return decibels (db, maxLength);
}

juce::String decibels (float db, int)
{
    return qb::ui::units::decibels (db);
}

juce::String millisecondsTwoDecimals (float ms, int)
{
    return qb::ui::units::fixedMilliseconds (ms, 2);
}
} // namespace text
} // namespace deess
