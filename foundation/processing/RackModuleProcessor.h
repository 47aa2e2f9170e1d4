#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::processing
{
/** The answers every module kind's processor gives the same way when the rack runs it: no MIDI,
    no editor of its own (the rack embeds the editors), a single unnamed program, and no state of
    its own (the rack saves the values through the kind's parameter source). A kind derives from
    this and supplies its name, buses, preparation and processing. */
class RackModuleProcessor : public juce::AudioProcessor
{
public:
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

protected:
    explicit RackModuleProcessor (const BusesProperties& buses)
        : juce::AudioProcessor (buses)
    {
    }
};
} // namespace qb::processing
