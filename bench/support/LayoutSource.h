#pragma once

#include "foundation/parameters/ExternalParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qb::bench
{
/** A minimal parameter source over a module kind's own layout, so a module processor can be
    benchmarked without the rack. Values stay at their defaults unless set through the objects
    `findParameter` returns. Not for the audio thread except through the raw reads. */
class LayoutSource final : public qb::parameters::ExternalParameterSource
{
public:
    explicit LayoutSource (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (standIn, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    juce::RangedAudioParameter* findParameter (const juce::String& id) const override
    {
        return state.getParameter (id);
    }

    qb::parameters::RawParameterRead findRawParameter (const juce::String& id) const override
    {
        return {state.getRawParameterValue (id)};
    }

    juce::ValueTree copyState() const override { return juce::ValueTree ("PARAMETERS"); }
    bool restoreState (const juce::ValueTree&) override { return false; }

    /** Sets a parameter's plain value; unknown ids are ignored. */
    void set (const juce::String& id, float plain)
    {
        if (auto* p = state.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

private:
    struct StandIn final : juce::AudioProcessor
    {
        const juce::String getName() const override { return "bench"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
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

    StandIn standIn;
    mutable juce::AudioProcessorValueTreeState state;
};
} // namespace qb::bench
