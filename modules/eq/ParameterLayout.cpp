/*
 * Builds the EQ's parameter objects in one fixed sequence and spells the identifiers by which they
 * are found. createParameterLayout fills a list with the bands in ascending order and then the
 * globals, through small helpers that each append one object, so the order of the calls is the
 * layout order. bandParamId serves both this layout and the binding of the raw readers, which
 * keeps the two spellings equal.
 */
#include "modules/eq/ParameterLayout.h"

#include "foundation/parameters/TypedParameter.h"

#include <memory>
#include <vector>

namespace qb::plugin
{
// The position of a text is the value the audio code receives (HighShelf is index 2, as in
// FilterType), so reordering or inserting a text would change what a stored index means.
const juce::StringArray kFilterTypeChoices{"Bell",    "LowShelf", "HighShelf", "HighPass",
                                           "LowPass", "Notch",    "BandPass",  "TiltShelf"};

const juce::StringArray kPlacementChoices{"Stereo", "Left", "Right", "Mid", "Side"};

namespace
{
using Params = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// Skews of the three centred ranges, as the single-precision values that put 0.7071, 20 ms and
// 150 ms at the middle of the control's travel.
constexpr float kQSkew = 0.170271575f;
// Each skew is ln 0.5 / ln ((centre − start) / (end − start)). For the attack, (20 − 1) / (200 −
// 1) = 0.0955 gives 0.2951. A changed range end needs a new skew, or the centre moves.
constexpr float kDynAttackSkew = 0.295098692f;
constexpr float kDynReleaseSkew = 0.354358405f;

juce::ParameterID pid (const juce::String& id)
{
    // The 1 is JUCE's version hint, the same for each parameter of the layout.
    return juce::ParameterID{id, 1};
}

using qb::parameters::TypedUnit;

/** A value written with its unit as the shared texts write it ("-6.5 dB", "4.20 kHz", "24 dB/oct";
    a plain number with two decimals, "0.71"); typed text reads in that unit. */
void addFloat (Params& list, const juce::String& id, const juce::String& name, float start, float end,
               float skew, float def, TypedUnit unit)
{
    // The interval of 0 leaves the value continuous, without snapping to steps.
    const juce::NormalisableRange<float> range{start, end, 0.0f, skew};
    list.push_back (qb::parameters::makeUnitFloat (pid (id), name, range, def, unit));
}

void addBool (Params& list, const juce::String& id, const juce::String& name, bool def)
{
    list.push_back (std::make_unique<juce::AudioParameterBool> (pid (id), name, def));
}

void addChoice (Params& list, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices)
{
    // Index 0 is the default, which means Bell for the type and Stereo for the placement.
    list.push_back (std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, 0));
}

// The calls follow kBandParamNames one for one; moving a call changes parameter indices in all
// bands.
void addBandParams (Params& list, int band)
{
    const auto id = [band] (const char* name) { return bandParamId (band, name); };
    const auto name = [band] (const char* suffix) { return "Band " + juce::String (band) + suffix; };

    addBool (list, id (kBandActivePart), name (" Active"), false);
    addChoice (list, id (kBandTypePart), name (" Type"), kFilterTypeChoices);
    // With skew 0.25 the middle of the travel is 10 + 29990 × 0.5^4, about 1884 Hz, so the 1000 Hz
    // default sits below it.
    addFloat (list, id (kBandFreqPart), name (" Frequency"), 10.0f, 30000.0f, 0.25f, 1000.0f,
              TypedUnit::hertz);
    addFloat (list, id (kBandGainPart), name (" Gain"), -30.0f, 30.0f, 1.0f, 0.0f, TypedUnit::decibels);
    addFloat (list, id (kBandQPart), name (" Q"), 0.025f, 40.0f, kQSkew, 0.7071f, TypedUnit::plain);
    addFloat (list, id (kBandShapePart), name (" Shape"), 0.0f, 1.0f, 1.0f, 0.5f, TypedUnit::plain);
    addFloat (list, id (kBandSlopePart), name (" Slope"), 12.0f, 96.0f, 1.0f, 12.0f,
              TypedUnit::decibelsPerOctave);
    addChoice (list, id (kBandPlacementPart), name (" Placement"), kPlacementChoices);
    addBool (list, id (kBandBypassPart), name (" Bypass"), false);
    addBool (list, id (kBandDynActivePart), name (" Dynamics Active"), false);
    addFloat (list, id (kBandDynRangePart), name (" Dynamics Range"), -30.0f, 30.0f, 1.0f, 0.0f,
              TypedUnit::decibels);
    addBool (list, id (kBandDynAutoPart), name (" Dynamics Auto"), true);
    addFloat (list, id (kBandDynThresholdPart), name (" Dynamics Threshold"), -60.0f, 0.0f, 1.0f, -30.0f,
              TypedUnit::decibels);
    addFloat (list, id (kBandDynAttackPart), name (" Dynamics Attack"), 1.0f, 200.0f, kDynAttackSkew, 20.0f,
              TypedUnit::milliseconds);
    addFloat (list, id (kBandDynReleasePart), name (" Dynamics Release"), 10.0f, 1000.0f, kDynReleaseSkew,
              150.0f, TypedUnit::milliseconds);
    addBool (list, id (kBandPropQPart), name (" Proportional Q"), true);
}
} // namespace

juce::String bandParamId (int band, const char* name)
{
    return "b" + juce::String (band).paddedLeft ('0', 2) + "_" + name;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Params list;
    list.reserve ((size_t) kNumParameters);

    for (int band = 0; band < kNumBands; ++band)
        addBandParams (list, band);

    // The globals take indices 384 to 387, right after the 24 × 16 band parameters.
    addFloat (list, kOutGainId, "Output Gain", -24.0f, 24.0f, 1.0f, 0.0f, TypedUnit::decibels);
    addFloat (list, kGainScaleId, "Gain Scale", 0.0f, 200.0f, 1.0f, 100.0f, TypedUnit::percent);
    addBool (list, kGlobalBypassId, "Global Bypass", false);
    addBool (list, kAutoGainId, "Auto Gain", false);

    // The list holds unique_ptrs, which cannot be copied, so move iterators hand the objects over
    // to the layout.
    return {std::make_move_iterator (list.begin()), std::make_move_iterator (list.end())};
}

} // namespace qb::plugin
