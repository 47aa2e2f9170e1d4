#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qb::directory
{
/** One row of an instance list, built from a directory snapshot in snapshot order. */
struct InstanceRow
{
    /** The instance's id. */
    juce::Uuid id;
    /** The instance's display name. */
    juce::String name;
    /** The instance's track colour. */
    juce::Colour colour;
    /** True for the instance whose editor shows the list. */
    bool isOwn = false;
};

} // namespace qb::directory
