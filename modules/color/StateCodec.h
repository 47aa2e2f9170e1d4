#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace qb::color
{
/** The Color module's parameter trees. The Color tree is "ColorParameters" with exactly sixteen
    "PARAM" children {"id", "value" (double, plain)} in layout order; the source's native tree is
    "PARAMETERS" with one "PARAM" per parameter in any order. Message thread; nothing throws. */
struct StateCodec
{
    /** A new Color tree holding every default. */
    static juce::ValueTree defaults();

    /** The Color tree for a native tree, or an invalid tree when the native tree is not exactly
        the sixteen parameters, each once, with a finite numeric value inside its range (and a
        whole number for the style). */
    static juce::ValueTree fromNative (const juce::ValueTree& native);

    /** The native tree for a Color tree (values taken unchanged, children found by id), or an
        invalid tree when the root is not "ColorParameters", it has not exactly sixteen children,
        or an id or its value is missing. */
    static juce::ValueTree toNative (const juce::ValueTree& color);
};

} // namespace qb::color
