#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The De-Ess editor's own value-box texts; times and percentages use the editors' shared ones
    (qb::ui::units). `maxLength` is unused (JUCE's text-function shape). Any thread. */
namespace deess::ui::text
{
/** "-∞ dB" at −79.95 dB and below (the bottom of the threshold's travel), else one decimal and " dB". */
juce::String threshold (float db, int maxLength = 0);
/** One decimal and " dB". */
juce::String decibels (float db, int maxLength = 0);
/** Two decimals and " ms": the attack, whose travel spends half its length below 1 ms. */
juce::String millisecondsTwoDecimals (float ms, int maxLength = 0);
} // namespace deess::ui::text

namespace deess::ui
{
/** A knob of the control strip or the drawer: its parameter, caption, value text, tooltip and,
    where the parameter's own parsing would misread what is typed, the reading of typed text. */
struct KnobSpec
{
    const char* id;
    const char* caption;
    juce::String (*text) (float, int);
    const char* tooltip;
};
} // namespace deess::ui
