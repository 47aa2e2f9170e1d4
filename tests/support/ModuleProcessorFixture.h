#pragma once

#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qb::test
{
/** A module kind's processor on a source backed by the kind's own layout, prepared stereo at
    48 kHz with 512-sample blocks unless a test prepares it again. `Processor` takes the shared
    module constructor form (registerInDirectory, source). */
template<typename Processor, juce::AudioProcessorValueTreeState::ParameterLayout (*makeLayout)()>
class ModuleProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override { prepare (48000.0); }

    void prepare (double rate, const juce::AudioChannelSet& set = juce::AudioChannelSet::stereo(),
                  int block = 512)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        sampleRate = rate;
    }

    /** Runs the buffer through in blocks of `block` samples, in place. */
    void run (juce::AudioBuffer<float>& buffer, int block = 512)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            const auto n = std::min (block, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           n);
            processor->processBlock (view, midi);
        }
    }

    static juce::AudioBuffer<float> stereo (const std::vector<float>& left, const std::vector<float>& right)
    {
        juce::AudioBuffer<float> b (2, (int) left.size());
        b.copyFrom (0, 0, left.data(), (int) left.size());
        b.copyFrom (1, 0, right.data(), (int) right.size());
        return b;
    }

    static std::vector<float> channel (const juce::AudioBuffer<float>& b, int c)
    {
        return {b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples()};
    }

    LayoutParameterSource source{makeLayout()};
    std::unique_ptr<Processor> processor = std::make_unique<Processor> (false, &source);
    /** The rate of the last prepare. */
    double sampleRate = 48000.0;
};

} // namespace qb::test
