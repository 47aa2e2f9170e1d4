#pragma once

#include "foundation/processing/RackModuleProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::rack::schema
{
/** A processor that does nothing but instantiate a parameter layout, so that its parameter
    objects can be asked for ranges, flags and defaults. No buses, no editor, no state.

    Built and destroyed off the audio thread (the table build runs on whatever thread first
    needs the table). */
class LayoutHost final : public qb::processing::ParameterOwnerProcessor
{
public:
    explicit LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~LayoutHost() override;

    /** The value tree state that owns the layout's parameters. */
    juce::AudioProcessorValueTreeState& state() noexcept { return apvts; }

private:
    juce::AudioProcessorValueTreeState apvts;
};
} // namespace qb::rack::schema
