/*
 * Turns raw parameter values and preview results into the short texts, dimming flags and change
 * counts that a panel can show. The functions keep no state between calls and work only from their
 * arguments, so they can be called in any order. Small thresholds decide when a value reads as
 * off, unchanged or neutral.
 */
#include "modules/delay/ui/DelayReadouts.h"

#include "foundation/text/UnitTexts.h"
#include "foundation/ui/TextMetrics.h"
#include "modules/delay/DelayTiming.h"
#include "modules/delay/ParameterLayout.h"

#include <cmath>

namespace qbdelay_m3
{
namespace
{
const juce::String kDot (juce::CharPointer_UTF8 ("\xc2\xb7"));

/** Differ by more than 1 % of (|reference| + 1). */
bool differs (float current, float reference)
{
    // The added 1 keeps the tolerance above zero when the reference is 0: the limit is then 0.01.
    // Against a reference of 100 the limit is 1.01, so 101 counts as unchanged and 102 as changed.
    return std::abs (current - reference) > (std::abs (reference) + 1.0f) * 0.01f;
}

float fullDuckDb (float duckPct)
{
    // The 1.5 power makes the depth grow slowly at first: 25 % gives 2.25 dB, 50 % about 6.4 dB
    // and 100 % the full 18 dB.
    return (float) (18.0 * std::pow ((double) duckPct / 100.0, 1.5));
}
} // namespace

juce::String duckGrText (float db)
{
    // A positive value is shown as 0 dB, since this text stands for a reduction.
    return qb::ui::units::decibels (std::min (db, 0.0f));
}

juce::String duckSettingText (float duckPct)
{
    if (duckPct < 0.5f)
        return "off";
    return "up to " + qb::ui::units::decibels (-fullDuckDb (duckPct));
}

float readoutNumberColumn (const juce::Font& font, bool wide)
{
    float widest = 0.0f;
    // Measures each digit repeated three or four times and keeps the widest result, so a column of
    // this width does not shift as the number changes, even in a font with uneven digits.
    for (juce::juce_wchar digit = '0'; digit <= '9'; ++digit)
        widest = std::max (
            widest, qb::ui::type::stringWidth (font, juce::String::repeatedString (
                                                         juce::String::charToString (digit), wide ? 4 : 3)));
    return std::max (widest, 0.0f);
}

int advancedChangedCount (const RawValues& c, const RawValues& r)
{
    int n = 0;
    n += differs (c.motionPct, r.motionPct) ? 1 : 0;
    n += differs (c.motionRateHz, r.motionRateHz) ? 1 : 0;
    n += differs (c.agePct, r.agePct) ? 1 : 0;
    n += differs (c.lrOffsetPct, r.lrOffsetPct) ? 1 : 0;
    n += differs (c.tiltDb, r.tiltDb) ? 1 : 0;

    // Recovery adds at most one to the count. Switching between synced and free is a change in
    // itself; otherwise only the value in use is compared, so a different duckReleaseMs goes
    // uncounted while both sides are synced.
    bool recovery = false;
    if (c.duckRecoverySync != r.duckRecoverySync)
        recovery = true;
    else if (c.duckRecoverySync)
        recovery = c.duckRecoveryNote != r.duckRecoveryNote;
    else
        recovery = differs (c.duckReleaseMs, r.duckReleaseMs);
    return n + (recovery ? 1 : 0);
}

juce::String hzLabel (float hz, bool off)
{
    if (off)
        return "Off";
    return qb::ui::units::hertz (hz);
}

juce::String tailText (const ui::Preview& p)
{
    // Checked first, so tailSeconds is not shown when the preview flags a very long tail.
    if (p.veryLongTail)
        return "very long tail";
    return ui::secondsText (p.tailSeconds) + " s tail";
}

juce::String tempoText (double bpm, bool hostTempo)
{
    return (hostTempo ? "Host " : "No host tempo ") + kDot + " " + juce::String (juce::roundToInt (bpm)) +
           " BPM";
}

juce::String mixSubText (float mixPct)
{
    return mixPct >= 99.5f ? "wet only (send)" : "wet / dry";
}

ReadoutText widthReadout (const RawValues& v)
{
    // Width is replaced by a dash only when stereoMode is 0 and dual is off; with dual on, the
    // percentage is shown in that mode too.
    if (!v.dual && v.stereoMode == 0)
        return {juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")), "Mono", 0.45f};
    // 97 and 103 themselves still read "Spread".
    const auto sub = v.widthPct < 97.0f ? "Narrower" : v.widthPct > 103.0f ? "Wider" : "Spread";
    return {qb::ui::units::percent (v.widthPct), sub, 1.0f};
}

std::array<bool, numAdvancedColumns> advancedColumnsDimmed (const RawValues& v)
{
    // Starts with every column undimmed, so the ones not assigned below, duck recovery and tilt,
    // stay that way.
    std::array<bool, numAdvancedColumns> dimmed{};
    const auto digital = v.voice == 0;
    dimmed[columnMotion] = digital;
    dimmed[columnAge] = digital;
    // The rate has nothing to act on when motion is below 0.5 %, so it is dimmed then for the
    // other voices too.
    dimmed[columnRate] = digital || v.motionPct < 0.5f;
    dimmed[columnOffset] = v.stereoMode != 1;
    return dimmed;
}

juce::String advancedValueText (AdvancedColumn column, const RawValues& v)
{
    switch (column)
    {
        case columnMotion:
            return qb::ui::units::percent (v.motionPct);
        case columnRate:
            return motionRateText (v.motionRateHz);
        case columnAge:
            return qb::ui::units::percent (v.agePct);
        case columnDuckRecovery:
            // The note is clamped before it indexes kNoteNames, so an out-of-range value cannot
            // read past the table.
            return v.duckRecoverySync ? juce::String (kNoteNames[(size_t) clampNote (v.duckRecoveryNote)])
                                      : qb::ui::units::fixedMilliseconds (v.duckReleaseMs, 0);
        case columnOffset:
            return lrOffsetText (v.lrOffsetPct);
        case columnTilt:
            return tiltText (v.tiltDb);
        case numAdvancedColumns:
            break;
    }
    return {};
}

bool sameValues (const RawValues& a, const RawValues& b) noexcept
{
    // Compares exactly, unlike differs(), so even the smallest change in a float makes the sets
    // unequal. A field added to RawValues has to be added here as well, or a change in it alone
    // would go unnoticed.
    return a.voice == b.voice && a.stereoMode == b.stereoMode && a.timeNote == b.timeNote &&
           a.sync == b.sync && a.bypass == b.bypass && a.dual == b.dual && a.timeNoteR == b.timeNoteR &&
           a.timeMs == b.timeMs && a.feedbackPct == b.feedbackPct && a.mixPct == b.mixPct &&
           a.drivePct == b.drivePct && a.lowCutHz == b.lowCutHz && a.highCutHz == b.highCutHz &&
           a.widthPct == b.widthPct && a.duckPct == b.duckPct && a.motionPct == b.motionPct &&
           a.motionRateHz == b.motionRateHz && a.agePct == b.agePct && a.duckReleaseMs == b.duckReleaseMs &&
           a.lrOffsetPct == b.lrOffsetPct && a.driveCharacter == b.driveCharacter &&
           a.duckRecoverySync == b.duckRecoverySync && a.duckRecoveryNote == b.duckRecoveryNote &&
           a.tiltDb == b.tiltDb;
}

} // namespace qbdelay_m3
