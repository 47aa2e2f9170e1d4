#pragma once

#include <juce_core/juce_core.h>

/** The texts the De-Ess editor's value boxes show. `maxLength` is unused (JUCE's text-function
    shape). Typed input still goes through each parameter's own parsing. Any thread. */
namespace deess::ui::text
{
/** "-∞ dB" at −79.95 dB and below (the bottom of the threshold's travel), else one decimal and " dB". */
juce::String threshold (float db, int maxLength = 0);
/** One decimal and " dB". */
juce::String decibels (float db, int maxLength = 0);
/** One decimal and " ms". */
juce::String millisecondsOneDecimal (float ms, int maxLength = 0);
/** Two decimals and " ms". */
juce::String millisecondsTwoDecimals (float ms, int maxLength = 0);
/** Up to six significant digits, no forced decimals, and " ms" (100 → "100 ms"). */
juce::String millisecondsPlain (float ms, int maxLength = 0);
/** The fraction × 100 with up to six significant digits and "%" (0.5 → "50%"). */
juce::String percent (float fraction, int maxLength = 0);
} // namespace deess::ui::text

namespace deess::ui
{
/** A knob of the control strip or the drawer: its parameter, caption, value text and tooltip. */
struct KnobSpec
{
    const char* id;
    const char* caption;
    juce::String (*text) (float, int);
    const char* tooltip;
};
} // namespace deess::ui
