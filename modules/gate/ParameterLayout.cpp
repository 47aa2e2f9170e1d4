/*
 * Builds the Gate's parameter objects and the texts that show their values. createParameterLayout
 * fills one local vector through three helpers, for plain unit values, for values with a text
 * function of their own and for choices, then gives the objects to JUCE's layout. Threshold and
 * ratio take the second route because one end of their travel reads as infinity, and one constant
 * per parameter sets that end for both the text and the typed reading.
 */
#include "modules/gate/ParameterLayout.h"

#include "foundation/parameters/LayoutHelpers.h"
#include "foundation/text/UnitTexts.h"
#include "modules/gate/GateParams.h"
#include "modules/gate/ParameterIds.h"

#include <memory>
#include <vector>

namespace gate
{
namespace
{
using qb::parameters::skewForCentre;

// buildParams reads a choice back as an int, so an entry's position carries its meaning: append
// new entries, since inserting or reordering shifts what a stored position selects.
const juce::StringArray kDetectModeChoices{"Voice", "Clean"};
const juce::StringArray kScSourceChoices{"Internal", "External"};
const juce::StringArray kReleaseSlopeChoices{"Exponential", "Half", "Linear"};
constexpr float kThresholdFloorDb = -60.0f;
constexpr float kRatioCeiling = 100.0f;

// The 0 interval leaves values continuous, without steps. A skew below 1 gives the low end more
// travel: at 0.5 the middle position maps to a quarter of the span, so −60 … 0 gives −45.
juce::NormalisableRange<float> range (float start, float end, float skew = 1.0f)
{
    return {start, end, 0.0f, skew, false};
}

using Params = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
using qb::parameters::TypedReading;
using qb::parameters::TypedUnit;

/** A value written as the shared texts write `unit` ("40.0 dB", "150 ms", "2.00 kHz"). */
void addFloat (Params& params, const char* id, const char* name, juce::NormalisableRange<float> r,
               float defaultValue, TypedUnit unit)
{
    params.push_back (qb::parameters::makeUnitFloat (juce::ParameterID{id, 1}, name, r, defaultValue, unit));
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

    // The range spells out −60 while the reading and text::threshold use kThresholdFloorDb; the
    // two must stay equal, or the lowest position would no longer read as infinity. Ratio has the
    // same tie between 100 and kRatioCeiling.
    addFloatWithText (params, kThresholdDbId, "Threshold",
                      range (-60.0f, 0.0f, skewForCentre (-60.0f, 0.0f, -45.0f)), kThresholdDefaultDb,
                      text::threshold, {.unit = TypedUnit::decibels, .infinity = kThresholdFloorDb});
    addFloatWithText (params, kRatioId, "Ratio", range (1.0f, 100.0f, skewForCentre (1.0f, 100.0f, 4.0f)),
                      kDefaultRatio, text::ratio, {.unit = TypedUnit::ratio, .infinity = kRatioCeiling});
    addFloat (params, kRangeDbId, "Range", range (0.0f, 100.0f), kDefaultRangeDb, TypedUnit::decibels);
    addFloat (params, kKneeDbId, "Knee", range (0.0f, 30.0f), kDefaultKneeDb, TypedUnit::decibels);
    addFloat (params, kAttackMsId, "Attack", range (0.0f, 1000.0f, skewForCentre (0.0f, 1000.0f, 1.0f)),
              kDefaultAttackMs, TypedUnit::milliseconds);
    addFloat (params, kHoldMsId, "Hold", range (0.0f, 250.0f, skewForCentre (0.0f, 250.0f, 25.0f)),
              kDefaultHoldMs, TypedUnit::milliseconds);
    addFloat (params, kReleaseMsId, "Release", range (1.0f, 5000.0f, skewForCentre (1.0f, 5000.0f, 150.0f)),
              kDefaultReleaseMs, TypedUnit::milliseconds);
    addFloat (params, kLookaheadMsId, "Lookahead", range (0.0f, 10.0f, skewForCentre (0.0f, 10.0f, 3.0f)),
              kDefaultLookaheadMs, TypedUnit::milliseconds);
    addFloat (params, kScLoHzId, "SC Low", range (20.0f, 2000.0f, skewForCentre (20.0f, 2000.0f, 200.0f)),
              20.0f, TypedUnit::hertz);
    addFloat (params, kScHiHzId, "SC High",
              range (200.0f, 20000.0f, skewForCentre (200.0f, 20000.0f, 2000.0f)), 20000.0f,
              TypedUnit::hertz);
    addFloat (params, kScGainDbId, "SC Gain", range (-24.0f, 24.0f), kDefaultScGainDb, TypedUnit::decibels);
    addFloat (params, kHysteresisDbId, "Hysteresis", range (0.0f, 12.0f), kDefaultHysteresisDb,
              TypedUnit::decibels);
    addFloat (params, kOutputDbId, "Output", range (-12.0f, 12.0f), kDefaultOutputDb, TypedUnit::decibels);
    addChoice (params, kDetectModeId, "Detect Mode", kDetectModeChoices);
    addChoice (params, kScSourceId, "SC Source", kScSourceChoices);
    addChoice (params, kReleaseSlopeId, "Release Slope", kReleaseSlopeChoices);

    // JUCE's iterator constructor moves the pointers out, so `params` holds only empty ones
    // afterwards.
    return {params.begin(), params.end()};
}

namespace text
{
juce::String threshold (float db, int maxLength)
{
    // At or below the floor the number gives way to the infinity text: −60 and −72 both take this
    // branch, −59.9 goes on to decibels.
    if (db <= kThresholdFloorDb)
        return qb::ui::units::minusInfinityDecibels();
    return decibels (db, maxLength);
}

juce::String ratio (float ratio, int)
{
    if (ratio >= kRatioCeiling)
        return qb::ui::units::infiniteRatio();
    return qb::ui::units::ratio (ratio);
}

juce::String decibels (float db, int)
{
    return qb::ui::units::decibels (db);
}
} // namespace text
} // namespace gate
