#pragma once

// What the Color editor tests share: a Color processor on a layout source (the rack's shape),
// prepared stereo at 48 kHz with 512-sample blocks, a hand-driven 60 Hz clock, a signal feed
// and the shared parameter gesture counter.

#include "foundation/ui/RefreshClock.h"
#include "modules/color/ParameterLayout.h"
#include "modules/color/PluginProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qb::test
{
/** The Color layout's source, counting restores and refusing them on request. */
struct ColorTestSource : LayoutParameterSource
{
    ColorTestSource()
        : LayoutParameterSource (qb::color::createParameterLayout())
    {
    }

    bool restoreState (const juce::ValueTree& nativeTree) override
    {
        ++restores;
        return !refuseRestores && LayoutParameterSource::restoreState (nativeTree);
    }

    int restores = 0;
    bool refuseRestores = false;
};

struct ColorUiFixture : ::testing::Test
{
    ColorTestSource source;
    std::unique_ptr<qb::color::PluginProcessor> proc = std::make_unique<qb::color::PluginProcessor> (&source);
    double rate = 48000.0;
    int block = 512;
    double now = 50000.0;

    void SetUp() override { prepare (48000.0, 512); }

    void prepare (double sampleRate, int blockSize)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (proc->setBusesLayout (layout));
        proc->setRateAndBufferSizeDetails (sampleRate, blockSize);
        proc->prepareToPlay (sampleRate, blockSize);
        rate = sampleRate;
        block = blockSize;
    }

    /** The signal through the processor in blocks, both channels alike. */
    void run (const std::vector<float>& signal)
    {
        juce::MidiBuffer midi;
        for (size_t start = 0; start < signal.size(); start += (size_t) block)
        {
            const auto n = (int) std::min ((size_t) block, signal.size() - start);
            juce::AudioBuffer<float> buffer (2, n);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal.data() + start, n);
            proc->processBlock (buffer, midi);
        }
    }

    /** `seconds` of a 200 Hz sine at `amplitude`. */
    void feed (float amplitude, double seconds)
    {
        run (sine (200.0, rate, (int) (seconds * rate), amplitude));
    }

    /** Hand-driven base ticks of `clock`, 1/60 s apart. */
    void tick (qb::ui::RefreshClock& clock, int n = 1)
    {
        clock.setTimeSource ([this] { return now; });
        for (int i = 0; i < n; ++i)
        {
            now += 1000.0 / 60.0;
            clock.tick();
        }
    }

    void set (const char* id, float plain) { source.setPlainValue (id, plain); }
    float value (const char* id) const { return source.plainValue (id); }
    juce::RangedAudioParameter& parameter (const char* id) { return *source.findParameter (id); }
};
} // namespace qb::test
