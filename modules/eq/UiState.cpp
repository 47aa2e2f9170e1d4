/*
 * Converts the EQ's display settings to a child tree of the session and back. Writing stores the
 * fields as plain properties. Reading starts from a default-constructed UiState and checks the
 * properties one by one, so a bad value costs its own setting and leaves the others alone. The
 * helpers work in two stages: the read functions turn a property into a usable value or the
 * fallback, then inRange, oneOf and snapSmoothing hold numbers to the choices the interface
 * offers. Both directions must use the same property names, since a mismatch would silently give
 * defaults.
 */
#include "modules/eq/UiState.h"

#include <cmath>

namespace qb::plugin
{
namespace
{
const juce::Identifier kUi{"UI"};

int readInt (const juce::ValueTree& ui, const char* key, int fallback)
{
    const auto v = ui.getProperty (key);
    if (v.isVoid() || v.isUndefined())
        return fallback;
    const double d = (double) v;
    // JUCE converts text without a number to 0, which would pass as the first choice of a setting.
    // Requiring a digit makes "abc" give the fallback while "2" still gives 2.
    if (v.isString() && !v.toString().trim().containsAnyOf ("0123456789"))
        return fallback;
    // The bound keeps the cast inside the range of int, and the finite test keeps out NaN and
    // infinities. Fractions are cut off: 2.9 becomes 2.
    return std::isfinite (d) && std::abs (d) < 1.0e9 ? (int) d : fallback;
}

double readDouble (const juce::ValueTree& ui, const char* key, double fallback)
{
    const auto v = ui.getProperty (key);
    if (v.isVoid() || v.isUndefined())
        return fallback;
    if (v.isString() && !v.toString().trim().containsAnyOf ("0123456789"))
        return fallback;
    const double d = (double) v;
    return std::isfinite (d) ? d : fallback;
}

bool readBool (const juce::ValueTree& ui, const char* key, bool fallback)
{
    const auto v = ui.getProperty (key);
    if (v.isVoid() || v.isUndefined())
        return fallback;
    return (bool) v;
}

// For example 0.2 is 0.033 from 1/6, 0.117 from 1/12 and 0.133 from 1/3, so it becomes 1/6.
float snapSmoothing (float v)
{
    const float twelfth = 1.0f / 12.0f, sixth = 1.0f / 6.0f, third = 1.0f / 3.0f;
    const float d12 = std::abs (v - twelfth), d6 = std::abs (v - sixth), d3 = std::abs (v - third);
    if (d12 < d6 && d12 < d3)
        return twelfth;
    return d6 < d3 ? sixth : third;
}

// Compares exactly, floats included. That works for level ranges such as 3, 6, 12 and 30, which a
// float holds without rounding and which come back unchanged from a stored double.
template<typename T>
T oneOf (T value, std::initializer_list<T> allowed, T fallback)
{
    for (auto a : allowed)
        if (value == a)
            return value;
    return fallback;
}

int inRange (int value, int lo, int hi, int fallback)
{
    return value >= lo && value <= hi ? value : fallback;
}
} // namespace

void appendUiState (juce::ValueTree& parent, const UiState& s)
{
    juce::ValueTree ui (kUi);
    ui.setProperty ("analyzerProfile", s.analyzer.profile, nullptr);
    ui.setProperty ("analyzerSource", s.analyzer.source, nullptr);
    ui.setProperty ("analyzerChannelMode", s.analyzer.channelMode, nullptr);
    ui.setProperty ("analyzerSlopeComp", s.analyzer.slopeComp, nullptr);
    ui.setProperty ("analyzerAvgSeconds", s.analyzer.avgSeconds, nullptr);
    ui.setProperty ("analyzerFrozen", s.analyzer.frozen, nullptr);
    ui.setProperty ("traceMode", s.traceMode, nullptr);
    ui.setProperty ("displayRangeDb", s.displayRangeDb, nullptr);
    ui.setProperty ("levelRangeDb", (double) s.levelRangeDb, nullptr);
    ui.setProperty ("analyzerSmoothingOct", (double) s.analyzerSmoothingOct, nullptr);
    // An empty name is left out; the reader turns the missing property back into an empty string.
    if (s.instanceName.isNotEmpty())
        ui.setProperty ("instanceName", s.instanceName, nullptr);
    parent.appendChild (ui, nullptr);
}

std::optional<UiState> readUiState (const juce::ValueTree& parent)
{
    // A missing child is reported as nullopt, so the caller can tell "nothing stored" from stored
    // defaults.
    const auto ui = parent.getChildWithName (kUi);
    if (!ui.isValid())
        return std::nullopt;

    const UiState d;
    UiState s;
    s.analyzer.profile =
        inRange (readInt (ui, "analyzerProfile", d.analyzer.profile), 0, 2, d.analyzer.profile);
    s.analyzer.source = inRange (readInt (ui, "analyzerSource", d.analyzer.source), 0, 3, d.analyzer.source);
    s.analyzer.channelMode =
        inRange (readInt (ui, "analyzerChannelMode", d.analyzer.channelMode), 0, 2, d.analyzer.channelMode);
    s.analyzer.slopeComp =
        inRange (readInt (ui, "analyzerSlopeComp", d.analyzer.slopeComp), 0, 3, d.analyzer.slopeComp);

    const double avg = readDouble (ui, "analyzerAvgSeconds", d.analyzer.avgSeconds);
    // Non-finite values were already replaced by readDouble, so this test has to catch zero and
    // negative times alone.
    s.analyzer.avgSeconds = avg > 0.0 ? avg : d.analyzer.avgSeconds;
    s.analyzer.frozen = readBool (ui, "analyzerFrozen", d.analyzer.frozen);
    // Not a stored property: each read sets the same fixed range.
    s.analyzer.releaseRangeDb = 90.0;

    s.traceMode = inRange (readInt (ui, "traceMode", d.traceMode), 0, 2, d.traceMode);
    s.displayRangeDb =
        oneOf (readInt (ui, "displayRangeDb", d.displayRangeDb), {60, 90, 120}, d.displayRangeDb);
    s.levelRangeDb = oneOf ((float) readDouble (ui, "levelRangeDb", d.levelRangeDb),
                            {3.0f, 6.0f, 12.0f, 30.0f}, d.levelRangeDb);
    s.analyzerSmoothingOct =
        snapSmoothing ((float) readDouble (ui, "analyzerSmoothingOct", (double) d.analyzerSmoothingOct));
    s.instanceName = ui.getProperty ("instanceName", juce::String()).toString();
    return s;
}

} // namespace qb::plugin
