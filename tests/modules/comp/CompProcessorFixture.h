/*
 * Lets a test set parameters by plain value, prepare a processor for a chosen rate, block size and
 * channel count, and push whole signals through it. Call prepare before run: it creates the
 * processor and stores the channel counts and block size from which run builds its buffers. Later
 * prepare calls reuse the same processor, so a flag or parameter set by a test stays set until the
 * test changes it.
 */
#pragma once

#include "modules/comp/ParameterLayout.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"
#include "tests/support/LayoutParameterSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qb::test
{
/** A Comp processor on a layout-backed source, prepared like the rack does it: bus layout, rate and
    block size, then prepareToPlay. `run` feeds one signal to every main channel (and optionally a
    sidechain signal) in blocks and returns every main channel's output. */
struct CompProcessorFixture : ::testing::Test
{
    using Processor = qb::comp::QuillbrookCompAudioProcessor;

    LayoutParameterSource source{qb::comp::createParameterLayout()};
    // Null until the first prepare, so a test can set parameters before the processor exists.
    // Declared after the source it points to, and therefore destroyed before it.
    std::unique_ptr<Processor> proc;
    double rate = 48000.0;
    int blockSize = 512;
    int mainChannels = 2;
    int sidechainChannels = 0;

    // Zero gives a disabled bus and one gives mono; any other count gives stereo.
    static juce::AudioChannelSet setFor (int channels)
    {
        return channels == 0
                   ? juce::AudioChannelSet::disabled()
                   : (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    }

    void prepare (double newRate = 48000.0, int newBlockSize = 512, int newMain = 2, int newSidechain = 0)
    {
        rate = newRate;
        blockSize = newBlockSize;
        mainChannels = newMain;
        sidechainChannels = newSidechain;
        if (proc == nullptr)
            proc = std::make_unique<Processor> (false, &source);
        Processor::BusesLayout layout;
        layout.inputBuses.add (setFor (mainChannels));
        // The sidechain bus is added even at zero channels, as a disabled bus, so the layout keeps
        // two input buses.
        layout.inputBuses.add (setFor (sidechainChannels));
        layout.outputBuses.add (setFor (mainChannels));
        // ASSERT_TRUE leaves the function on failure, so a refused layout is never prepared. It
        // also requires this helper to return void.
        ASSERT_TRUE (proc->setBusesLayout (layout));
        proc->setRateAndBufferSizeDetails (rate, blockSize);
        proc->prepareToPlay (rate, blockSize);
    }

    void set (const char* id, float plainValue) { source.setPlainValue (id, plainValue); }

    // A block size of zero or less means the prepared one. A sidechain must be at least as long as
    // the main signal. Nothing is prepared here, so delay lines, filters and meters carry over
    // from one run to the next.
    std::vector<std::vector<float>> run (const std::vector<float>& main,
                                         const std::vector<float>* sidechain = nullptr, int block = -1)
    {
        block = block > 0 ? block : blockSize;
        const int total = (int) main.size();
        std::vector<std::vector<float>> out ((size_t) mainChannels, std::vector<float> ((size_t) total));
        juce::AudioBuffer<float> buffer (mainChannels + sidechainChannels, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += block)
        {
            const int n = std::min (block, total - start);
            // The last block may be shorter: 1200 samples at 512 run as 512, 512 and 176. The
            // final argument keeps the memory already allocated when the size shrinks.
            buffer.setSize (mainChannels + sidechainChannels, n, false, false, true);
            for (int c = 0; c < mainChannels; ++c)
                std::copy_n (main.data() + start, n, buffer.getWritePointer (c));
            // Sidechain channels follow the main channels in the same buffer. With the bus on but
            // no signal given, the key is silence.
            for (int c = 0; c < sidechainChannels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (mainChannels + c, i,
                                      sidechain != nullptr ? (*sidechain)[(size_t) (start + i)] : 0.0f);
            proc->processBlock (buffer, midi);
            for (int c = 0; c < mainChannels; ++c)
                std::copy_n (buffer.getReadPointer (c), n, out[(size_t) c].data() + start);
        }
        return out;
    }
};
} // namespace qb::test
