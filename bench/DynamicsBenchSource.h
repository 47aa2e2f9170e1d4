/*
 * Builds a value tree state from a given parameter layout on top of a stub audio processor, so a
 * processor can read its parameters without a plugin host. A benchmark writes plain values with
 * set(), which go through the parameter objects into the same state that both lookups read. State
 * copying and restoring are stubbed out, so parameter values are the only thing carried.
 */
#pragma once

// A parameter source over a module's own layout for the dynamics benchmarks (Comp, Limit): the
// processors read their parameters through raw reads of a value tree state, as in the rack.

#include "foundation/parameters/ExternalParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::bench
{
class DynamicsBenchSource : public qb::parameters::ExternalParameterSource
{
public:
    explicit DynamicsBenchSource (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (holder, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        return state.getParameter (id);
    }

    qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
    {
        // Wraps the state's own atomic, which holds the plain, unnormalised value, so a later
        // set() shows up through the same pointer.
        return qb::parameters::RawParameterRead (state.getRawParameterValue (id));
    }

    juce::ValueTree copyState() const override { return {}; }
    bool restoreState (const juce::ValueTree&) override { return false; }

    void set (const juce::String& id, float plainValue)
    {
        // The parameter takes 0 to 1, so the plain value is mapped through its range first. An
        // unknown id is silently ignored.
        if (auto* p = state.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

private:
    struct Holder : juce::AudioProcessor
    {
        using juce::AudioProcessor::processBlock;
        const juce::String getName() const override { return "bench"; }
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
    };

    // Must stay declared before state, whose constructor registers the parameters with this
    // processor and whose destructor still refers to it.
    Holder holder;
    mutable juce::AudioProcessorValueTreeState state;
};
} // namespace qb::bench
