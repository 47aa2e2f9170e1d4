#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::rack::schema
{
/** A processor that does nothing but instantiate a parameter layout, so that its parameter
    objects can be asked for ranges, flags and defaults. No buses, no editor, no state.

    Built and destroyed off the audio thread (the table build runs on whatever thread first
    needs the table). */
class LayoutHost final : public juce::AudioProcessor
{
public:
    explicit LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~LayoutHost() override;

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override;
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** The value tree state that owns the layout's parameters. */
    juce::AudioProcessorValueTreeState& state() noexcept { return apvts; }

private:
    juce::AudioProcessorValueTreeState apvts;
};
} // namespace qb::rack::schema
