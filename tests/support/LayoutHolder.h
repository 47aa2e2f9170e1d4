/*
 * Attaches a parameter layout to a processor whose audio, state and editor methods do nothing, so
 * that plain values and their text can be converted both ways. Both conversions find the parameter
 * through one lookup and pass through the normalised 0..1 value. Neither writes to the parameter,
 * so no call depends on an earlier one.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>
#include <string>

namespace qb::test
{
/** Instantiates a parameter layout in a bare processor so tests can look parameters up by id and
    exercise their text conversions the way a host does (normalised value in, text out). */
class LayoutHolder : public juce::AudioProcessor
{
public:
    explicit LayoutHolder (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    using juce::AudioProcessor::processBlock;

    // An unknown identifier throws with its name in the message, so textOf and valueOf need no
    // null check.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = state.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("missing parameter ") + id);
        return *p;
    }

    juce::String textOf (const char* id, float plain)
    {
        auto& p = param (id);
        // convertTo0to1 first snaps to the range: with a range of 0 to 10, a plain 12 gives the
        // text of 10.
        return p.getText (p.convertTo0to1 (plain), 64);
    }

    float valueOf (const char* id, const juce::String& text)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    const juce::String getName() const override { return "LayoutHolder"; }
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

    // Destroyed before the AudioProcessor base, which owns the parameter objects this state refers
    // to.
    juce::AudioProcessorValueTreeState state;
};
} // namespace qb::test
