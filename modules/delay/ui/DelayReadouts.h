#pragma once

#include "modules/delay/RawValues.h"
#include "modules/delay/ui/EchoPreview.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qbdelay_m3
{
/** The texts and small rules of the Delay panel's readouts. Pure; message thread (they are
    called while painting). */

/** The measured duck gain reduction as every level reads (qb::ui::units::decibels): "0.0 dB"
    above −0.05 dB, else "-3.2 dB". */
juce::String duckGrText (float decibels);

/** The duck setting in words: "off" below 0.5 %, else "up to -x.x dB" of full ducking. */
juce::String duckSettingText (float duckPct);

/** The width of the widest run of one digit, three times (four when `wide`), in `font`: the
    column a readout's number is right-aligned in, so digits do not jump. */
float readoutNumberColumn (const juce::Font& font, bool wide);

/** How many of the six Advanced settings differ between the two sets (0..6): motion, rate, age,
    L/R offset and tilt by 1 % of (|reference| + 1); the duck recovery as one setting (its sync
    switch, then the note while both are synced, else the time in ms). */
int advancedChangedCount (const RawValues& current, const RawValues& reference);

/** A cut frequency: "Off", "999 Hz", "1.0 kHz", "10 kHz". */
juce::String hzLabel (float hz, bool off);

/** The tail under the feedback readout: "very long tail" or "3.5 s tail". */
juce::String tailText (const ui::Preview& preview);

/** "Host · 120 BPM", or "No host tempo · 120 BPM" when the host gives none. */
juce::String tempoText (double bpm, bool hostTempo);

/** The sub-line of the mix readout: "wet only (send)" from 99.5 %, else "wet / dry". */
juce::String mixSubText (float mixPct);

/** One readout: value, the line below it and its opacity. */
struct ReadoutText
{
    juce::String value;
    juce::String sub;
    float alpha = 1.0f;
};

/** The width readout: "97 %" over "Spread", "Narrower" or "Wider"; in mono "—" over "Mono",
    dimmed. */
ReadoutText widthReadout (const RawValues& values);

/** The Advanced drawer's six columns in order: motion, rate, age, duck recovery, L/R offset,
    tilt. */
enum AdvancedColumn
{
    columnMotion,
    columnRate,
    columnAge,
    columnDuckRecovery,
    columnOffset,
    columnTilt,
    numAdvancedColumns
};

/** Which drawer columns are dimmed: motion, rate and age with the Digital voice, the rate also
    while motion is below 0.5 %, the L/R offset whenever the routing is not Stereo. */
std::array<bool, numAdvancedColumns> advancedColumnsDimmed (const RawValues& values);

/** The value text of a drawer column. */
juce::String advancedValueText (AdvancedColumn column, const RawValues& values);

/** True when every field is equal (floats by ==, so a NaN always differs). */
bool sameValues (const RawValues& a, const RawValues& b) noexcept;

} // namespace qbdelay_m3
