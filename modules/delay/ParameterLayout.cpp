#include "modules/delay/ParameterLayout.h"

#include "modules/delay/DelayTiming.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/RawValues.h"

#include <cmath>

namespace qbdelay_m3
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

juce::String minusSign()
{
    return juce::String::charToString ((juce::juce_wchar) 0x2212);
}

//==============================================================================
// Text to value. Typed text keeps only the characters a number can hold, wherever they
// stand ("R +12 %" reads 12); JUCE's reading is locale-independent and gives 0 for none.
float filteredNumber (const juce::String& text)
{
    return (float) text.retainCharacters ("0123456789.-+eE").getDoubleValue();
}

float scaledForKilo (const juce::String& text)
{
    const auto value = filteredNumber (text);
    return text.containsIgnoreCase ("k") ? value * 1000.0f : value;
}

float msValue (const juce::String& text)
{
    return filteredNumber (text);
}
float percentValue (const juce::String& text)
{
    return filteredNumber (text);
}
float hzValue (const juce::String& text)
{
    return scaledForKilo (text);
}

float lowCutValue (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("off") ? 20.0f : scaledForKilo (text);
}

float highCutValue (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("off") ? 20000.0f : scaledForKilo (text);
}

float offsetValue (const juce::String& text)
{
    const auto value = filteredNumber (text);
    const auto trimmed = text.trim();
    if (trimmed.startsWithIgnoreCase ("L"))
        return -std::abs (value);
    if (trimmed.startsWithIgnoreCase ("R"))
        return std::abs (value);
    return value;
}

float tiltValue (const juce::String& text)
{
    return filteredNumber (text.replace (minusSign(), "-"));
}

//==============================================================================
// Value to text. Rounding to an integer takes exact halves to even (juce::roundToInt).
juce::String msText (float ms)
{
    if (ms < 99.95f)
        return juce::String (ms, 1) + " ms";
    return juce::String (juce::roundToInt (ms)) + " ms";
}

juce::String percentText (float percent)
{
    return juce::String (juce::roundToInt (percent)) + " %";
}

juce::String hzText (float hz)
{
    if (hz < 999.5f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    return juce::String (hz / 1000.0f, 1) + " kHz";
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
    return tiltText (db, true);
}

//==============================================================================
template<typename ToText, typename FromText>
FloatAttributes attributes (ToText toText, FromText fromText)
{
    return FloatAttributes()
        .withStringFromValueFunction ([toText] (float value, int) { return toText (value); })
        .withValueFromStringFunction ([fromText] (const juce::String& text) { return fromText (text); });
}

FloatAttributes pctAttr()
{
    return attributes (percentText, percentValue);
}

/** A logarithmic mapping in single precision without snapping (interval 0, skew 1). */
juce::NormalisableRange<float> logRange (float start, float end)
{
    return {start, end, [] (float s, float e, float normalised) { return s * std::pow (e / s, normalised); },
            [] (float s, float e, float value) { return std::log (value / s) / std::log (e / s); }};
}

std::unique_ptr<juce::AudioParameterFloat> floatParam (const char* id, const char* name,
                                                       juce::NormalisableRange<float> range,
                                                       float defaultValue, FloatAttributes attrs)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, std::move (range),
                                                        defaultValue, std::move (attrs));
}

