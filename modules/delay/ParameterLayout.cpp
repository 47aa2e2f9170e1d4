/*
 * Builds the Delay's full parameter set and the texts its values show. Each entry joins an
 * identifier, a range or choice list, a default from one RawValues record, a value-to-text
 * function and, for the continuous ones, a reading that takes typed text back. The small factories
 * above createParameterLayout only bundle these parts, so a display format and its reading have to
 * be changed together. The display functions at the end are public, and the layout uses them too,
 * which keeps the host's text the same as theirs.
 */
#include "modules/delay/ParameterLayout.h"

#include "foundation/parameters/TypedParameter.h"
#include "foundation/text/UnitTexts.h"

#include "modules/delay/DelayTiming.h"
#include "modules/delay/NoteParameter.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/RawValues.h"

#include <cmath>

namespace qbdelay_m3
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

//==============================================================================
// Typed text: a number with the unit its text shows; the cuts' "Off" and the offset's side.
using qb::parameters::TypedReading;
using qb::parameters::TypedUnit;

namespace readings = qb::parameters::readings;
// 20 Hz is the bottom of the low cut's range, so the value standing for "Off" can be reached on
// the control as well as by typing.
const TypedReading kLowCutReading{.unit = TypedUnit::hertz, .off = 20.0};
// For the high cut the "Off" value is the opposite end, the top of its range.
const TypedReading kHighCutReading{.unit = TypedUnit::hertz, .off = 20000.0};
// lrOffsetText shows a side letter instead of a negative number, so typed text needs the side read
// as well.
const TypedReading kOffsetReading{.unit = TypedUnit::percent, .sides = true};

//==============================================================================
// Value to text, as every time and percentage reads (qb::ui::units: "12.3 ms", "500 ms", "42 %").
juce::String msText (float ms)
{
    return qb::ui::units::milliseconds (ms);
}

juce::String percentText (float percent)
{
    return qb::ui::units::percent (percent);
}

juce::String hzText (float hz)
{
    return qb::ui::units::hertz (hz);
}

juce::String lowCutText (float hz)
{
    return lowCutIsOff (hz) ? juce::String ("Off") : hzText (hz);
}
juce::String highCutText (float hz)
{
    return highCutIsOff (hz) ? juce::String ("Off") : hzText (hz);
}

juce::String tiltHostText (float db)
{
    return tiltText (db);
}

//==============================================================================
template<typename ToText>
FloatAttributes attributes (ToText toText)
{
    // The ignored int is the maximum length JUCE passes along; the text comes back whole whatever
    // it says. toText is captured by value because the stored function outlives this call.
    return FloatAttributes().withStringFromValueFunction ([toText] (float value, int)
                                                          { return toText (value); });
}

/** A logarithmic mapping in single precision without snapping (interval 0, skew 1). */
juce::NormalisableRange<float> logRange (float start, float end)
{
    // Equal control travel gives equal ratios: with 20 to 20000, a normalised 0.5 is 20 * sqrt
    // (1000), about 632. The second function is the exact inverse in form, so both have to change
    // together. start must be above 0 and differ from end, or the division and the logarithm break
    // down.
    return {start, end, [] (float s, float e, float normalised) { return s * std::pow (e / s, normalised); },
            [] (float s, float e, float value) { return std::log (value / s) / std::log (e / s); }};
}

std::unique_ptr<juce::AudioParameterFloat> floatParam (const char* id, const char* name,
                                                       juce::NormalisableRange<float> range,
                                                       float defaultValue, FloatAttributes attrs,
                                                       const TypedReading& reading)
{
    // The version hint is fixed at 1 here, so this factory and percentParam suit only parameters
    // that carry that hint.
    return std::make_unique<qb::parameters::TypedFloatParameter> (juce::ParameterID{id, 1}, name, range,
                                                                  defaultValue, attrs, reading);
}

std::unique_ptr<juce::AudioParameterFloat>
percentParam (const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue)
{
    return floatParam (id, name, std::move (range), defaultValue, attributes (percentText),
                       readings::percent);
}

