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

/** A processor that no host sees and that never plays, only owning parameter objects: JUCE lets
    only a parameter attached to a processor take part in gestures, and a value tree state needs
    one. No buses; every processing call does nothing. */
class ParameterOwnerProcessor : public RackModuleProcessor
{
public:
    explicit ParameterOwnerProcessor (const juce::String& processorName)
        : RackModuleProcessor (BusesProperties())
        , name (processorName)
    {
    }

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }

private:
    const juce::String name;
};
} // namespace qb::processing
