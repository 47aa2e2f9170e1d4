/*
 * Converts parameter trees between two layouts, checking values strictly on the way in and only
 * the structure on the way out. Import starts from a full default tree and overwrites children by
 * their index in the spec table, so the result keeps table order whatever order the input had. A
 * failed check returns an invalid tree, never a partly filled one. Export walks the same table and
 * looks children up by id.
 */
#include "modules/color/StateCodec.h"

#include "modules/color/ParameterLayout.h"

#include <cmath>

namespace qb::color
{
namespace
{
const juce::Identifier colorType{"ColorParameters"};
const juce::Identifier nativeType{"PARAMETERS"};
const juce::Identifier paramType{"PARAM"};
const juce::Identifier idProperty{"id"};
const juce::Identifier valueProperty{"value"};

int indexOf (const juce::String& id)
{
    for (int i = 0; i < kNumParameters; ++i)
        if (id == parameterSpecs[(size_t) i].id)
            return i;
    return -1;
}
} // namespace

juce::ValueTree StateCodec::defaults()
{
    juce::ValueTree tree (colorType);
    for (const auto& spec : parameterSpecs)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, juce::String (spec.id), nullptr);
        child.setProperty (valueProperty, (double) spec.defaultValue, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

juce::ValueTree StateCodec::fromNative (const juce::ValueTree& native)
{
    if (!native.hasType (nativeType) || native.getNumChildren() != kNumParameters)
        return {};

    auto result = defaults();
    // With the child count already equal to the table's size, refusing unknown and repeated ids
    // means that every parameter has been set once the loop ends.
    bool seen[kNumParameters] = {};

    for (const auto& child : native)
    {
        if (!child.hasType (paramType) || !child.getProperty (idProperty).isString() ||
            !child.hasProperty (valueProperty))
            return {};

        const int index = indexOf (child.getProperty (idProperty).toString());
        if (index < 0 || seen[index])
            return {};

        const auto& v = child.getProperty (valueProperty);
        // A string such as "0.5" is refused here, since the cast below would quietly convert it.
        if (!(v.isDouble() || v.isInt() || v.isInt64() || v.isBool()))
            return {};

        const double value = (double) v;
        const auto& spec = parameterSpecs[(size_t) index];
        // NaN would pass both range comparisons, so finiteness is tested first.
        if (!std::isfinite (value) || value < (double) spec.min || value > (double) spec.max)
            return {};

        // A discrete 0..1 parameter may hold a fraction such as 0.7; with a 0..2 range, 1.5 is
        // refused.
        const bool switchRange = spec.min == 0.0f && spec.max == 1.0f;
        if (spec.discrete && !switchRange && value != std::floor (value))
            return {};

        seen[index] = true;
        result.getChild (index).setProperty (valueProperty, value, nullptr);
    }

    return result;
}

juce::ValueTree StateCodec::toNative (const juce::ValueTree& color)
{
    if (!color.hasType (colorType) || color.getNumChildren() != kNumParameters)
        return {};

    juce::ValueTree native (nativeType);
    for (const auto& spec : parameterSpecs)
    {
        const auto child = color.getChildWithProperty (idProperty, juce::String (spec.id));
        if (!child.isValid() || !child.hasProperty (valueProperty))
            return {};

        juce::ValueTree param (paramType);
        param.setProperty (idProperty, juce::String (spec.id), nullptr);
        param.setProperty (valueProperty, child.getProperty (valueProperty), nullptr);
        native.appendChild (param, nullptr);
    }
    return native;
}

} // namespace qb::color
