#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::test
{
/** Counts the change gestures (begins and ends) and value changes of one parameter, from
    construction to destruction. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter* p)
        : parameter (p)
    {
        parameter->addListener (this);
    }
    ~GestureCounter() override { parameter->removeListener (this); }

    GestureCounter (const GestureCounter&) = delete;
    GestureCounter& operator= (const GestureCounter&) = delete;

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    /** Every begun gesture has ended. */
    bool balanced() const noexcept { return begins == ends; }

    juce::AudioProcessorParameter* parameter;
    int begins = 0, ends = 0, changes = 0;
};
} // namespace qb::test