juce::NormalisableRange<float> linear (float start, float end)
{
    // Interval 0 means no snapping and skew 1 means an even spread.
    return {start, end, 0.0f, 1.0f};
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam (const char* id, int version, const char* name,
                                                         const juce::StringArray& choices, int defaultIndex)
{
    // The position of a string in choices is the index that gets stored and read back, so
    // reordering the list changes what existing values mean.
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{id, version}, name, choices,
                                                         defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> boolParam (const char* id, int version, const char* name,
                                                     bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, version}, name, defaultValue);
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // A default-constructed record is the single source of the defaults; change a default there
    // and not in the calls below.
    const RawValues defaults;
    const auto note = [] (const char* id, int version, const char* name, int defaultIndex) {
        return std::make_unique<NoteParameter> (juce::ParameterID{id, version}, name, defaultIndex);
    };

    Layout layout;
    // The three names follow the index meaning given in RawValues: 0 Digital, 1 Tape, 2 Analog.
    // The order of the add calls is the layout's order.
    layout.add (choiceParam (kVoiceId, 1, "Voice", {"Digital", "Tape", "Analog"}, defaults.voice));
    layout.add (choiceParam (kStereoModeId, 1, "Mode", {"Mono", "Stereo", "Ping-pong"}, defaults.stereoMode));
    layout.add (boolParam (kSyncId, 1, "Sync", defaults.sync));
    layout.add (note (kTimeNoteId, 1, "Time (note)", defaults.timeNote));
    layout.add (floatParam (kTimeMsId, "Time (ms)", logRange (kTimeMsMin, kTimeMsMax), defaults.timeMs,
                            attributes (msText), readings::milliseconds));
    layout.add (percentParam (kFeedbackPctId, "Feedback", linear (0.0f, 100.0f), defaults.feedbackPct));
    layout.add (percentParam (kMixPctId, "Mix", linear (0.0f, 100.0f), defaults.mixPct));
    layout.add (percentParam (kDrivePctId, "Drive", linear (0.0f, 100.0f), defaults.drivePct));
    layout.add (floatParam (kLowCutHzId, "Low cut", logRange (20.0f, 20000.0f), defaults.lowCutHz,
                            attributes (lowCutText), kLowCutReading));
    layout.add (floatParam (kHighCutHzId, "High cut", logRange (20.0f, 20000.0f), defaults.highCutHz,
                            attributes (highCutText), kHighCutReading));
    // Width alone among the percentages runs past 100, up to 150.
    layout.add (percentParam (kWidthPctId, "Width", linear (0.0f, 150.0f), defaults.widthPct));
    layout.add (percentParam (kDuckPctId, "Duck", linear (0.0f, 100.0f), defaults.duckPct));
    layout.add (percentParam (kMotionPctId, "Motion", linear (0.0f, 100.0f), defaults.motionPct));
    layout.add (floatParam (kMotionRateHzId, "Rate", logRange (0.1f, 1.5f), defaults.motionRateHz,
                            attributes (motionRateText), readings::hertz));
    layout.add (percentParam (kAgePctId, "Age", linear (0.0f, 100.0f), defaults.agePct));
    layout.add (floatParam (kDuckReleaseMsId, "Duck recovery", logRange (20.0f, 1000.0f),
                            defaults.duckReleaseMs, attributes (msText), readings::milliseconds));
    // The range is symmetric around 0; positive values display as R and negative ones as L.
    layout.add (floatParam (kLrOffsetPctId, "L/R offset", linear (-50.0f, 50.0f), defaults.lrOffsetPct,
                            attributes (lrOffsetText), kOffsetReading));
    layout.add (boolParam (kBypassId, 1, "Bypass", defaults.bypass));
    // From here on the version hints rise with the position, 2 to 5. JUCE uses the hint to order
    // Audio Unit parameters, so a parameter added later needs a hint no lower than those before it
    // to keep the existing order.
    layout.add (boolParam (kDualId, 2, "Dual", defaults.dual));
    layout.add (note (kTimeNoteRId, 2, "Time R (note)", defaults.timeNoteR));
    layout.add (
        choiceParam (kDriveCharacterId, 3, "Drive character", {"Warm", "Grit"}, defaults.driveCharacter));
    // Built directly because floatParam would give it hint 1. The 0.5 dB interval leaves 25
    // positions from -6 to 6, matching the half-dB steps tiltText shows.
    layout.add (std::make_unique<qb::parameters::TypedFloatParameter> (
        juce::ParameterID{kTiltDbId, 4}, "Tilt", juce::NormalisableRange<float> (-6.0f, 6.0f, 0.5f, 1.0f),
        defaults.tiltDb, attributes (tiltHostText), readings::decibels));
    layout.add (boolParam (kDuckRecoverySyncId, 5, "Duck recovery sync", defaults.duckRecoverySync));
    layout.add (note (kDuckRecoveryNoteId, 5, "Duck recovery note", defaults.duckRecoveryNote));
    return layout;
}

float predatedParameterValue (const juce::RangedAudioParameter& parameter)
{
    // The layout default for this switch is on, so falling through to the default would switch old
    // data to a synced recovery. The comparison is by characters, since getParameterID gives a
    // juce::String.
    if (parameter.getParameterID() == kDuckRecoverySyncId)
        return 0.0f;
    // getDefaultValue is already normalised, the same scale as the 0 above.
    return parameter.getDefaultValue();
}

juce::String motionRateText (float hz)
{
    return qb::ui::units::hertz (hz);
}

juce::String lrOffsetText (float percent)
{
    // Rounding comes first so that the side and the zero test follow the number shown: 0.4 gives
    // "0 %", while -4.6 becomes -5 and reads "L +5 %".
    const auto n = juce::roundToInt (percent);
    if (n == 0)
        return "0 %";
    return (n > 0 ? "R +" : "L +") + juce::String (std::abs (n)) + " %";
}

juce::String tiltText (float decibels)
{
    // Doubling, rounding and halving snaps to half a dB: 1.3 becomes 2.6, then 3, then 1.5.
    // std::round takes halves away from zero, so 0.25 shows as "+0.5 dB".
    const auto rounded = std::round (2.0f * decibels) / 2.0f;
    const auto magnitude = std::abs (rounded);
    // The magnitude is now a multiple of 0.5, so this catches zero, negative zero included; the
    // negated form sends NaN here too.
    if (!(magnitude >= 0.25f))
        return "0 dB";
    const juce::String sign = rounded > 0.0f ? "+" : "-";
    // A whole magnitude goes through int to lose its decimal: 3.0 prints "3", 1.5 prints "1.5".
    const auto number =
        magnitude == std::floor (magnitude) ? juce::String ((int) magnitude) : juce::String (magnitude, 1);
    return sign + number + " dB";
}

} // namespace qbdelay_m3
