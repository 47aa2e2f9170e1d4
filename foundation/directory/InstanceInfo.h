#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qb::directory
{
/** A copy of one registered instance, as InstanceDirectory::snapshot hands it out. */
template<typename T>
struct InstanceInfo
{
    /** Random id made at registration; the key of every directory operation. */
    juce::Uuid id;
    /** The host track's name; empty until the host reports one. */
    juce::String trackName;
    /** The name the user gave the instance; empty means none. */
    juce::String customName;
    /** The host track's colour; transparent black until the host reports one. */
    juce::Colour trackColour{0x00000000};
    /** Registration number: 1, 2, 3 ... in the process, never given twice. */
    int number = 0;
    /** The registered processor (not owned). */
    T* processor = nullptr;

    /** The custom name, else the track name, else "#" and the number ("#12"). */
    juce::String displayName() const
    {
        if (customName.isNotEmpty())
            return customName;
        if (trackName.isNotEmpty())
            return trackName;
        return "#" + juce::String (number);
    }
};

} // namespace qb::directory
