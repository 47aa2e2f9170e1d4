#pragma once

#include "modules/deess/ParameterLayout.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace deess::ui
{
/** The De-Ess editor's value boxes write what its parameters show (deess::text), times and
    percentages as the editors' shared texts do (qb::ui::units). */
namespace text = deess::text;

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