juce::NormalisableRange<float> linear (float start, float end)
{
    return {start, end, 0.0f, 1.0f};
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam (const char* id, int version, const char* name,
                                                         const juce::StringArray& choices, int defaultIndex)
{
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
    const RawValues defaults;
    juce::StringArray notes;
    for (auto* name : kNoteNames)
        notes.add (name);

    Layout layout;
    layout.add (choiceParam (kVoiceId, 1, "Voice", {"Digital", "Tape", "Analog"}, defaults.voice));
    layout.add (choiceParam (kStereoModeId, 1, "Mode", {"Mono", "Stereo", "Ping-pong"}, defaults.stereoMode));
    layout.add (boolParam (kSyncId, 1, "Sync", defaults.sync));
    layout.add (choiceParam (kTimeNoteId, 1, "Time (note)", notes, defaults.timeNote));
    layout.add (floatParam (kTimeMsId, "Time (ms)", logRange (kTimeMsMin, kTimeMsMax), defaults.timeMs,
                            attributes (msText, msValue)));
    layout.add (
        floatParam (kFeedbackPctId, "Feedback", linear (0.0f, 100.0f), defaults.feedbackPct, pctAttr()));
    layout.add (floatParam (kMixPctId, "Mix", linear (0.0f, 100.0f), defaults.mixPct, pctAttr()));
    layout.add (floatParam (kDrivePctId, "Drive", linear (0.0f, 100.0f), defaults.drivePct, pctAttr()));
    layout.add (floatParam (kLowCutHzId, "Low cut", logRange (20.0f, 20000.0f), defaults.lowCutHz,
                            attributes (lowCutText, lowCutValue)));
    layout.add (floatParam (kHighCutHzId, "High cut", logRange (20.0f, 20000.0f), defaults.highCutHz,
                            attributes (highCutText, highCutValue)));
    layout.add (floatParam (kWidthPctId, "Width", linear (0.0f, 150.0f), defaults.widthPct, pctAttr()));
    layout.add (floatParam (kDuckPctId, "Duck", linear (0.0f, 100.0f), defaults.duckPct, pctAttr()));
    layout.add (floatParam (kMotionPctId, "Motion", linear (0.0f, 100.0f), defaults.motionPct, pctAttr()));
    layout.add (floatParam (kMotionRateHzId, "Rate", logRange (0.1f, 1.5f), defaults.motionRateHz,
                            attributes (motionRateText, hzValue)));
    layout.add (floatParam (kAgePctId, "Age", linear (0.0f, 100.0f), defaults.agePct, pctAttr()));
    layout.add (floatParam (kDuckReleaseMsId, "Duck recovery", logRange (20.0f, 1000.0f),
                            defaults.duckReleaseMs, attributes (msText, msValue)));
    layout.add (floatParam (kLrOffsetPctId, "L/R offset", linear (-50.0f, 50.0f), defaults.lrOffsetPct,
                            attributes (lrOffsetText, offsetValue)));
    layout.add (boolParam (kBypassId, 1, "Bypass", defaults.bypass));
    layout.add (boolParam (kDualId, 2, "Dual", defaults.dual));
    layout.add (choiceParam (kTimeNoteRId, 2, "Time R (note)", notes, defaults.timeNoteR));
    layout.add (
        choiceParam (kDriveCharacterId, 3, "Drive character", {"Warm", "Grit"}, defaults.driveCharacter));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{kTiltDbId, 4}, "Tilt", juce::NormalisableRange<float> (-6.0f, 6.0f, 0.5f, 1.0f),
        defaults.tiltDb, attributes (tiltHostText, tiltValue)));
    layout.add (boolParam (kDuckRecoverySyncId, 5, "Duck recovery sync", defaults.duckRecoverySync));
    layout.add (choiceParam (kDuckRecoveryNoteId, 5, "Duck recovery note", notes, defaults.duckRecoveryNote));
    return layout;
}

float predatedParameterValue (const juce::RangedAudioParameter& parameter)
{
    if (parameter.getParameterID() == kDuckRecoverySyncId)
        return 0.0f;
    return parameter.getDefaultValue();
}

juce::String motionRateText (float hz)
{
    return juce::String (hz, hz < 0.995f ? 2 : 1) + " Hz";
}

juce::String lrOffsetText (float percent)
{
    const auto n = juce::roundToInt (percent);
    if (n == 0)
        return "0 %";
    return (n > 0 ? "R +" : "L +") + juce::String (std::abs (n)) + " %";
}

juce::String tiltText (float decibels, bool forHost)
{
    const auto rounded = std::round (2.0f * decibels) / 2.0f;
    const auto magnitude = std::abs (rounded);
    if (!(magnitude >= 0.25f))
        return "0 dB";
    const juce::String sign =
        rounded > 0.0f ? juce::String ("+") : (forHost ? juce::String ("-") : minusSign());
    const auto number =
        magnitude == std::floor (magnitude) ? juce::String ((int) magnitude) : juce::String (magnitude, 1);
    return sign + number + " dB";
}

} // namespace qbdelay_m3
