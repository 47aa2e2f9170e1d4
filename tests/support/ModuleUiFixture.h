#pragma once

// What a module editor's tests share: the kind's processor on a layout source (the rack's shape),
// prepared stereo at 48 kHz in 512-sample blocks; a temporary HOME for the preference file; a
// hand-driven clock; signals fed through the processor.

#include "foundation/ui/RefreshClock.h"
#include "foundation/ui/Theme.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/LayoutParameterSource.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qb::test
{
/** `Processor` is built as Processor (&source) on `makeLayout`'s parameters. A kind with a
    sidechain input (`sidechainInput`) gets it as a second, disabled input bus. */
template<typename Processor, juce::AudioProcessorValueTreeState::ParameterLayout (*makeLayout)(),
         bool sidechainInput = false>
struct ModuleUiFixture : ::testing::Test
{
    TemporaryHome home;
    LayoutParameterSource source{makeLayout()};
    std::unique_ptr<Processor> proc = std::make_unique<Processor> (&source);
    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::ThemeId::aqua);
    double rate = 48000.0;
    int channels = 2;
    double now = 50000.0;

    void SetUp() override { prepare(); }

    void prepare (double newRate = 48000.0, int newChannels = 2)
    {
        rate = newRate;
        channels = newChannels;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        if (sidechainInput)
            layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (set);
        ASSERT_TRUE (proc->setBusesLayout (layout));
        proc->setRateAndBufferSizeDetails (rate, 512);
        proc->prepareToPlay (rate, 512);
    }

    /** `signal` through the processor (every channel) in 512-sample blocks. */
    void run (const std::vector<float>& signal) { processInBlocks (*proc, channels, signal); }

    /** `seconds` of a constant level (linear amplitude). */
    void feed (float amplitude, double seconds)
    {
        run (std::vector<float> ((size_t) (seconds * rate), amplitude));
    }

    /** Hand-driven ticks of `clock` at its base rate (60 Hz while a 20 Hz client runs). */
    void tick (qb::ui::RefreshClock& clock, int n = 1)
    {
        clock.setTimeSource ([this] { return now; });
        for (int i = 0; i < n; ++i)
        {
            clock.tick();
            now += 1000.0 / std::max (clock.baseRateHz(), 1);
        }
    }

    /** Feeds `signal` in 30 Hz slices, ticking `clock` for each slice as the rack's window would. */
    void play (const std::vector<float>& signal, qb::ui::RefreshClock& clock)
    {
        const auto slice = (size_t) (rate / 30.0);
        const auto ticksPerSlice = std::max (clock.baseRateHz() / 30, 1);
        for (size_t start = 0; start < signal.size(); start += slice)
        {
            const auto end = std::min (start + slice, signal.size());
            run (std::vector<float> (signal.begin() + (long) start, signal.begin() + (long) end));
            tick (clock, ticksPerSlice);
        }
    }

    void set (const char* id, float plainValue) { source.setPlainValue (id, plainValue); }
    float value (const char* id) { return source.plainValue (id); }
    juce::RangedAudioParameter& parameter (const char* id) { return *source.findParameter (id); }
};
} // namespace qb::test
