#pragma once

#include "tests/support/Blocks.h"
#include "tests/support/BrokenLayoutSource.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace qb::test
{
/** `Processor` built on `source`: in the shared module constructor form
    (registerInDirectory = false, source) where the kind has it, otherwise as Processor (source). */
template<typename Processor>
std::unique_ptr<Processor> makeOnSource (qb::parameters::ExternalParameterSource* source)
{
    if constexpr (std::is_constructible_v<Processor, bool, qb::parameters::ExternalParameterSource*>)
        return std::make_unique<Processor> (false, source);
    else
        return std::make_unique<Processor> (source);
}

/** What building `Processor` on `source` throws as std::invalid_argument, or "nothing". */
template<typename Processor>
std::string constructionError (qb::parameters::ExternalParameterSource* source)
{
    try
    {
        makeOnSource<Processor> (source);
    }
    catch (const std::invalid_argument& e)
    {
        return e.what();
    }
    return "nothing";
}

/** One source fault of each kind a processor must refuse, by parameter identifier. */
struct SourceFaults
{
    juce::String missingParameter, missingReader;
    juce::String sharedId, sharedWith; ///< sharedWith's object handed out under sharedId
    juce::String rangedId;             ///< handed out on `range` instead of its own
    juce::NormalisableRange<float> range;
};

/** Checks that building `Processor` is refused with the kind's messages: "Incomplete external
    <kind> parameter source" for a null source, a missing parameter and a missing reader;
    "Incompatible external <kind> parameter source" for one object under two identifiers and for
    a parameter on another range. */
template<typename Processor>
void expectBrokenSourcesRefused (juce::AudioProcessorValueTreeState::ParameterLayout (*makeLayout)(),
                                 const juce::String& kind, const SourceFaults& faults)
{
    using Fault = BrokenLayoutSource::Fault;
    const auto incomplete = "Incomplete external " + kind + " parameter source";
    const auto incompatible = "Incompatible external " + kind + " parameter source";
    EXPECT_EQ (constructionError<Processor> (nullptr), incomplete) << "null source";

    struct Row
    {
        const char* label;
        Fault fault;
        juce::String message;
    };
    const Row rows[] = {
        {"missing parameter", Fault::parameterMissing (faults.missingParameter), incomplete},
        {"reader without function", Fault::readerMissing (faults.missingReader), incomplete},
        {"one object for two identifiers", Fault::parameterShared (faults.sharedId, faults.sharedWith),
         incompatible},
        {"another range", Fault::otherRange (faults.rangedId, faults.range), incompatible},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        BrokenLayoutSource broken (makeLayout(), row.fault);
        EXPECT_EQ (constructionError<Processor> (&broken), row.message.toStdString());
    }
}

/** A module kind's processor on a source backed by the kind's own layout, prepared stereo at
    48 kHz with 512-sample blocks (and its sidechain input, if it has one, disabled) unless a test
    prepares it again. */
template<typename Processor, juce::AudioProcessorValueTreeState::ParameterLayout (*makeLayout)()>
class ModuleProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override { prepare (48000.0); }

    /** `set` on the main input and output; `sidechain` on the second input, for a kind that has
        one. */
    void prepare (double rate, const juce::AudioChannelSet& set = juce::AudioChannelSet::stereo(),
                  int block = 512, const juce::AudioChannelSet& sidechain = juce::AudioChannelSet::disabled())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        if (processor->getBusCount (true) > 1)
            layout.inputBuses.add (sidechain);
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
        processInBlocks (buffer, block,
                         [&] (juce::AudioBuffer<float>& view, int) { processor->processBlock (view, midi); });
    }

    /** A copy of `input` run through in blocks of `block` samples. */
    juce::AudioBuffer<float> processed (const juce::AudioBuffer<float>& input, int block = 512)
    {
        juce::AudioBuffer<float> out (input);
        run (out, block);
        return out;
    }

    static juce::AudioBuffer<float> stereo (const std::vector<float>& left, const std::vector<float>& right)
    {
        juce::AudioBuffer<float> b (2, (int) left.size());
        b.copyFrom (0, 0, left.data(), (int) left.size());
        b.copyFrom (1, 0, right.data(), (int) right.size());
        return b;
    }

    /** The same signal on both channels. */
    static juce::AudioBuffer<float> stereo (const std::vector<float>& signal)
    {
        return stereo (signal, signal);
    }

    static std::vector<float> channel (const juce::AudioBuffer<float>& b, int c)
    {
        return {b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples()};
    }

    LayoutParameterSource source{makeLayout()};
    std::unique_ptr<Processor> processor = makeOnSource<Processor> (&source);
    /** The rate of the last prepare. */
    double sampleRate = 48000.0;
};

} // namespace qb::test
